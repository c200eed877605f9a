#include "reports/RecordList.h"

#include "platform/Codec.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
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


// The entry's key text: the order's fields taken from the display line.
std::array<char, 70> keyText(RecordList::Layout layout, const DisplayLine& d) {
    std::array<char, 70> key;
    char* k = key.data();
    if (layout == RecordList::Layout::Chronological) {
        sortableDate(d, k);
        std::memcpy(k + 10, &d[kTimeFrom], 60);
    } else {
        std::memcpy(k, &d[kVehicle], 9);
        sortableDate(d, k + 9);
        std::memcpy(k + 19, &d[kTimeFrom], 7);
        std::memcpy(k + 26, &d[kDriverFrom], 40);
        std::memset(k + 66, ' ', 4);
    }
    return key;
}

// Where a layout's key has its digits, when every field of the display line is digits and everything between
// them is what the display line always has there. Such a key is its 37 digits in the order the key holds them,
// packed into two numbers, the first 19 digits and the other 18: two such keys order as their digit sequences do,
// so as the two numbers do.
class KeyShape {
public:
    static const KeyShape& of(RecordList::Layout layout) {
        static const KeyShape chronological(RecordList::Layout::Chronological);
        static const KeyShape averages(RecordList::Layout::Averages);
        return layout == RecordList::Layout::Chronological ? chronological : averages;
    }

    // The display line's digits as two numbers, or nothing when the line does not have the shape.
    bool pack(const DisplayLine& d, quint64& high, quint64& low) const {
        bool ok = true;
        for (int i = 0; i < kChunks; ++i) ok &= ((chunk(d, i) ^ m_fixed[i]) & m_fixedMask[i]) == 0;
        quint64 h = 0, l = 0;
        for (int n = 0; n < kHighDigits; ++n) {
            const unsigned v = unsigned(uchar(d[m_slots[n]])) - unsigned('0');
            ok &= v <= 9;
            h = h * 10 + v;
        }
        for (int n = kHighDigits; n < kDigits; ++n) {
            const unsigned v = unsigned(uchar(d[m_slots[n]])) - unsigned('0');
            ok &= v <= 9;
            l = l * 10 + v;
        }
        high = h;
        low = l;
        return ok;
    }

    DisplayLine unpack(quint64 high, quint64 low) const {
        DisplayLine d = m_template;
        // In pieces of at most nine digits, which the processor works out side by side.
        constexpr quint64 kNine = 1000000000;
        spread(d, 0, kHighDigits - 18, high / kNine / kNine);
        spread(d, kHighDigits - 18, 9, high / kNine % kNine);
        spread(d, kHighDigits - 9, 9, high % kNine);
        spread(d, kHighDigits, 9, low / kNine);
        spread(d, kHighDigits + 9, 9, low % kNine);
        return d;
    }

private:
    static constexpr char kSlot = '#';
    static constexpr int kDigits = 37;
    static constexpr int kHighDigits = 19;  // 10^19 - 1 fits 64 bits
    static constexpr int kChunks = 9;      // 8-byte pieces covering the 70 bytes, the last two overlapping

    static size_t chunkAt(int i) { return i < kChunks - 1 ? size_t(i) * 8 : sizeof(DisplayLine) - 8; }
    static quint64 chunk(const DisplayLine& d, int i) {
        quint64 v;
        std::memcpy(&v, d.data() + chunkAt(i), 8);
        return v;
    }

    // Writes the `count` digits of `value` at the digit slots from `first` on, the last digit last.
    void spread(DisplayLine& d, int first, int count, quint64 value) const {
        for (int n = first + count - 1; n >= first; --n) {
            d[m_slots[n]] = char('0' + value % 10);
            value /= 10;
        }
    }

