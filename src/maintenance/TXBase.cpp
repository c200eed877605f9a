/*
 * Opens a table by its base name, keeps one record in memory and cuts field texts out of that
 * buffer. setFilename hands over to setActive, which opens or closes the files; open() fills the
 * header values, the field list and record 1, on which the other calls rest. First and Next ask
 * OnChanging and then refill m_record through readRecord, while GetFieldByName reads m_record and
 * turns to the memo file only for type M. Bad content is thrown as EXBaseException, a file that
 * cannot be opened as XBaseStreamError.
 */
#include "maintenance/TXBase.h"

#include "platform/AppendFile.h"
#include "platform/Codec.h"
#include "platform/WorkFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace maintenance {

namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kMemoBlock = 512;

const char* const kHeaderError = "Error Reading Header Info.";

// The casts to quint8 matter: a plain char may be signed, and a byte from 0x80 up would spread its
// sign over the higher bytes. Bytes 10 27 00 00 (hex) give 0x2710, that is 10000.
quint32 le32(const QByteArray& b, int at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
int le16(const QByteArray& b, int at) { return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8; }

QByteArray upperAscii(QByteArray s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The file of `path` whatever the letter case of its name (tables come from Windows installations).
QString findFile(const QString& path) {
    const QFileInfo info(path);
    return platform::WorkFolder::findIn(info.path(), info.fileName());
}

std::unique_ptr<QFile> openShared(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (const auto opened = platform::openForReading(*file); !opened.ok())
        throw XBaseStreamError(QStringLiteral("Impossibile aprire il file \"%1\". %2").arg(path, opened.error().detail));
    return file;
}

}  // namespace

TXBase::TXBase() = default;
TXBase::~TXBase() = default;

QString TXBase::dataPath() const { return findFile(m_baseName + QStringLiteral(".dbf")); }

void TXBase::setFilename(const QString& name) {
    // Only the file name's own extension goes: a folder with "." in its name stays whole.
    const QString suffix = QFileInfo(name).suffix();
    // For "auto.dbf" the suffix has 3 characters, so 8 - 3 - 1 = 4 are kept: "auto".
    m_baseName = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    setActive(m_active);
}

void TXBase::setActive(bool on) {
    // A missing .dbf or an empty name throws nothing: the table just stays inactive, so a caller
    // has to look at Active() afterwards.
    m_active = on && !m_baseName.isEmpty() && QFileInfo::exists(dataPath());
    if (m_active && !m_data) open();
    if (!m_active && m_data) close();
}

void TXBase::open() {
    m_data = openShared(dataPath());
    try {
        const qint64 size = m_data->size();
        const QByteArray header = m_data->read(kHeaderSize);
        if (header.size() != kHeaderSize) throw EXBaseException(QString::fromLatin1(kHeaderError));
        m_version = quint8(header[0]);
        m_recordCount = le32(header, 4);
        m_headerLength = le16(header, 8);
        m_recordLength = le16(header, 10);
        // 33 is the 32-byte header start plus the one byte that closes the descriptor list. A
        // header length of 161 gives (161 - 33) / 32 = 4 fields.
        const int count = m_headerLength > 33 ? (m_headerLength - 33) / kDescriptorSize : 0;
        // Every descriptor inside the header, the header inside the file.
        if (kDescriptorSize * (count + 1) > m_headerLength || m_headerLength > size)
            throw EXBaseException(QString::fromLatin1(kHeaderError));
        m_fields.clear();
        // Position 1 of a record is the deletion flag, so fields begin at 2. With lengths 10 and 8
        // they start at 2 and 12, start ends at 20, and the record needs at least 19 bytes.
        int start = 2;
        for (int i = 1; i <= count; ++i) {
            if (!m_data->seek(qint64(kDescriptorSize) * i)) throw EXBaseException(QString::fromLatin1(kHeaderError));
            const QByteArray d = m_data->read(kDescriptorSize);
            if (d.size() != kDescriptorSize) throw EXBaseException(QString::fromLatin1(kHeaderError));
            Field f;
            // A name that fills all 11 bytes has no zero byte, and is then taken whole.
            const int end = d.left(11).indexOf('\0');
            f.name = d.left(end < 0 ? 11 : end);
            f.type = d[11];
            f.length = quint8(d[16]);
            f.start = start;
            start += f.length;
            m_fields.push_back(f);
        }
        // The flag byte and every field fit the record; record 1 lies inside the file.
        if (m_recordLength < start - 1 || m_recordLength < 1 || m_recordCount < 1 ||
            qint64(m_headerLength) + m_recordLength > size)
            throw EXBaseException(QString::fromLatin1(kHeaderError));
        // Record 1 is loaded without asking OnChanging, so field values can be read right after
        // opening, before a call of First().
        m_recno = 1;
        readRecord();
    } catch (const EXBaseException&) {
        // readRecord has its own text; here it is replaced, so a failure on record 1 also reads as
        // a header failure.
        throw EXBaseException(QString::fromLatin1(kHeaderError));
    }
    // Other version bytes open no memo file; a memo field that holds a block number then ends in
    // memoText's exception.
    if (m_version == 0x83 || m_version == 0x84) {
        m_memo = openShared(findFile(m_baseName + QStringLiteral(".dbt")));
        if (m_memo->read(kMemoBlock).size() != kMemoBlock)
            throw XBaseStreamError(QStringLiteral("Errore di lettura: %1").arg(platform::openedName(*m_memo)));
    }
}

void TXBase::close() {
    m_data.reset();
    m_memo.reset();
}

// With a header of 161 bytes and records of 50, record 3 starts at 161 + 2 * 50 = 261. The sum is
// made in 64 bits because count and length together can pass the int range.
void TXBase::readRecord() {
    const qint64 at = qint64(m_headerLength) + qint64(m_recno - 1) * m_recordLength;
    if (!m_data->seek(at)) throw EXBaseException(QStringLiteral("Error Reading Record"));
    m_record = m_data->read(m_recordLength);
    if (m_record.size() != m_recordLength) throw EXBaseException(QStringLiteral("Error Reading Record"));
    m_modified = false;
}

bool TXBase::moveAllowed() {
    bool allowed = true;
    if (OnChanging) OnChanging(*this, allowed);
    return allowed;
}

// Reads the record again even when already on it, which drops a flag changed by setDeleted. A
// refusal by OnChanging leaves number and buffer as they were, with no error.
void TXBase::First() {
    if (!m_data) throw EXBaseException(QStringLiteral("Data File Not Open"));
    if (!moveAllowed()) return;
    m_recno = 1;
    readRecord();
}

void TXBase::Next() {
    if (!m_data) throw EXBaseException(QStringLiteral("Data File Not Open"));
    // Eof() is already true while standing on the last record, so a loop must handle the current
    // record before testing it. A further Next() returns here without asking OnChanging.
    if (m_recno >= RecordCount()) return;
    if (!moveAllowed()) return;
    ++m_recno;
    readRecord();
}

bool TXBase::Deleted() const { return m_data && !m_record.isEmpty() && m_record[0] == '*'; }

// Changes only the flag byte of the record in memory: the file stays as it is, and the next
// readRecord brings back its flag.
void TXBase::setDeleted(bool on) {
    if (!m_data || m_record.isEmpty()) return;
    bool allowed = true;
    if (on && OnDeleting) OnDeleting(*this, allowed);
    m_record[0] = on && allowed ? '*' : ' ';
}

const TXBase::Field& TXBase::field(int number) const {
    if (number < 1 || number > FieldCount())
        throw EXBaseException(QStringLiteral("Invalid Field Number: ") + QString::number(number));
    return m_fields[size_t(number - 1)];
}

QString TXBase::GetFieldName(int number) const { return QString::fromLatin1(upperAscii(field(number).name)); }

TXBFieldType TXBase::GetFieldType(int number) const {
    switch (field(number).type) {
    case 'C': return TXBFieldType::Character;
    case 'D': return TXBFieldType::Date;
    case 'N': return TXBFieldType::Numeric;
    case 'L': return TXBFieldType::Logical;
    case 'M': return TXBFieldType::Memo;
    default: return TXBFieldType::Unknown;
    }
}

// Field numbers start at 1, which leaves 0 free for "no such field". Letter case is ignored, and
// of two equal names the first wins.
int TXBase::GetFieldNumber(const QString& name) const {
    const QByteArray wanted = upperAscii(name.toLatin1());
    for (int i = 1; i <= FieldCount(); ++i)
        if (upperAscii(m_fields[size_t(i - 1)].name) == wanted) return i;
    return 0;
}

QString TXBase::GetFieldByName(const QString& name) {
    const int n = GetFieldNumber(name);
    if (n == 0) throw EXBaseException(QStringLiteral("Invalid Field Name"));
    const Field& f = m_fields[size_t(n - 1)];
    // Field::start counts from 1, mid() from 0. Only trailing blanks are cut below, so a
    // right-aligned number keeps its leading ones.
    QByteArray raw = m_record.mid(f.start - 1, f.length);
    if (f.type != 'M') {
        while (raw.endsWith(' ')) raw.chop(1);
        return platform::cp1252::decode(raw);
    }
    bool ok = false;
    // A memo field holds its block number as text: "         7" means block 7. A blank field fails
    // the conversion and gives an empty text, not an error.
    const qint64 block = raw.trimmed().toLongLong(&ok);
    if (!ok || block <= 0) return QString();
    return memoText(block);
}

// Block n starts at byte n * 512. In a memo file of 2048 bytes the last one allowed is (2048 - 1)
// / 512 = 3, at byte 1536; block 4 would start at the file's end.
QString TXBase::memoText(qint64 block) {
    // A block past the end of the memo file is checked before it is multiplied: the field may hold any number.
    if (!m_memo || block > (m_memo->size() - 1) / kMemoBlock || !m_memo->seek(block * kMemoBlock))
        throw EXBaseException(QStringLiteral("Error Reading Memo Record"));
    QByteArray text;
    for (;;) {
        const QByteArray b = m_memo->read(kMemoBlock);
        if (b.isEmpty() && m_memo->error() != QFileDevice::NoError)
            throw EXBaseException(QStringLiteral("Error Reading Memo Record"));
        const qsizetype pair = b.indexOf("\x1a\x1a");
        if (pair >= 0) {
            text += b.left(pair);
            break;
        }
        const qsizetype single = b.indexOf('\x1a');
        text += single >= 0 ? b.left(single) : b;
        // A short block is the end of the file, which also ends a text that has no closing pair.
        if (b.size() < kMemoBlock) break;
    }
    // dBASE stores a line break made by its own word wrap as 0x8D; it becomes a plain carriage
    // return while the text is still bytes.
    text.replace('\x8d', '\x0d');
    return platform::cp1252::decode(text);
}

}  // namespace maintenance
