#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <vector>

namespace reports {

// `DisplayLine`: the 70 characters that stand for one selected record (Windows-1252 bytes):
//   1-10 dd/mm/yyyy, 12-16 hh:mm, 22-25 vehicle, 31-34 driver, 41-46 km or hours, 52-58 litres LLLL.dd,
//   65-66 pump, 68-70 job ("000" for none); blanks between. The fields are the record's digit groups as text.
using DisplayLine = std::array<char, 70>;

// Builds the display line from an archive line's working copy (46 characters, repaired) and its job text, as
// text or as Windows-1252 bytes.
DisplayLine makeDisplayLine(QStringView record, QStringView jobText);
DisplayLine makeDisplayLine(QByteArrayView record, QByteArrayView jobText);
QString toString(const DisplayLine& line);

// The fields of a record's key as numbers: the driver, vehicle, reading, pump, litres (whole and hundredths),
// hour, minute, date yyyymmdd and job.
struct KeyFields {
    int driver, vehicle, reading, pump, whole, hundredths, hour, minute, date, job;
};

// A sorted list of selected records, in one of the two orders the reports walk:
// - `ChronologicalEntry`: date yyyy/mm/dd, display columns 11-70, "*", the byte offset: by date and time, then
//   vehicle, driver, km, litres, pump, job;
// - `AveragesEntry`: display columns 22-30, the date yyyy/mm/dd, columns 11-17, columns 31-70, the byte offset
//   right after: by vehicle, then date and time.
// Entries order as their texts do, byte by byte (the offset too is compared as text); an entry equal to one
// already there is kept once.
// A million records must fit in little memory and sort fast: a key whose fields are all digits (as a sound
// archive's always are) is held as its 37 digits in two integers, which compare as the text does; any other key
// keeps its text aside. An entry is 20 bytes, and the list one allocation.
class RecordList {
public:
    enum class Layout { Chronological, Averages };

    explicit RecordList(Layout layout) : m_layout(layout) {}
    ~RecordList();
    RecordList(const RecordList& other);
    RecordList& operator=(const RecordList& other);

    // The entry of makeDisplayLine(record, jobText); a record of digits is taken without building it.
    void add(QStringView record, QStringView jobText, qint64 offset);
    void add(QByteArrayView record, QByteArrayView jobText, qint64 offset);
    // The same for a record whose key's fields the caller has read, each from digits alone, with the decimal
    // point in its place and the job as three digits: they are not read again.
    void add(QByteArrayView record, QByteArrayView jobText, const KeyFields& fields, qint64 offset) {
        if (!fits(offset)) return add(record, jobText, offset);
        Entry e;
        pack(m_layout, fields, e.high, e.low);
#ifndef QT_NO_DEBUG
        checkPacked(record, jobText, e);
#endif
        e.high |= quint64(offset >> 32) << 60;
        e.offset = quint32(offset);
        append(e);
    }
    // Room for `entries` in one piece, taken before the first add when their number can be foreseen (at most a
    // record per archive line): the list then never moves while it fills.
    void reserve(qsizetype entries);
    // Puts the entries in order; the collection pass calls it once it has read the archive.
    void sort();

    // Two lists filled and sorted side by side on two threads, as one: `borrower` (empty) fills this list's room
    // from entry `first` on while this list fills the room before it; `mergeBorrowed` then takes the borrower's
    // entries into this list's order, without copying them to fresh memory, and leaves the borrower empty. Neither
    // list ever writes the other's entries: a list that outgrows its part moves to room of its own. The two lists
    // hold records of different offsets.
    void lend(RecordList& borrower, qsizetype first);
    void mergeBorrowed(RecordList& borrower);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The entry's text, as the list's order compares it.
    QByteArray text(qsizetype i) const;
    qint64 offset(qsizetype i) const { return offsetOf(m_entries[i]); }
    DisplayLine displayLine(qsizetype i) const;
    // The entry's key as its digits, for an entry whose key packs (false for one kept as text): `high` the first
    // 18, `low` the other 19. In the chronological order they are the date yyyymmdd, the time hhmm, the vehicle,
    // the driver, then (in `low`, after the driver's last two) the reading (6), the litres LLLLdd, the pump (2)
    // and the job (3): the display line's columns 1-66 are `high` and `low / 1000`.
    bool digits(qsizetype i, quint64& high, quint64& low) const {
        const Entry& e = m_entries[i];
        high = e.high & kKeyBits;
        low = e.low;
        return e.high != kText;
    }

