#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QFile;

namespace maintenance {

// The reader's own failures, with their fixed English texts.
class EXBaseException : public std::runtime_error {
public:
    explicit EXBaseException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A data or memo file that cannot be opened or read as a stream.
class XBaseStreamError : public std::runtime_error {
public:
    explicit XBaseStreamError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum class TXBFieldType { Unknown = 0, Character = 1, Date = 2, Numeric = 3, Logical = 4, Memo = 5 };

// A read-only reader of dBASE III tables (.dbf) and their memo files (.dbt): it opens a table, stands on its
// first record, moves forward a record at a time and gives field values as text by field name. Files are opened
// read-only and shared, since they are never written; every size comes from the header, which is checked before
// use, so a damaged file is refused instead of read past its end.
class TXBase {
public:
    // `allowed` is true on entry; a handler sets it false to refuse.
    using ChangeEvent = std::function<void(TXBase& sender, bool& allowed)>;
    using DeleteEvent = std::function<void(TXBase& sender, bool& allowed)>;

    TXBase();
    ~TXBase();
    TXBase(const TXBase&) = delete;
    TXBase& operator=(const TXBase&) = delete;

    QString Filename() const { return m_baseName + QStringLiteral(".dbf"); }
    void setFilename(const QString& name);
    bool Active() const { return m_active; }
    void setActive(bool on);

    int Recno() const { return m_recno; }
    int RecordCount() const { return int(m_recordCount); }
    int FieldCount() const { return int(m_fields.size()); }
    bool Bof() const { return m_recno == 1; }
    bool Eof() const { return m_recno == RecordCount(); }
    bool Deleted() const;
    void setDeleted(bool on);
    bool Modified() const { return m_modified; }

    ChangeEvent OnChanging;
    DeleteEvent OnDeleting;
    std::function<void(TXBase& sender)> OnAppended;  // declared for completeness: the reader never appends

    void First();
    void Next();
    QString GetFieldName(int number) const;
    TXBFieldType GetFieldType(int number) const;
    int GetFieldNumber(const QString& name) const;
    QString GetFieldByName(const QString& name);

private:
    struct Field {
        QByteArray name;  // up to the first zero byte
        char type = 0;
        int start = 0;    // 1-based position in the record
        int length = 0;
    };
    void open();
    void close();
    void readRecord();
    bool moveAllowed();
    QString memoText(qint64 block);
    const Field& field(int number) const;
    QString dataPath() const;

    QString m_baseName;
    bool m_active = false;
    bool m_modified = false;
    int m_recno = 0;
    quint32 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    unsigned char m_version = 0;
    std::vector<Field> m_fields;
    QByteArray m_record;
    std::unique_ptr<QFile> m_data;
    std::unique_ptr<QFile> m_memo;
};

}  // namespace maintenance
