#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <QtCore/QByteArray>

#include "reports/LargeMemory.h"

#include <memory>
#include <string_view>
#include <vector>

namespace reports {

// The sorted entry lists of the statistics reports (`TankHistoryList` of the tank report, the entry list of the
// pass-device averages): texts sorted with letter case ignored (plain ASCII folding, never the locale's
// collation), a text equal to an earlier one kept once. The texts sit in large blocks of Windows-1252 bytes, so a
// report over a large archive costs little more than the entries' own characters, and a growing list never
// copies the texts it already holds.
class SortedTextList {
public:
    SortedTextList() = default;
    ~SortedTextList();
    SortedTextList(const SortedTextList&) = delete;
    SortedTextList& operator=(const SortedTextList&) = delete;
    void add(QStringView key);
    // Sorts once all keys are in; of keys that compare equal the first added stays.
    void sort();
    qsizetype size() const { return qsizetype(m_entries.size()); }
    QString key(qsizetype i) const;
    // The same into `out`, whose room is reused.
    void key(qsizetype i, QString& out) const;
    // For a walk in order after sort(): the keys before `i` are not read again, and the memory that holds only
    // those goes back to the system (no key may be added after it).
    void passed(qsizetype i);
    void clear();

    // The collation: bytes compared with ASCII letters folded to lower case.
    static int compare(std::string_view a, std::string_view b);

private:
    struct Entry {
        const char* at;
        size_t length;
    };
    static std::string_view view(const Entry& e) { return {e.at, e.length}; }
    // Bytes of text per block: whole huge pages of large memory.
    static constexpr size_t kBlock = size_t(4) << 20;
    struct Block {
        char* at;  // nullptr once given back
        size_t size;
        qsizetype lastRead = -1;  // after sort(): the last index whose key it holds
    };
    std::vector<Block> m_blocks;
    qsizetype m_passed = 0;  // passed(): the entries before it are given back
    char* m_free = nullptr;  // the unused end of the last block
    size_t m_blockRoom = 0;  // its bytes
    QByteArray m_encoded;    // the key being added, reused
    LargeArray<Entry> m_entries;
};

}  // namespace reports
