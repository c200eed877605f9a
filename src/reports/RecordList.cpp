#include "reports/RecordList.h"

#include "platform/Codec.h"
#include "reports/LargeMemory.h"
#include "reports/ReportFields.h"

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

constexpr int kRecordLength = 46, kJobLength = 3, kSourceLength = kRecordLength + kJobLength;

// Puts `Width` characters of `text` from `from` on at display position `at`; the text has them.
template <int Width>
void put(DisplayLine& d, int at, QStringView text, int from) {
    for (int i = 0; i < Width; ++i) {
        const QChar c = text[from + i];
        d[size_t(at + i)] = c.unicode() < 0x80 ? char(c.unicode()) : platform::cp1252::encodeChar(c);
    }
}

template <int Width>
void put(DisplayLine& d, int at, QByteArrayView bytes, int from) {
    std::memcpy(&d[size_t(at)], bytes.data() + from, Width);
}

using fields::units;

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
// packed into two numbers, the first 18 digits and the other 19: two such keys order as their digit sequences do,
// so as the two numbers do. Every field starts at an even digit of the sequence, so the digits go two at a time,
// each pair side by side in the display line, and the job's last digit alone.
class KeyShape {
public:
    static const KeyShape& of(RecordList::Layout layout) {
        static const KeyShape chronological(RecordList::Layout::Chronological);
        static const KeyShape averages(RecordList::Layout::Averages);
        return layout == RecordList::Layout::Chronological ? chronological : averages;
    }

    // The digits of what makeDisplayLine() makes of the record's 46 characters and the job's three, as two
    // numbers; false when that display line would not have the shape. The display line's marks are its own; of
    // the record's characters only the digits and the decimal point reach it, so only they are checked. The job's
    // three are the key's last digits.
    template <class Unit>
    bool packSource(const Unit* record, const Unit* job, quint64& high, quint64& low) const {
        unsigned wrong = 0;
        for (const auto& [p, mark] : m_sourceMarks) wrong |= unsigned(record[p] != mark);
        const auto pair = [&wrong](const Unit* c) {
            const unsigned first = unsigned(c[0]) - unsigned('0'), second = unsigned(c[1]) - unsigned('0');
            wrong |= unsigned(first > 9) | unsigned(second > 9);
            return first * 10 + second;
        };
        quint64 h = 0, l = 0;
        for (int n = 0; n < kHighPairs; ++n) h = h * 100 + pair(record + m_sourcePairs[size_t(n)]);
        for (int n = kHighPairs; n < kPairs - 1; ++n) l = l * 100 + pair(record + m_sourcePairs[size_t(n)]);
        l = l * 100 + pair(job);
        const unsigned last = unsigned(job[2]) - unsigned('0');
        wrong |= unsigned(last > 9);
        high = h;
        low = l * 10 + last;
        return wrong == 0;
    }

    // The same for a record of bytes, by the fields: the record's columns as the layout's key takes them (the
    // constructor checks them against the way above). Fields of three or more digits are read a word at a time.
    bool packBytes(const unsigned char* record, const unsigned char* job, quint64& high, quint64& low) const {
        using fields::plainDigits;
        KeyFields f;
        f.driver = plainDigits<4>(record), f.vehicle = plainDigits<4>(record + 5), f.reading = plainDigits<6>(record + 10);
        f.pump = plainDigits<2>(record + 17), f.whole = plainDigits<4>(record + 20), f.hundredths = plainDigits<2>(record + 25);
        f.hour = plainDigits<2>(record + 28), f.minute = plainDigits<2>(record + 31), f.date = plainDigits<8>(record + 34);
        f.job = plainDigits<3>(job);
        if ((f.driver | f.vehicle | f.reading | f.pump | f.whole | f.hundredths | f.hour | f.minute | f.date | f.job) < 0 ||
            record[24] != '.')
            return false;
        packFields(f, high, low);
        return true;
    }

    // The key of fields that are digits alone.
    void packFields(const KeyFields& f, quint64& high, quint64& low) const {
        RecordList::pack(m_chronological ? RecordList::Layout::Chronological : RecordList::Layout::Averages, f, high, low);
    }

