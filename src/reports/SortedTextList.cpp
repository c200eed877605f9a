#include "reports/SortedTextList.h"

#include "platform/Codec.h"
#include "reports/LargeMemory.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstring>
#include <new>

namespace reports {

namespace {
unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}
}  // namespace

int SortedTextList::compare(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    // Keys of one day share their first dozens of bytes: bytes that are equal are equal folded, and are passed
    // eight at a time.
    size_t i = 0;
    for (std::uint64_t x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    for (; i < n; ++i) {
        const unsigned char x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SortedTextList::add(QStringView key) {
    m_encoded.resize(0);
    platform::cp1252::encodeAppend(key, m_encoded);
    const size_t size = size_t(m_encoded.size());
    if (size > m_blockRoom) {
        const size_t block = std::max(kBlock, size);
        char* const at = static_cast<char*>(large::allocate(block));
        if (!at) throw std::bad_alloc();
        m_blocks.push_back({at, block});
        m_free = at;
        m_blockRoom = block;
    }
    if (size > 0) std::memcpy(m_free, m_encoded.constData(), size);
    m_entries.push_back({m_free, size});
    m_free += size;
    m_blockRoom -= size;
}

void SortedTextList::sort() {
    const auto less = [](const Entry& a, const Entry& b) { return compare(view(a), view(b)) < 0; };
    // Keys mostly come in order (an archive is kept in date order) with a few that belong further up: the
    // ordered head stays, the rest is sorted and merged into it. Both steps keep equal keys in the order added.
    Entry* const head = std::is_sorted_until(m_entries.begin(), m_entries.end(), less);
    std::stable_sort(head, m_entries.end(), less);
    std::inplace_merge(m_entries.begin(), head, m_entries.end(), less);
    const Entry* const last = std::unique(m_entries.begin(), m_entries.end(),
                                          [](const Entry& a, const Entry& b) { return compare(view(a), view(b)) == 0; });
    m_entries.truncate(size_t(last - m_entries.begin()));

    // The last key each block holds in the order, for passed().
    std::vector<size_t> byAddress(m_blocks.size());
    for (size_t b = 0; b < byAddress.size(); ++b) byAddress[b] = b;
    const std::less<const char*> before;
    std::sort(byAddress.begin(), byAddress.end(), [&](size_t x, size_t y) { return before(m_blocks[x].at, m_blocks[y].at); });
    for (Block& b : m_blocks) b.lastRead = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.length == 0) continue;  // reads nothing
        const auto holder = std::upper_bound(byAddress.begin(), byAddress.end(), e.at,
                                             [&](const char* at, size_t b) { return before(at, m_blocks[b].at); });
        m_blocks[*(holder - 1)].lastRead = qsizetype(i);
    }
}

QString SortedTextList::key(qsizetype i) const {
    QString k;
    key(i, k);
    return k;
}

void SortedTextList::key(qsizetype i, QString& out) const {
    const std::string_view v = view(m_entries[size_t(i)]);
    platform::cp1252::decodeInto(QByteArrayView(v.data(), qsizetype(v.size())), out);
}

void SortedTextList::passed(qsizetype i) {
    i = std::min(i, size());
    if (i <= m_passed) return;
    m_passed = i;
    m_entries.dropBefore(size_t(i));
    for (Block& b : m_blocks)
        if (b.at && b.lastRead < i) {
            large::release(b.at, b.size);
            b.at = nullptr;
            m_free = nullptr;  // a later add takes a block of its own
            m_blockRoom = 0;
        }
}

SortedTextList::~SortedTextList() { clear(); }

void SortedTextList::clear() {
    for (const Block& b : m_blocks)
        if (b.at) large::release(b.at, b.size);
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_free = nullptr;
    m_blockRoom = 0;
    m_entries.clear();
    m_passed = 0;
}

}  // namespace reports
