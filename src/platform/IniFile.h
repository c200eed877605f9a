#pragma once

#include "platform/Result.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace platform {

// A settings file with the rules of the original platform's profile files: section and key names match
// without regard to case, values are read trimmed (and without surrounding quotes), a key is updated in
// place, a new key goes at the end of its section, a new section at the end of the file, and every other
// line (comments, unknown sections and keys, blank lines) is kept as it was.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path);

    // Reads the file; a missing file is an empty one. A file that cannot be opened or read to its end fails (so does
    // one larger than kLargestFile), and save() then refuses until a load succeeds: a rewrite from nothing would
    // lose every setting it holds.
    Status load();
    // A settings file larger than this is none the program wrote: refused by load() unread (told with the file).
    static constexpr qint64 kLargestFile = 1 << 20;
    // Writes it back atomically, keeping the file's mode and group (an installation shared by several accounts
    // gives the file to their group).
    Status save() const;

    const QString& path() const { return m_path; }
    bool hasKey(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const;
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // The whole number that the value starts with; `def` when the value is missing or not a number.
    int readInteger(const QString& section, const QString& key, int def) const;
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void deleteKey(const QString& section, const QString& key);
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    // The file's lines as they would be written.
    const QStringList& lines() const { return m_lines; }
    void setLines(QStringList lines);

private:
    // Where each header and each key line stands, so that a read finds its line without looking through the file
    // (a program reads and writes a hundred keys of a file that may hold a megabyte of lines). Built at a load and
    // kept through every change. An entry is a name's hash (`nameHash`) and where it stands; the name itself is
    // compared on its line, so the index finds exactly the line a look through the file would.
    struct Entry {
        quint64 hash;
        int section;  // the section's ordinal in the file (a header's own ordinal, for a header)
        int line;
    };
    void reindex();
    int sectionOf(int line) const;                          // ordinal of the section a line stands in, -1 before all
    void indexKey(int line, bool add);                      // adds or takes out the line's entry, when it is a key
    void insertLine(int at, const QString& text);
    void replaceLine(int line, const QString& text);
    void removeLine(int line);
    void shiftLines(int from, int by);                      // entries of lines from `from` on move by `by`
    int findSection(const QString& section) const;          // ordinal of the first matching section, -1 when missing
    int sectionEnd(int ordinal) const;                      // index of the next header, or the line count
    int findKey(int ordinal, const QString& key) const;     // index of the key's line, -1 when missing

    QString m_path;
    QStringList m_lines;
    std::vector<int> m_headers;           // the line of each section's header, in the file's order
    std::vector<Entry> m_sectionNames;    // by hash, then ordinal
    std::vector<Entry> m_keys;            // by section, hash, then line
    Status m_readable = success();
};

// How a settings save puts one key onto its file as the file holds it now, read again under the writer lock. A save
// writes only what its run changed: a key whose value is still the one the run last read or wrote (`known`) keeps
// what the file holds (another station may have changed it meanwhile); a key the file lacks (`now` empty) gets the
// run's value. A key changed here and by another station since is a conflict: a shared position (a last id, which
// the other station's download stored up to) keeps the other station's value; any other key, a user's explicit
// setting, takes this run's.
struct KeyMerge {
    bool write = false;     // the run's value goes into the file
    bool conflict = false;  // another station changed the key too since this run read it
};
KeyMerge mergeKey(const QString& mine, const QString& known, const std::optional<QString>& now, bool position);
// The event log's text of a conflict of `mergeKey`, naming the file and the key, never the values (a key may hold a
// password).
QString keyConflictText(const QString& file, const QString& key, bool position);

}  // namespace platform
