#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <string>
#include <vector>

namespace reports {

// `TankHistoryList`: the merge keys of one tank report (refuellings and register lines), sorted as text with
// letter case ignored (plain ASCII folding, never the locale's collation), a key equal to an earlier one kept
// once. The keys sit in one block of Windows-1252 bytes, so a report over a large archive costs little more than
// the tank's own records.
class TankHistoryList {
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