    DisplayLine unpack(quint64 high, quint64 low) const {
        DisplayLine d = m_template;
        d[m_last] = char('0' + low % 10);
        low /= 10;
        // In pieces of six digits, which the processor works out side by side.
        constexpr quint64 kSix = 1000000;
        for (const auto& [value, first] : {std::pair{high, 0}, std::pair{low, kHighPairs}}) {
            putPairs(d, first, quint32(value / kSix / kSix));
            putPairs(d, first + 3, quint32(value / kSix % kSix));
            putPairs(d, first + 6, quint32(value % kSix));
        }
        return d;
    }

private:
    static constexpr char kSlot = '#';
    static constexpr int kDigits = 37;
    static constexpr int kPairs = 18;
    static constexpr int kHighPairs = 9;  // 18 digits: 10^18 - 1 fits 64 bits, as do the other 19 digits

    // Writes the six digits of `value` as the three pairs from pair `first` on.
    void putPairs(DisplayLine& d, int first, quint32 value) const {
        static constexpr auto kText = [] {
            std::array<char, 200> text{};
            for (int i = 0; i < 100; ++i) {
                text[size_t(2 * i)] = char('0' + i / 10);
                text[size_t(2 * i + 1)] = char('0' + i % 10);
            }
            return text;
        }();
        for (int n = first + 2; n >= first; --n) {
            std::memcpy(&d[m_pairs[size_t(n)]], &kText[size_t(value % 100) * 2], 2);
            value /= 100;
        }
    }

    explicit KeyShape(RecordList::Layout layout) : m_chronological(layout == RecordList::Layout::Chronological) {
        // A record whose fields are all digit slots, with its decimal point where it must be.
        QString record(kRecordLength, QLatin1Char(kSlot));
        record[24] = QLatin1Char('.');
        m_template = makeDisplayLine(record, u"###");
        // Which display position each key position comes from: a display line that holds its own positions.
        constexpr int kMark = 100;
        DisplayLine probe;
        for (size_t p = 0; p < probe.size(); ++p) probe[p] = char(kMark + int(p));
        std::vector<size_t> digits;
        for (const char c : keyText(layout, probe)) {
            const int p = int(uchar(c)) - kMark;
            if (p >= 0 && p < int(m_template.size()) && m_template[size_t(p)] == kSlot) digits.push_back(size_t(p));
        }
        if (digits.size() != size_t(kDigits)) throw std::logic_error("record key layout");
        for (size_t n = 0; n < size_t(kPairs); ++n) {
            if (digits[2 * n + 1] != digits[2 * n] + 1) throw std::logic_error("record key layout");
            m_pairs[n] = quint8(digits[2 * n]);
        }
        m_last = digits.back();
        // Which record or job character each display position comes from: a record and job of distinct marks.
        constexpr char16_t kFirstMark = u'@';  // none of the marks is a blank, '/' or ':'
        QString marks;
        for (int i = 0; i < kSourceLength; ++i) marks.append(QChar(char16_t(kFirstMark + i)));
        const DisplayLine fromMarks = makeDisplayLine(QStringView(marks).first(kRecordLength), QStringView(marks).sliced(kRecordLength));
        const auto sourceOf = [&fromMarks](size_t p) { return int(uchar(fromMarks[p])) - int(kFirstMark); };
        for (size_t n = 0; n < size_t(kPairs); ++n) {
            const int at = sourceOf(digits[2 * n]);
            // The pair's two characters side by side, both in the record or both in the job.
            if (at < 0 || sourceOf(digits[2 * n + 1]) != at + 1 || at + 1 == kRecordLength)
                throw std::logic_error("record key layout");
            m_sourcePairs[n] = quint8(at);
        }
        // The job's three digits end the key; every other pair is the record's.
        if (sourceOf(m_last) != kRecordLength + 2 || m_sourcePairs[kPairs - 1] != kRecordLength) throw std::logic_error("record key layout");
        for (size_t n = 0; n + 1 < size_t(kPairs); ++n)
            if (m_sourcePairs[n] >= kRecordLength) throw std::logic_error("record key layout");
        for (size_t p = 0; p < m_template.size(); ++p)
            if (m_template[p] != kSlot && sourceOf(p) >= 0 && sourceOf(p) < kSourceLength) {
                if (sourceOf(p) >= kRecordLength) throw std::logic_error("record key layout");
                m_sourceMarks.push_back({size_t(sourceOf(p)), char16_t(uchar(m_template[p]))});
            }
        // packBytes() takes the fields as this layout's key does: records of other digits everywhere, and the one
        // mark it knows, pack the same both ways.
        if (m_sourceMarks.size() != 1 || m_sourceMarks[0] != std::pair<size_t, char16_t>{24, u'.'})
            throw std::logic_error("record key layout");
        for (int shift = 0; shift < 10; ++shift) {
            QByteArray record(kRecordLength, '.');
            for (int i = 0; i < kRecordLength; ++i)
                if (i != 24) record[i] = char('0' + (i * 7 + shift) % 10);
            const QByteArray job = QByteArray::number(100 + shift * 3);
            const QString wide = QString::fromLatin1(record), wideJob = QString::fromLatin1(job);
            quint64 h1, l1, h2, l2;
            if (!packSource(wide.utf16(), wideJob.utf16(), h1, l1) ||
                !packBytes(units(QByteArrayView(record)), units(QByteArrayView(job)), h2, l2) || h1 != h2 || l1 != l2)
                throw std::logic_error("record key layout");
        }
        // The chronological key's digits as RecordList::digits() tells them.
        static constexpr quint8 kChronologicalDigits[kDigits] = {6,  7,  8,  9,  3,  4,  0,  1,  11, 12, 14, 15, 21,
                                                                 22, 23, 24, 30, 31, 32, 33, 40, 41, 42, 43, 44, 45,
                                                                 51, 52, 53, 54, 56, 57, 64, 65, 67, 68, 69};
        if (layout == RecordList::Layout::Chronological &&
            !std::equal(digits.begin(), digits.end(), std::begin(kChronologicalDigits)))
            throw std::logic_error("record key layout");
    }