    // The packed key of fields that are digits alone (see digits()).
    static void pack(Layout layout, const KeyFields& f, quint64& high, quint64& low) {
        const quint64 time = quint64(f.hour) * 100 + quint64(f.minute);
        const quint64 driverHigh = quint64(f.driver) / 100, driverLow = quint64(f.driver) % 100;
        high = layout == Layout::Chronological
                   ? ((quint64(f.date) * 10000 + time) * 10000 + quint64(f.vehicle)) * 100 + driverHigh
                   : ((quint64(f.vehicle) * 100000000 + quint64(f.date)) * 10000 + time) * 100 + driverHigh;
        low = (((driverLow * 1000000 + quint64(f.reading)) * 1000000 + quint64(f.whole) * 100 + quint64(f.hundredths)) * 100 +
               quint64(f.pump)) * 1000 + quint64(f.job);
    }

private:
    using Key = std::array<char, 70>;
    // `high` and `low` hold the key's digits, the first 18 (below 2^60) and the other 19, as decimal numbers;
    // the offset is `offset` and the four bits of `high` above the digits (so up to 64 GiB). A key that does not
    // pack, or an offset past that, has `high` kText, and its text and offset at `m_texts[low]`. A million
    // entries are memory the system hands over fresh for every report: each byte less counts.
#pragma pack(push, 4)
    struct Entry {
        quint64 high;
        quint64 low;
        quint32 offset;
    };
#pragma pack(pop)
    static_assert(sizeof(Entry) == 20);
    static constexpr quint64 kText = ~quint64(0);
    static constexpr quint64 kKeyBits = (quint64(1) << 60) - 1;
    struct TextKey {
        std::array<char, 70> key;
        qint64 offset;
    };

    qint64 offsetOf(const Entry& e) const {
        return e.high == kText ? m_texts[size_t(e.low)].offset : qint64(e.high >> 60) << 32 | qint64(e.offset);
    }

    int width() const { return m_layout == Layout::Chronological ? 70 : 66; }
    Key key(const Entry& e) const;
    // Compares as the entries' texts do: <0, 0 or >0.
    int compare(const Entry& a, const Entry& b) const;
    // The order of the sort: packed keys compared as numbers here, inline; the rest by compare().
    bool less(const Entry& a, const Entry& b) const {
        if (a.high != kText && b.high != kText) {
            const quint64 aHigh = a.high & kKeyBits, bHigh = b.high & kKeyBits;
            if (aHigh != bHigh || a.low != b.low) return aHigh != bHigh ? aHigh < bHigh : a.low < b.low;
        }
        return compare(a, b) < 0;
    }
    // Merges the sorted runs [from, middle) and [middle, to).
    void mergeRuns(qsizetype from, qsizetype middle, qsizetype to);
    // The borrower's entries after this list's own.
    void takeBorrowed(RecordList& borrower);
    template <class View>
    void addUnits(View record, View jobText, qint64 offset);
    void append(const Entry& e) {
        if (m_size == m_limit) grow();
        m_entries[m_size++] = e;
    }
    // Offsets that a packed entry can hold.
    static bool fits(qint64 offset) { return offset >= 0 && (offset >> 36) == 0; }
    // Whether a full-length record and job pack, into `high` and `low`.
    template <class View>
    bool packs(View record, View jobText, quint64& high, quint64& low) const;
    void grow();
    void growTo(qsizetype capacity);
    // Debug builds: the fields packed as the record's text packs.
    void checkPacked(QByteArrayView record, QByteArrayView jobText, const Entry& e) const;
    Layout m_layout;
    // In large memory: a growing list moves by remapping its pages instead of copying them, and a million
    // entries fill a few huge pages.
    Entry* m_entries = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    qsizetype m_limit = 0;  // where the list's own part of its room ends: m_capacity unless it lends the rest
    // A borrower's room is the lender's: not released with the borrower.
    const RecordList* m_lender = nullptr;
    // A lender that outgrew its part moved to room of its own; the room it lent stays until taken back.
    Entry* m_lent = nullptr;
    qsizetype m_lentCapacity = 0;
    std::vector<TextKey> m_texts;
};

}  // namespace reports
