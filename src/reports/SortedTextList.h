#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <string>
#include <vector>

namespace reports {

// The sorted entry lists of the statistics reports (`TankHistoryList` of the tank report, the entry list of the
// pass-device averages): texts sorted with letter case ignored (plain ASCII folding, never the locale's
// collation), a text equal to an earlier one kept once. The texts sit in one block of Windows-1252 bytes, so a
// report over a large archive costs little more than the entries' own characters.
class SortedTextList {
public:
    void add(QStringView key);
    // Sorts once all keys are in; of keys that compare equal the first added stays.
    void sort();
    qsizetype size() const { return qsizetype(m_entries.size()); }
    QString key(qsizetype i) const;
    void clear();

    // The collation: bytes compared with ASCII letters folded to lower case.
    static int compare(std::string_view a, std::string_view b);

private:
    struct Entry {
        size_t at;
        size_t length;
    };
    std::string_view view(const Entry& e) const { return std::string_view(m_text).substr(e.at, e.length); }
    std::string m_text;
    std::vector<Entry> m_entries;
};

}  // namespace reports
