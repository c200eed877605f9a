#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace support {

// Writes small dBASE III tables for the tests, from the format's own layout: a 32-byte header (version, date,
// record count, header length, record length), one 32-byte descriptor per field, the 0x0D terminator, then the
// records (a deletion flag and the fields without separators). Memo texts go to a .dbt file of 512-byte blocks,
// block 0 its header, each text ended by 0x1A 0x1A; the memo field holds the block number, right-aligned.
struct DbaseTable {
    struct Field {
        QByteArray name;
        char type = 'C';
        int length = 10;
    };
    struct Record {
        QList<QByteArray> values;  // as stored: padded by the writer to the field's length
        bool deleted = false;
    };

    unsigned char version = 0x03;
    QList<Field> fields;
    QList<Record> records;
    int padAfterTerminator = 0;  // extra header bytes after the 0x0D
    int recordLengthDelta = 0;   // added to the true record length (a damaged header)
    int declaredRecords = -1;    // the record count written in the header; -1: the real count
    QList<QByteArray> memos;     // memo texts; the memo field of a record holds "#n" to refer to memos[n]

    // Writes <base>.dbf, and <base>.dbt when there are memos.
    void write(const QString& base) const;
};

}  // namespace support