    bool m_chronological;
    DisplayLine m_template;
    std::array<quint8, kPairs> m_pairs;  // display position of each pair's first digit, in the key's order
    size_t m_last;                       // display position of the last digit
    // The same in the record and job characters (see packSource).
    std::array<quint8, kPairs> m_sourcePairs;
    std::vector<std::pair<size_t, char16_t>> m_sourceMarks;
};

// The display line of a record and job of full length.
template <class View>
DisplayLine displayLineOf(View record, View jobText) {
    DisplayLine d;
    d.fill(' ');
    put<2>(d, kDay, record, 40);
    d[2] = '/';
    put<2>(d, kMonth, record, 38);
    d[5] = '/';
    put<4>(d, kYear, record, 34);
    put<2>(d, 11, record, 28);
    d[13] = ':';
    put<2>(d, 14, record, 31);
    put<4>(d, kVehicle, record, 5);
    put<4>(d, kDriverFrom, record, 0);
    put<6>(d, 40, record, 10);
    put<7>(d, 51, record, 20);
    put<2>(d, 64, record, 17);
    put<kJobLength>(d, 67, jobText, 0);
    return d;
}

}  // namespace

DisplayLine makeDisplayLine(QStringView record, QStringView jobText) {
    // A short record or job reads as if blanks followed it.
    if (record.size() < kRecordLength || jobText.size() < kJobLength)
        return displayLineOf<QStringView>(record.toString().leftJustified(kRecordLength), jobText.toString().leftJustified(kJobLength));
    return displayLineOf(record, jobText);
}

DisplayLine makeDisplayLine(QByteArrayView record, QByteArrayView jobText) {
    if (record.size() < kRecordLength || jobText.size() < kJobLength)
        return makeDisplayLine(platform::cp1252::decode(record), platform::cp1252::decode(jobText));
    return displayLineOf(record, jobText);
}

RecordList::~RecordList() {
    if (!m_lender) large::release(m_entries, size_t(m_capacity) * sizeof(Entry));
    large::release(m_lent, size_t(m_lentCapacity) * sizeof(Entry));
}

RecordList::RecordList(const RecordList& other) : m_layout(other.m_layout) { *this = other; }

RecordList& RecordList::operator=(const RecordList& other) {
    if (this == &other) return *this;
    m_layout = other.m_layout;
    m_size = 0;
    while (m_limit < other.m_size) grow();
    if (other.m_size > 0) std::memcpy(m_entries, other.m_entries, size_t(other.m_size) * sizeof(Entry));
    m_size = other.m_size;
    m_texts = other.m_texts;
    return *this;
}

void RecordList::grow() { growTo(m_limit == 0 ? 1024 : m_limit * 2); }

