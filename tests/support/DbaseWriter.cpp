/*
 * Builds a complete table in memory and then writes it to disk. The memo bytes come first, because
 * a record's memo field stores the block where its text begins. The header, descriptors and
 * records are then appended in file order, and saved as one array.
 */
#include "DbaseWriter.h"

#include <QtCore/QFile>

namespace support {

namespace {

// Overwrites bytes in place, lowest first, so the array must already reach at + bytes: 65 in two
// bytes becomes 41 00 in hex.
void putLe(QByteArray& b, int at, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = char((value >> (8 * i)) & 0xff);
}

void save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

}  // namespace

void DbaseTable::write(const QString& base) const {
    // The memo file: block 0 is its header, each text starts on a block of its own.
    QByteArray memo(512, '\0');
    QList<int> memoBlock;
    for (const QByteArray& text : memos) {
        memoBlock.append(int(memo.size() / 512));
        QByteArray body = text + "\x1a\x1a";
        // The outer remainder adds nothing when the body already fills its blocks: 3 characters
        // make 5 bytes and take 507 of padding, 510 make 512 and take none.
        body.append(QByteArray((512 - body.size() % 512) % 512, '\0'));
        memo += body;
    }
    // Set last, once the total is known; block 0 counts too, so one short text gives 2, the next
    // free block.
    putLe(memo, 0, quint32(memo.size() / 512), 4);

    // Starts at 1 for the deletion flag.
    int recordLength = 1;
    for (const Field& f : fields) recordLength += f.length;
    const int headerLength = 32 + 32 * int(fields.size()) + 1 + padAfterTerminator;
    QByteArray out(32, '\0');
    out[0] = char(version);
    out[1] = char(124), out[2] = char(12), out[3] = char(13);
    putLe(out, 4, quint32(declaredRecords >= 0 ? declaredRecords : records.size()), 4);
    putLe(out, 8, quint32(headerLength), 2);
    putLe(out, 10, quint32(recordLength + recordLengthDelta), 2);
    for (const Field& f : fields) {
        QByteArray d(32, '\0');
        for (int i = 0; i < f.name.size() && i < 11; ++i) d[i] = f.name[i];
        d[11] = f.type;
        d[16] = char(f.length);
        out += d;
    }
    out += '\x0d';
    out += QByteArray(padAfterTerminator, '\0');
    for (const Record& r : records) {
        out += r.deleted ? '*' : ' ';
        for (int i = 0; i < fields.size(); ++i) {
            QByteArray v = i < r.values.size() ? r.values[i] : QByteArray();
            if (fields[i].type == 'M' && v.startsWith('#')) v = QByteArray::number(memoBlock[v.mid(1).toInt()]).rightJustified(fields[i].length);
            // Cuts a value that is too long and fills a missing one with spaces, so the fields
            // after it keep their offsets.
            out += v.leftJustified(fields[i].length, ' ', true);
        }
    }
    out += '\x1a';
    save(base + ".dbf", out);
    if (!memos.isEmpty() || version == 0x83) save(base + ".dbt", memo);
}

}  // namespace support
