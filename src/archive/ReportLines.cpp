#include "archive/ReportLines.h"

#include "platform/AtomicFile.h"
#include "platform/Codec.h"

#include <QtCore/QMetaObject>
#include <QtCore/QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace archive {

namespace {

// A packed line: one half-byte per character of kPackable, the first of a byte in its high half; any other byte
// is kEscape and the byte's two halves.
constexpr char kPackable[] = "0123456789 .|/:";
constexpr quint8 kEscape = 15;
constexpr qsizetype kPackRoom = 512;  // bytes of a packed line at most
constexpr auto kCode = [] {
    std::array<quint8, 256> code{};
    code.fill(kEscape);
    for (int i = 0; i < kEscape; ++i) code[size_t(uchar(kPackable[i]))] = quint8(i);
    return code;
}();

}  // namespace

ReportLines::ReportLines(QObject* parent) : QAbstractListModel(parent) {}

ReportLines::~ReportLines() = default;

int ReportLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_shown); }

QModelIndex ReportLines::index(int row, int column, const QModelIndex& parent) const {
    if (row >= m_shown && m_count > m_shown && !parent.isValid()) flush();
    return QAbstractListModel::index(row, column, parent);
}

QVariant ReportLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shown) return {};
    return line(index.row());
}

char* ReportLines::room(qsizetype bytes) {
    if (m_blocks.empty() || m_blockUsed + bytes > kBlock) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(qMax(bytes, kBlock))));
        m_blockUsed = 0;
    }
    return m_blocks.back().get() + m_blockUsed;
}

void ReportLines::addEntry(const Entry& e) {
    if (m_count % kChunkEntries == 0)
        m_entryChunks.push_back(std::make_unique_for_overwrite<Entry[]>(size_t(kChunkEntries)));
    m_entryChunks.back()[size_t(m_count % kChunkEntries)] = e;
    ++m_count;
}

void ReportLines::keep(char* start, char* end, bool padded) {
    const qsizetype raw = end - start;
    const quint32 block = quint32(m_blocks.size() - 1), offset = quint32(m_blockUsed);
    // Packed in one walk, given up as soon as it would not be shorter (or a long free-text line outgrows the
    // room; report lines never do).
    uchar packed[kPackRoom];
    const qsizetype most = std::min<qsizetype>(2 * raw - 2, 2 * kPackRoom);
    qsizetype halves = 0;
    const auto put = [&packed, &halves](unsigned half) {
        if (halves % 2 == 0)
            packed[halves / 2] = uchar(half << 4);
        else
            packed[halves / 2] |= uchar(half);
        ++halves;
    };
    for (const char* c = start; c < end; ++c) {
        // Two packable characters make a whole byte at once: the usual case.
        if (halves % 2 == 0 && end - c >= 2 && halves + 2 <= most) {
            const quint8 first = kCode[uchar(c[0])], second = kCode[uchar(c[1])];
            if (first != kEscape && second != kEscape) {
                packed[halves / 2] = uchar(first << 4 | second);
                halves += 2;
                ++c;
                continue;
            }
        }
        const unsigned byte = uchar(*c);
        const quint8 code = kCode[byte];
        if (halves + (code == kEscape ? 3 : 1) > most) {
            addEntry(Entry{block, offset, quint32(raw), padded, false});
            m_blockUsed += raw;
            return;
        }
        put(code);
        if (code == kEscape) {
            put(byte >> 4);
            put(byte & 15);
        }
    }
    if (raw == 0) {
        addEntry(Entry{block, offset, 0, padded, false});
        return;
    }
    // Shorter than the bytes it was made from, so it fits where they stood.
    const qsizetype packedBytes = (halves + 1) / 2;
    std::memcpy(start, packed, size_t(packedBytes));
    addEntry(Entry{block, offset, quint32(halves), padded, true});
    m_blockUsed += packedBytes;
}

QByteArrayView ReportLines::bytes(const Entry& e, QByteArray& out) const {
    const char* at = m_blocks[e.block].get() + e.offset;
    if (!e.packed) return QByteArrayView(at, e.size);
    const auto* in = reinterpret_cast<const uchar*>(at);
    const auto half = [in](quint32 k) { return unsigned(k % 2 == 0 ? in[k / 2] >> 4 : in[k / 2] & 15); };
    out.resize(e.size);  // never more bytes than halves
    char* o = out.data();
    for (quint32 k = 0; k < e.size;) {
        const unsigned code = half(k++);
        if (code == kEscape) {
            *o++ = char(half(k) << 4 | half(k + 1));
            k += 2;
        } else {
            *o++ = kPackable[code];
        }
    }
    return QByteArrayView(out.constData(), o - out.constData());
}

