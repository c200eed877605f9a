#include "reports/RecordList.h"

#include "platform/Codec.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

namespace reports {

namespace {

// Positions (0-based) inside a display line.
constexpr int kDay = 0, kMonth = 3, kYear = 6, kTimeFrom = 10, kVehicle = 21, kDriverFrom = 30;

void put(DisplayLine& d, int at, QStringView text) {
    for (qsizetype i = 0; i < text.size() && at + i < qsizetype(d.size()); ++i) {
        const char16_t c = text[i].unicode();
        d[size_t(at + i)] = c < 0x80 ? char(c) : platform::cp1252::encodeChar(text[i]);
    }
}

// The date as yyyy/mm/dd from a display line.
void sortableDate(const DisplayLine& d, char* out) {
    std::memcpy(out, &d[kYear], 4);
    out[4] = '/';
    std::memcpy(out + 5, &d[kMonth], 2);
    out[7] = '/';
    std::memcpy(out + 8, &d[kDay], 2);
}

void dateBack(const char* sortable, DisplayLine& d) {
    std::memcpy(&d[kDay], sortable + 8, 2);
    d[2] = '/';
    std::memcpy(&d[kMonth], sortable + 5, 2);
    d[5] = '/';
    std::memcpy(&d[kYear], sortable, 4);
}

struct OffsetText {
    char digits[24];
    std::string_view view;
    explicit OffsetText(qint64 v) {
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        view = std::string_view(digits, size_t(r.ptr - digits));
    }
};

}  // namespace

DisplayLine makeDisplayLine(QStringView record, QStringView jobText) {
    DisplayLine d;
    d.fill(' ');
    put(d, kDay, record.mid(40, 2));
    d[2] = '/';
    put(d, kMonth, record.mid(38, 2));
    d[5] = '/';
    put(d, kYear, record.mid(34, 4));
    put(d, 11, record.mid(28, 2));
    d[13] = ':';
    put(d, 14, record.mid(31, 2));
    put(d, kVehicle, record.mid(5, 4));
    put(d, kDriverFrom, record.mid(0, 4));
    put(d, 40, record.mid(10, 6));
    put(d, 51, record.mid(20, 7));
    put(d, 64, record.mid(17, 2));
    put(d, 67, jobText.left(3));
    return d;
}

RecordList::~RecordList() { std::free(m_entries); }

RecordList::RecordList(const RecordList& other) : m_layout(other.m_layout) { *this = other; }

RecordList& RecordList::operator=(const RecordList& other) {
    if (this == &other) return *this;
    m_layout = other.m_layout;
    m_size = 0;
    while (m_capacity < other.m_size) grow();
    if (other.m_size > 0) std::memcpy(m_entries, other.m_entries, size_t(other.m_size) * sizeof(Entry));
    m_size = other.m_size;
    return *this;
}

void RecordList::grow() {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries move by realloc");
    const qsizetype capacity = m_capacity == 0 ? 1024 : m_capacity * 2;
    void* more = std::realloc(m_entries, size_t(capacity) * sizeof(Entry));
    if (!more) throw std::bad_alloc();
    m_entries = static_cast<Entry*>(more);
    m_capacity = capacity;
}

QString toString(const DisplayLine& line) { return platform::cp1252::decode(QByteArrayView(line.data(), line.size())); }

void RecordList::add(const DisplayLine& d, qint64 offset) {
    Entry e;
    e.offset = offset;
    char* k = e.key.data();
    if (m_layout == Layout::Chronological) {
        sortableDate(d, k);
        std::memcpy(k + 10, &d[kTimeFrom], 60);
    } else {
        std::memcpy(k, &d[kVehicle], 9);
        sortableDate(d, k + 9);
        std::memcpy(k + 19, &d[kTimeFrom], 7);
        std::memcpy(k + 26, &d[kDriverFrom], 40);
        std::memset(k + 66, ' ', 4);
    }
    if (m_size == m_capacity) grow();
    m_entries[m_size++] = e;
}

void RecordList::sort() {
    const size_t w = size_t(width());
    const auto less = [w](const Entry& a, const Entry& b) {
        const int c = std::memcmp(a.key.data(), b.key.data(), w);
        if (c != 0) return c < 0;
        if (a.offset == b.offset) return false;
        return OffsetText(a.offset).view < OffsetText(b.offset).view;
    };
    // The archive is mostly in date order already: a sorted list costs one walk.
    Entry* const begin = m_entries;
    Entry* const end = m_entries + m_size;
    if (!std::is_sorted(begin, end, less)) std::sort(begin, end, less);
    const auto same = [w](const Entry& a, const Entry& b) {
        return a.offset == b.offset && std::memcmp(a.key.data(), b.key.data(), w) == 0;
    };
    m_size = std::unique(begin, end, same) - begin;
}

QByteArray RecordList::text(qsizetype i) const {
    const Entry& e = m_entries[i];
    QByteArray out(e.key.data(), width());
    if (m_layout == Layout::Chronological) out.append('*');
    const OffsetText digits(e.offset);
    out.append(digits.view.data(), qsizetype(digits.view.size()));
    return out;
}

DisplayLine RecordList::displayLine(qsizetype i) const {
    const char* k = m_entries[i].key.data();
    DisplayLine d;
    d.fill(' ');
    if (m_layout == Layout::Chronological) {
        dateBack(k, d);
        std::memcpy(&d[kTimeFrom], k + 10, 60);
    } else {
        std::memcpy(&d[kVehicle], k, 9);
        dateBack(k + 9, d);
        std::memcpy(&d[kTimeFrom], k + 19, 7);
        std::memcpy(&d[kDriverFrom], k + 26, 40);
    }
    return d;
}

}  // namespace reports