void RecordList::growTo(qsizetype capacity) {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries move by remapping");
    if (m_lender || m_limit < m_capacity) {
        // A borrower, or a lender whose room holds a borrower's part: the entries are copied to room of its own.
        auto* own = static_cast<Entry*>(large::allocate(size_t(capacity) * sizeof(Entry)));
        if (!own) throw std::bad_alloc();
        if (m_size > 0) std::memcpy(own, m_entries, size_t(m_size) * sizeof(Entry));
        if (!m_lender) {
            m_lent = m_entries;
            m_lentCapacity = m_capacity;
        }
        m_lender = nullptr;
        m_entries = own;
        m_capacity = m_limit = capacity;
        return;
    }
    void* more = large::resize(m_entries, size_t(m_capacity) * sizeof(Entry), size_t(capacity) * sizeof(Entry));
    if (!more) throw std::bad_alloc();
    m_entries = static_cast<Entry*>(more);
    m_capacity = m_limit = capacity;
}

void RecordList::lend(RecordList& borrower, qsizetype first) {
    Q_ASSERT(borrower.m_capacity == 0 && borrower.m_size == 0 && m_size <= first && m_limit == m_capacity);
    // Without room past `first` (a reserve the system refused), the borrower grows in room of its own.
    if (first >= m_capacity) return;
    borrower.m_entries = m_entries + first;
    borrower.m_capacity = borrower.m_limit = m_capacity - first;
    borrower.m_lender = this;
    m_limit = first;
}

void RecordList::takeBorrowed(RecordList& borrower) {
    const qsizetype n = borrower.m_size;
    // Still in this list's room, right after its own part: the entries move down within it, no room is needed.
    const bool inHere = borrower.m_lender == this && m_limit < m_capacity;
    if (!inHere && m_capacity - m_size < n) growTo(m_size + n);
    if (n > 0) std::memmove(m_entries + m_size, borrower.m_entries, size_t(n) * sizeof(Entry));
    const quint64 texts = quint64(m_texts.size());
    for (qsizetype i = m_size; i < m_size + n; ++i)
        if (m_entries[i].high == kText) m_entries[i].low += texts;
    m_texts.insert(m_texts.end(), borrower.m_texts.begin(), borrower.m_texts.end());
    m_size += n;
    m_limit = m_capacity;
    large::release(m_lent, size_t(m_lentCapacity) * sizeof(Entry));
    m_lent = nullptr;
    m_lentCapacity = 0;
    if (!borrower.m_lender) large::release(borrower.m_entries, size_t(borrower.m_capacity) * sizeof(Entry));
    borrower.m_entries = nullptr;
    borrower.m_size = borrower.m_capacity = borrower.m_limit = 0;
    borrower.m_lender = nullptr;
    borrower.m_texts.clear();
}

void RecordList::reserve(qsizetype entries) {
    if (entries <= m_capacity || m_lender || m_limit < m_capacity) return;
    // Only a help: without the room (a system that will not promise it) the list grows as it fills.
    if (void* more = large::resize(m_entries, size_t(m_capacity) * sizeof(Entry), size_t(entries) * sizeof(Entry))) {
        m_entries = static_cast<Entry*>(more);
        m_capacity = m_limit = entries;
    }
}

QString toString(const DisplayLine& line) { return platform::cp1252::decode(QByteArrayView(line.data(), line.size())); }

void RecordList::add(QStringView record, QStringView jobText, qint64 offset) { addUnits(record, jobText, offset); }

void RecordList::add(QByteArrayView record, QByteArrayView jobText, qint64 offset) { addUnits(record, jobText, offset); }

void RecordList::checkPacked(QByteArrayView record, QByteArrayView jobText, const Entry& e) const {
    quint64 high, low;
    Q_ASSERT(packs(record, jobText, high, low) && high == e.high && low == e.low);
    Q_UNUSED(high);
    Q_UNUSED(low);
}

template <class View>
bool RecordList::packs(View record, View jobText, quint64& high, quint64& low) const {
    if constexpr (std::is_same_v<View, QByteArrayView>)
        return KeyShape::of(m_layout).packBytes(units(record), units(jobText), high, low);
    else
        return KeyShape::of(m_layout).packSource(units(record), units(jobText), high, low);
}

template <class View>
void RecordList::addUnits(View record, View jobText, qint64 offset) {
    Entry e;
    e.offset = quint32(offset);
    // A record or job cut short has blanks where its digits are missing: its key is never packed.
    if (record.size() >= kRecordLength && jobText.size() >= kJobLength && fits(offset) &&
        packs(record, jobText, e.high, e.low)) {
        e.high |= quint64(offset >> 32) << 60;
    } else {
        e.high = kText;
        e.low = quint64(m_texts.size());
        e.offset = 0;
        m_texts.push_back({keyText(m_layout, makeDisplayLine(record, jobText)), offset});
    }
    append(e);
}

