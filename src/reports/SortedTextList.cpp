#include "reports/SortedTextList.h"

#include "platform/Codec.h"

#include <algorithm>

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
    const QByteArray bytes = platform::cp1252::encode(key);
    m_entries.push_back({m_text.size(), size_t(bytes.size())});
    m_text.append(bytes.constData(), size_t(bytes.size()));
}

void SortedTextList::sort() {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const Entry& a, const Entry& b) { return compare(view(a), view(b)) < 0; });
    const auto last = std::unique(m_entries.begin(), m_entries.end(),
                                  [this](const Entry& a, const Entry& b) { return compare(view(a), view(b)) == 0; });
    m_entries.erase(last, m_entries.end());
}

QString SortedTextList::key(qsizetype i) const {
    const std::string_view v = view(m_entries[size_t(i)]);
    return platform::cp1252::decode(QByteArrayView(v.data(), qsizetype(v.size())));
}

void SortedTextList::clear() {
    m_text.clear();
    m_text.shrink_to_fit();
    m_entries.clear();
    m_entries.shrink_to_fit();
}

}  // namespace reports