void ReportLines::store(QStringView text, bool padded) {
    if (padded) {
        text = text.left(kWidth);
        // The blanks at the end come back when the line is read.
        qsizetype n = text.size();
        while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
        text = text.left(n);
    }
    // At most three UTF-8 bytes per UTF-16 unit.
    char* const start = room(text.size() * 3);
    char* end = start;
    // Report text is nearly always ASCII: copy it straight, and hand anything else to the encoder.
    qsizetype i = 0;
    const char16_t* s = text.utf16();
    for (; i < text.size() && s[i] < 0x80; ++i) *end++ = char(s[i]);
    if (i < text.size()) {
        QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        end = utf8.appendToBuffer(end, text.sliced(i));
    }
    keep(start, end, padded);
}

QString ReportLines::line(int i) const {
    if (i < 0 || i >= size()) return {};
    const Entry& e = entry(i);
    QByteArray unpacked;
    QString out = QString::fromUtf8(bytes(e, unpacked));
    if (e.padded) out.resize(kWidth, QLatin1Char(' '));
    return out;
}

QStringList ReportLines::lines() const {
    flush();
    QStringList out;
    out.reserve(size());
    for (int i = 0; i < size(); ++i) out.append(line(i));
    return out;
}

platform::Status ReportLines::save(const QString& path) const {
    platform::AtomicFile out(path);
    QByteArray chunk;
    for (int i = 0; i < size(); ++i) {
        chunk += platform::cp1252::encode(line(i));
        chunk += "\r\n";
        if (chunk.size() >= 256 * 1024) {
            out.write(chunk);
            chunk.resize(0);
        }
    }
    out.write(chunk);
    return out.commit();
}

bool ReportLines::takeReportLine(qint32 recordOffset) {
    if (m_lineCount < kMaxPositions) {
        m_offsets[size_t(m_lineCount)] = recordOffset;
        ++m_lineCount;
        return true;
    }
    return !m_exporting;
}

void ReportLines::reportLineStored() {
    const qsizetype pending = m_count - m_shown;
    if (pending == 1) emit changed();  // the window shows itself as soon as a report starts
    if (pending >= kBatch) {
        flush();
    } else if (!m_flushQueued) {
        // The rest of a batch reaches the views as soon as the event loop runs again.
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
    }
}

bool ReportLines::addReportLine(const QString& text, qint32 recordOffset) {
    if (!takeReportLine(recordOffset)) return true;
    store(text, true);
    reportLineStored();
    return true;
}

bool ReportLines::addReportLineUtf8(QByteArrayView text, qint32 recordOffset) {
    if (!takeReportLine(recordOffset)) return true;
    // A UTF-8 character takes at least as many bytes as UTF-16 units: up to kWidth bytes need no cut.
    if (text.size() > kWidth) {
        store(QString::fromUtf8(text), true);
    } else {
        qsizetype n = text.size();
        while (n > 0 && text[n - 1] == ' ') --n;
        char* const start = room(n);
        if (n > 0) std::memcpy(start, text.data(), size_t(n));
        keep(start, start + n, true);
    }
    reportLineStored();
    return true;
}

void ReportLines::flush() const {
    m_flushQueued = false;
    if (m_count == m_shown || m_flushing) return;
    m_flushing = true;
    auto* self = const_cast<ReportLines*>(this);
    self->beginInsertRows(QModelIndex(), int(m_shown), int(m_count) - 1);
    m_shown = m_count;
    self->endInsertRows();
    m_flushing = false;
    emit self->changed();
}

qint32 ReportLines::recordOffset(int k) const {
    return k >= 0 && k < m_lineCount ? m_offsets[size_t(k)] : -1;
}

void ReportLines::appendText(const QString& text) { appendLines(text.split(QLatin1Char('\n'))); }

void ReportLines::appendLines(const QStringList& lines) {
    flush();
    if (lines.isEmpty()) return;
    beginInsertRows(QModelIndex(), size(), size() + int(lines.size()) - 1);
    for (const QString& l : lines) store(l, false);
    m_shown = m_count;
    endInsertRows();
    emit changed();
}

void ReportLines::dropText() {
    m_entryChunks.clear();
    m_count = 0;
    m_blocks.clear();
    m_blockUsed = 0;
    m_shown = 0;
}

void ReportLines::setLines(const QStringList& lines) {
    beginResetModel();
    dropText();
    for (const QString& l : lines) store(l, false);
    m_shown = m_count;
    endResetModel();
    emit changed();
}

void ReportLines::clear() { setLines({}); }

}  // namespace archive