RecordList::Key RecordList::key(const Entry& e) const {
    if (e.high == kText) return m_texts[size_t(e.low)].key;
    return keyText(m_layout, KeyShape::of(m_layout).unpack(e.high & kKeyBits, e.low));
}

int RecordList::compare(const Entry& a, const Entry& b) const {
    if (a.high != kText && b.high != kText) {
        const quint64 aHigh = a.high & kKeyBits, bHigh = b.high & kKeyBits;
        if (aHigh != bHigh) return aHigh < bHigh ? -1 : 1;
        if (a.low != b.low) return a.low < b.low ? -1 : 1;
    } else if (const int c = std::memcmp(key(a).data(), key(b).data(), size_t(width())); c != 0) {
        return c;
    }
    const qint64 aOffset = offsetOf(a), bOffset = offsetOf(b);
    if (aOffset == bOffset) return 0;
    return OffsetText(aOffset).view.compare(OffsetText(bOffset).view);
}

void RecordList::mergeRuns(qsizetype from, qsizetype middle, qsizetype to) {
    const auto less = [this](const Entry& a, const Entry& b) { return this->less(a, b); };
    Entry* const m = m_entries + middle;
    // The first run's entries up to the second's first one, and the second's from the first's last one on, are in
    // their places already (equal entries keep the first run's before the second's).
    Entry* const first = std::upper_bound(m_entries + from, m, *m, less);
    Entry* const last = std::lower_bound(m, m_entries + to, *(m - 1), less);
    std::inplace_merge(first, m, last, less);
}

void RecordList::mergeBorrowed(RecordList& borrower) {
    const qsizetype own = m_size;
    takeBorrowed(borrower);
    // No entry of one list equals one of the other: their records are at other offsets.
    if (own > 0 && own < m_size) mergeRuns(0, own, m_size);
}

void RecordList::sort() {
    const auto less = [this](const Entry& a, const Entry& b) { return this->less(a, b); };
    // The archive is mostly in date order already, in long runs (a controller's download, a day's refuellings)
    // that overlap little: neighbouring runs are merged two by two, in place, and only the entries where two runs
    // overlap move. A sorted list costs one walk.
    std::vector<qsizetype> runs{0};  // where each run starts, and the end
    for (qsizetype i = 1; i < m_size; ++i)
        if (less(m_entries[i], m_entries[i - 1])) runs.push_back(i);
    runs.push_back(m_size);
    // Hardly in order at all: as fast sorted from scratch.
    if (runs.size() > size_t(m_size / 8) + 2) {
        std::sort(m_entries, m_entries + m_size, less);
        runs = {0, m_size};
    }
    while (runs.size() > 2) {
        std::vector<qsizetype> merged{0};
        size_t k = 0;
        for (; k + 2 < runs.size(); k += 2) {
            mergeRuns(runs[k], runs[k + 1], runs[k + 2]);
            merged.push_back(runs[k + 2]);
        }
        if (k + 1 < runs.size()) merged.push_back(runs[k + 1]);  // the last run, without a partner this time
        runs = std::move(merged);
    }
    Entry* const begin = m_entries;
    Entry* const end = m_entries + m_size;
    const auto same = [this](const Entry& a, const Entry& b) {
        if (a.high != kText && b.high != kText) return a.high == b.high && a.low == b.low && a.offset == b.offset;
        return offsetOf(a) == offsetOf(b) && compare(a, b) == 0;
    };
    m_size = std::unique(begin, end, same) - begin;
}

QByteArray RecordList::text(qsizetype i) const {
    const Entry& e = m_entries[i];
    const Key k = key(e);
    QByteArray out(k.data(), width());
    if (m_layout == Layout::Chronological) out.append('*');
    const OffsetText digits(offsetOf(e));
    out.append(digits.view.data(), qsizetype(digits.view.size()));
    return out;
}

DisplayLine RecordList::displayLine(qsizetype i) const {
    const Entry& e = m_entries[i];
    if (e.high != kText) return KeyShape::of(m_layout).unpack(e.high & kKeyBits, e.low);
    const Key& k = m_texts[size_t(e.low)].key;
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
