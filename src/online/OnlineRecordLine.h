#pragma once

#include "archive/ArchiveRecordLine.h"
#include "archive/ExtendedRecordLine.h"
#include "platform/Clock.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace online {

// One line of the online service's refuelling export: 20 decimal characters written by the service (record
// id, storage date, hour, minute), then the controller's own record as pairs of hexadecimal digits, byte n at
// characters 21 + 2n and 22 + 2n. Positions are 1-based, as the service's layout counts them.
//
// Outside the extended block a pair that is not hexadecimal makes the line unreadable; inside it a bad pair
// counts as 0. The readers (the main download, the companion's download, the CSV export) each take the line
// by rules of their own, but all of them read its fields here.
class OnlineRecordLine {
public:
    // The line as read (at most 249 characters), its line end included or not.
    explicit OnlineRecordLine(QByteArrayView line);

    static constexpr int kBodyShort = 71;  // where the refuelling starts in a short line
    static constexpr int kBody = 79;       // ... in every other kind

    // Length after leading and trailing blanks and control characters are removed.
    int trimmedLength() const { return m_trimmed; }
    bool isEmpty() const { return m_trimmed == 0; }
    // Characters 71-72 are two blanks: the line holds no record.
    bool blankAtBody() const;

    // Characters [at, at + count) as they stand (1-based), shorter at the end of the line.
    QByteArray chars(int at, int count) const;
    QByteArray recordId() const { return chars(1, 8); }
    QByteArray serverDate() const { return chars(9, 8); }
    QByteArray serverHour() const { return chars(17, 2); }
    QByteArray serverMinute() const { return chars(19, 2); }

    // The pair at character `at` as a byte: nothing when it is not hexadecimal (or lies past the end).
    std::optional<int> pairAt(int at) const;
    // The same, a bad pair counting as 0 (the extended block).
    int lenientPairAt(int at) const;
    // `count` pairs from `at`, least significant first.
    std::optional<std::uint64_t> littleEndianAt(int at, int count) const;
    // Four hexadecimal digits from `at`, most significant first.
    std::optional<int> hex16At(int at) const;
    // Two pairs from `at` read as hundreds and units; three as a base-100 triple.
    std::optional<int> hundredsAt(int at) const;
    std::optional<int> base100TripleAt(int at) const;

    std::optional<int> kindByte() const { return pairAt(21); }

    // The refuelling as the controller recorded it, from its start character (kBodyShort or kBody): nothing
    // when one of its pairs is not hexadecimal. The driver's two bytes follow at +32, read by each reader's rule.
    struct Refuelling {
        int year, month, day, hour, minute;  // year within the century; the month as stored
        int km;                              // base-100 triple
        std::uint32_t pulses;
        int vehicle, pump, flags;
    };
    std::optional<Refuelling> refuellingAt(int body) const;

private:
    QByteArray m_line;
    int m_trimmed = 0;
};

// What a reader makes of a line's length and kind code.
enum class OnlineLineKind { Short, Standard, StandardUid, Extended };

// The two downloads' reading of a line (the CSV export has rules of its own, CsvExport.h).
struct OnlineDownloadRules {
    // Both read a card's UID line as a standard line with the card's UID (upper-cased) after it.
    // The main program: a month above 20 loses 20 (standard and extended lines); flag bit 0 without bit 4 clears
    // the km whatever bit 7; drivers above 9999 are cleared; the first probe value is read.
    static OnlineDownloadRules mainDownload() { return {}; }
    // The companion program: months as they stand, the km cleared only with bit 7 clear as well and while
    // `noZeroKm` is "0", big drivers cleared while `numAutiHex` is "NO".
    static OnlineDownloadRules companionDownload(bool clearBigDrivers, bool clearFlaggedKm);

    bool monthLess20 = true;
    bool flaggedKmNeedsBit7Clear = false;
    bool clearFlaggedKm = true;
    bool clearBigDrivers = true;
    bool readProbeLevel = true;
    // Consulted for a record of pump 1 on standard and extended lines with the integer part of the first
    // meter factor, before the litres are computed; returns the part to use.
    std::function<int(int integerPart)> pump1FactorRule;
};

// What both downloads show for a standard line of kind code 3, whatever else they hold back.
inline const QString kPassFirmwareNotice = QStringLiteral("***VIRPASS**** NEED VOL2 FIRMWARE >r3.30");

// A line's kind as the downloads take it: nothing when the line is passed over (empty, blank at 71-72, a
// length or kind the downloads do not decode). `firmwareWarning`: a standard line of kind code 3, whose reader
// shows the pass-firmware notice.
struct OnlineLineClass {
    OnlineLineKind kind;
    bool firmwareWarning = false;
};
platform::Result<std::optional<OnlineLineClass>> classifyForDownload(const OnlineRecordLine& line);

// A record whose date is a day that is none, even after the service's storage time stood in (31/02): what both
// downloads log with its id and archive line, and the one notice they give when the download ends.
inline const QString kNoDayText = QStringLiteral("Rifornimento non memorizzato, data inesistente: id %1: ");
inline QString noDayNotice(int count) {
    return QStringLiteral("Rifornimenti non memorizzati, data inesistente: %1 (negli EVENTI)").arg(count);
}
// A record whose litres the archive line cannot hold (10,000.00 or more: a damaged pulse count or factor): what both
// downloads log with its id and line when they leave it out.
inline const QString kLitresUnfitText = QStringLiteral("Rifornimento non memorizzato, litri fuori misura: id %1: ");

// One refuelling decoded by a download.
struct OnlineRefuel {
    OnlineLineKind kind = OnlineLineKind::Standard;
    QByteArray recordId;
    archive::ArchiveRecordLine record;   // after every rule, the service's time in place of a stale date
    int fullDriver = 0;                  // the driver before a number above 9999 was cleared
    archive::ExtendedFields extended;    // zero unless an extended line in data form
    bool pass = false;                   // an extended line in pass form
    QByteArray passText;                 // its text (at most 29 bytes)
    QByteArray cardUid = "00000000";     // a UID line's card, as the reader keeps it
    std::optional<int> probeLevel;       // the first probe value, when the line carries it and the reader reads it
    // The refuelling's own date and time as the record holds them (before the service's time replaced them).
    int ownYear = 0, ownMonth = 0, ownDay = 0, ownHour = 0, ownMinute = 0;

    // Flags 255 with vehicle 0 and driver 0: the controller's empty record, written nowhere.
    bool isEmptyRecord() const { return record.code == 255 && record.vehicle == 0 && record.driver == 0; }
};

// Decodes a line that classifyForDownload() accepted. Fails (Fault::BadLine) on a pair that is not hexadecimal
// outside the extended block, and on a meter factor of 0. `currentYear` decides which dates are stale.
platform::Result<OnlineRefuel> decodeForDownload(const OnlineRecordLine& line, OnlineLineClass cls,
                                                 const OnlineDownloadRules& rules, int currentYear);

}  // namespace online
