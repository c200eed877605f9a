#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <vector>

namespace tanks {

// What sets the two kinds of calibration table apart.
struct LevelTableRules {
    int highestIndex;        // the deepest level, in centimetres
    qint32 highestLitres;
    qint32 endMarker;        // stands in the entry after the last level of a table
    bool litresMustNotFall;  // a table file whose litres go down is refused
    bool explainsFaults;     // litres out of range and falling litres come with a message
};

// A calibration table in memory: entry i holds the litres at i centimetres, the entry after the last level
// holds the end marker, and a 0 between known entries is a value not given, which completion fills in.
// The file form is one pair "level,litres" a line; a file whose levels pass the deepest level while all of
// them so far were multiples of 10 is in millimetres and is read again as such.
class LevelTable {
public:
    enum class Load { Loaded, NoFile, Bad };
    // A level and its litres a pair, for every centimetre of the deepest tank or every millimetre: 5,000 pairs of
    // some 16 bytes.
    static constexpr qint64 kLargestFile = 256 << 10;
    struct LoadResult {
        Load outcome = Load::Loaded;
        QString message;  // for the user, when the rules say so; empty otherwise
    };

    const LevelTableRules& rules() const { return m_rules; }
    qint32 endMarker() const { return m_rules.endMarker; }
    // Entries 0 to highestIndex + 1 (the last one only ever holds the end marker).
    int size() const { return static_cast<int>(m_entries.size()); }
    qint32 at(int i) const { return i >= 0 && i < size() ? m_entries[static_cast<std::size_t>(i)] : 0; }
    void set(int i, qint32 litres) {
        if (i >= 0 && i < size()) m_entries[static_cast<std::size_t>(i)] = litres;
    }

    // Reads a table file and completes it. A missing file leaves the table as it was; a bad one leaves what was
    // stored before the fault, which is not a table to show.
    LoadResult load(const QString& path);
    // Fills the levels not given: straight lines between known values, starting from 0 litres at 0 cm, and the
    // last known value after the last one. The end marker goes where the walk stopped.
    void complete();

protected:
    explicit LevelTable(LevelTableRules rules);

private:
    void clearLevels();

    LevelTableRules m_rules;
    std::vector<qint32> m_entries;
};

// The device terminal's working table: litres at 0 to 499 cm, end marker 999999 (at most in entry 500).
class GaugeTable final : public LevelTable {
public:
    static constexpr int kDeepest = 499;
    static constexpr qint32 kEndMarker = 999999;
    GaugeTable() : LevelTable({kDeepest, 130000, kEndMarker, true, true}) {}
};

// A tank's table of the tank window: litres at 0 to 300 cm, end marker 99999.
class CalibrationTable final : public LevelTable {
public:
    static constexpr int kDeepest = 300;
    static constexpr qint32 kEndMarker = 99999;
    CalibrationTable() : LevelTable({kDeepest, 99999, kEndMarker, false, false}) {}
};

}  // namespace tanks