    explicit KeyShape(RecordList::Layout layout) {
        // A record whose fields are all digit slots, with its decimal point where it must be.
        QString record(46, QLatin1Char(kSlot));
        record[24] = QLatin1Char('.');
        m_template = makeDisplayLine(record, u"###");
        // Which display position each key position comes from: a display line that holds its own positions.
        constexpr int kMark = 100;
        DisplayLine probe;
        for (size_t p = 0; p < probe.size(); ++p) probe[p] = char(kMark + int(p));
        const auto fromProbe = keyText(layout, probe);
        int found = 0;
        for (const char c : fromProbe) {
            const int p = int(uchar(c)) - kMark;
            if (p >= 0 && p < int(m_template.size()) && m_template[size_t(p)] == kSlot) {
                if (found == kDigits) throw std::logic_error("record key layout");
                m_slots[size_t(found++)] = quint8(p);
            }
        }
        if (found != kDigits) throw std::logic_error("record key layout");
        DisplayLine mask;
        for (size_t p = 0; p < mask.size(); ++p) mask[p] = m_template[p] == kSlot ? '\0' : char(0xff);
        for (int i = 0; i < kChunks; ++i) {
            m_fixed[i] = chunk(m_template, i);
            m_fixedMask[i] = chunk(mask, i);
        }
    }

    DisplayLine m_template;
    std::array<quint8, kDigits> m_slots;
    std::array<quint64, kChunks> m_fixed, m_fixedMask;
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
    m_texts = other.m_texts;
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
    if (!KeyShape::of(m_layout).pack(d, e.high, e.low)) {
        e.high = kText;
        e.low = quint64(m_texts.size());
        m_texts.push_back(keyText(m_layout, d));
    }
    if (m_size == m_capacity) grow();
    m_entries[m_size++] = e;
}

RecordList::Key RecordList::key(const Entry& e) const {
    if (e.high == kText) return m_texts[size_t(e.low)];
    return keyText(m_layout, KeyShape::of(m_layout).unpack(e.high, e.low));
}

int RecordList::compare(const Entry& a, const Entry& b) const {
    if (a.high != kText && b.high != kText) {
        if (a.high != b.high) return a.high < b.high ? -1 : 1;
        if (a.low != b.low) return a.low < b.low ? -1 : 1;
    } else if (const int c = std::memcmp(key(a).data(), key(b).data(), size_t(width())); c != 0) {
        return c;
    }
    if (a.offset == b.offset) return 0;
    return OffsetText(a.offset).view.compare(OffsetText(b.offset).view);
}

void RecordList::sort() {
    const auto less = [this](const Entry& a, const Entry& b) {
        if (a.high != kText && b.high != kText && (a.high != b.high || a.low != b.low))
            return a.high != b.high ? a.high < b.high : a.low < b.low;
        return compare(a, b) < 0;
    };
    // The archive is mostly in date order already: a sorted list costs one walk.
    Entry* const begin = m_entries;
    Entry* const end = m_entries + m_size;
    if (!std::is_sorted(begin, end, less)) std::sort(begin, end, less);
    const auto same = [this](const Entry& a, const Entry& b) { return a.offset == b.offset && compare(a, b) == 0; };
    m_size = std::unique(begin, end, same) - begin;
}

QByteArray RecordList::text(qsizetype i) const {
    const Entry& e = m_entries[i];
    const Key k = key(e);
    QByteArray out(k.data(), width());
    if (m_layout == Layout::Chronological) out.append('*');
    const OffsetText digits(e.offset);
    out.append(digits.view.data(), qsizetype(digits.view.size()));
    return out;
}

DisplayLine RecordList::displayLine(qsizetype i) const {
    const Entry& e = m_entries[i];
    if (e.high != kText) return KeyShape::of(m_layout).unpack(e.high, e.low);
    const Key& k = m_texts[size_t(e.low)];
    DisplayLine d;
    d.fill(' ');
    if (m_layout == Layout::Chronological) {
        dateBack(k.data(), d);
        std::memcpy(&d[kTimeFrom], k.data() + 10, 60);
    } else {
        std::memcpy(&d[kVehicle], k.data(), 9);
        dateBack(k.data() + 9, d);
        std::memcpy(&d[kTimeFrom], k.data() + 19, 7);
        std::memcpy(&d[kDriverFrom], k.data() + 26, 40);
    }
    return d;
}

}  // namespace reports
