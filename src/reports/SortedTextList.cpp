#include "reports/SortedTextList.h"

#include "platform/Codec.h"
#include "reports/LargeMemory.h"

#include <algorithm>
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
    for (size_t i = 0; i < n; ++i) {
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
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return compare(view(a), view(b)) < 0; });
    const auto last = std::unique(m_entries.begin(), m_entries.end(),
                                  [](const Entry& a, const Entry& b) { return compare(view(a), view(b)) == 0; });
    m_entries.erase(last, m_entries.end());
}

QString SortedTextList::key(qsizetype i) const {
    const std::string_view v = view(m_entries[size_t(i)]);
    return platform::cp1252::decode(QByteArrayView(v.data(), qsizetype(v.size())));
}

SortedTextList::~SortedTextList() { clear(); }

void SortedTextList::clear() {
    for (const Block& b : m_blocks) large::release(b.at, b.size);
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_free = nullptr;
    m_blockRoom = 0;
    m_entries.clear();
    m_entries.shrink_to_fit();
}

}  // namespace reports
