/*
 * Turns one text line of the online service into a refuelling record. classifyForDownload picks
 * the layout from the kind byte and the trimmed length, and decodeForDownload reads the fields at
 * that layout's fixed positions, bent by the given rules. The pair readers return nothing for bad
 * hex, which the two functions report as a BadLine failure; the pass and extended block is read
 * leniently instead, a bad pair counting as 0. A blank line or an unknown length is no failure but
 * a success without a class.
 */
#include "online/OnlineRecordLine.h"

#include <QtCore/QDate>

#include <array>

namespace online {

namespace {

using platform::Fault;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

platform::Error unreadable(const OnlineRecordLine& line, const char* what) {
    return platform::failure(Fault::BadLine, QStringLiteral("record online %1: %2")
                                                 .arg(QString::fromLatin1(line.recordId()), QLatin1String(what)));
}

// Positions count characters from 1. The block's 64 pairs fill 115 to 242, the end of an extended
// line.
constexpr int kExtendedBlockAt = 115;  // byte 47, the 64-byte pass-device block
constexpr int kPassMarkerAt = 117;
constexpr int kPassTextAt = 131;
constexpr int kPassTextMax = 30;

}  // namespace

// Only line ends are removed from the stored text. Leading blanks stay, so positions do not shift;
// just the length used for classifying leaves them out.
OnlineRecordLine::OnlineRecordLine(QByteArrayView line) : m_line(line.toByteArray()) {
    while (!m_line.isEmpty() && (m_line.endsWith('\n') || m_line.endsWith('\r'))) m_line.chop(1);
    int first = 0;
    int last = int(m_line.size());
    while (first < last && isTrimmed(m_line[first])) ++first;
    while (last > first && isTrimmed(m_line[last - 1])) --last;
    m_trimmed = last - first;
}

bool OnlineRecordLine::blankAtBody() const { return chars(71, 2) == "  "; }

QByteArray OnlineRecordLine::chars(int at, int count) const { return m_line.mid(at - 1, count); }

std::optional<int> OnlineRecordLine::pairAt(int at) const {
    // Both digits must lie inside the line: in one of 114 characters the last readable pair starts
    // at 113.
    if (at < 1 || at + 1 > m_line.size()) return std::nullopt;
    const int hi = hexDigit(m_line[at - 1]);
    const int lo = hexDigit(m_line[at]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return hi * 16 + lo;
}

int OnlineRecordLine::lenientPairAt(int at) const { return pairAt(at).value_or(0); }

std::optional<std::uint64_t> OnlineRecordLine::littleEndianAt(int at, int count) const {
    std::uint64_t v = 0;
    // Goes from the last pair to the first, since the lowest byte comes first: "102700" gives
    // 0x2710, 10000.
    for (int i = count - 1; i >= 0; --i) {
        const auto b = pairAt(at + 2 * i);
        if (!b) return std::nullopt;
        v = (v << 8) | std::uint64_t(*b);
    }
    return v;
}

std::optional<int> OnlineRecordLine::hex16At(int at) const {
    const auto hi = pairAt(at);
    const auto lo = pairAt(at + 2);
    if (!hi || !lo) return std::nullopt;
    return *hi * 256 + *lo;
}

// Each pair is a binary byte worth up to 255, not two decimal digits: "0C22" is 12 and 34, so
// 1234. Results can therefore exceed 9999, which decodeForDownload has to handle.
std::optional<int> OnlineRecordLine::hundredsAt(int at) const {
    const auto h = pairAt(at);
    const auto u = pairAt(at + 2);
    if (!h || !u) return std::nullopt;
    return *h * 100 + *u;
}

// "010203" gives 10203; bytes above 99 can carry the result past 999999.
std::optional<int> OnlineRecordLine::base100TripleAt(int at) const {
    const auto a = pairAt(at);
    const auto b = pairAt(at + 2);
    const auto c = pairAt(at + 4);
    if (!a || !b || !c) return std::nullopt;
    return *a * 10000 + *b * 100 + *c;
}

// Reads 15 consecutive pairs from b; one unreadable pair rejects the whole body.
std::optional<OnlineRecordLine::Refuelling> OnlineRecordLine::refuellingAt(int b) const {
    const auto year = pairAt(b), month = pairAt(b + 2), day = pairAt(b + 4);
    const auto hour = pairAt(b + 6), minute = pairAt(b + 8);
    const auto km = base100TripleAt(b + 10);
    const auto pulses = littleEndianAt(b + 16, 3);
    const auto vehicle = hundredsAt(b + 22);
    const auto pump = pairAt(b + 26);
    const auto flags = pairAt(b + 28);
    if (!year || !month || !day || !hour || !minute || !km || !pulses || !vehicle || !pump || !flags)
        return std::nullopt;
    return Refuelling{*year, *month, *day, *hour, *minute, *km, std::uint32_t(*pulses), *vehicle, *pump, *flags};
}

OnlineDownloadRules OnlineDownloadRules::companionDownload(bool clearBigDrivers, bool clearFlaggedKm) {
    OnlineDownloadRules r;
    // Months above 20 are then not reduced, so they form no valid date and the service's storage
    // time is used.
    r.monthLess20 = false;
    r.flaggedKmNeedsBit7Clear = true;
    r.clearFlaggedKm = clearFlaggedKm;
    r.clearBigDrivers = clearBigDrivers;
    r.readProbeLevel = false;
    return r;
}

platform::Result<std::optional<OnlineLineClass>> classifyForDownload(const OnlineRecordLine& line) {
    using Class = std::optional<OnlineLineClass>;
    if (line.isEmpty() || line.blankAtBody()) return Class{};
    const auto kindByte = line.kindByte();
    if (!kindByte) return unreadable(line, "byte del tipo non esadecimale");
    // The high half of the kind byte is the code; decodeForDownload tests bit 0x08 of the low half
    // for the probe level.
    const int code = *kindByte >> 4;
    const int length = line.trimmedLength();
    // The two code-specific layouts come first; any other code is judged by length alone, and 242
    // characters without code 4 get no class.
    if (code == 3 && length == 114) return Class{OnlineLineClass{OnlineLineKind::Standard, true}};
    if (code == 4 && length == 242) return Class{OnlineLineClass{OnlineLineKind::Extended}};
    switch (length) {
    case 106: return Class{OnlineLineClass{OnlineLineKind::Short}};
    case 114: return Class{OnlineLineClass{OnlineLineKind::Standard}};
    case 122: return Class{OnlineLineClass{OnlineLineKind::StandardUid}};
    default: return Class{};
    }
}

platform::Result<OnlineRefuel> decodeForDownload(const OnlineRecordLine& line, OnlineLineClass cls,
                                                 const OnlineDownloadRules& rules, int currentYear) {
    OnlineRefuel r;
    r.kind = cls.kind;
    r.recordId = line.recordId();
    const bool isShort = cls.kind == OnlineLineKind::Short;
    const int b = isShort ? OnlineRecordLine::kBodyShort : OnlineRecordLine::kBody;

    const auto kindByte = line.kindByte();
    const auto secondPump = line.pairAt(29);
    auto factor1Int = line.pairAt(31);
    const auto factor1Hund = line.pairAt(33);
    const auto factor2Int = line.pairAt(35);
    const auto factor2Hund = line.pairAt(37);
    if (!kindByte || !secondPump || !factor1Int || !factor1Hund || !factor2Int || !factor2Hund)
        return unreadable(line, "campi dei contalitri non esadecimali");

    const auto body = line.refuellingAt(b);
    if (!body) return unreadable(line, "campi del rifornimento non esadecimali");
    const auto flags = body->flags;
    const auto pump = body->pump;
    int driver = 0;
    // The driver field is read only when one of the top three flag bits is set; otherwise its
    // content is ignored and the driver stays 0.
    if (flags & 0xE0) {
        const auto d = line.hundredsAt(b + 32);
        if (!d) return unreadable(line, "autista non esadecimale");
        driver = *d;
    }

    // Must run before the factor is chosen. The rule is called even when the second pump is also
    // 1, though the second factor is then used.
    if (pump == 1 && !isShort && rules.pump1FactorRule) factor1Int = rules.pump1FactorRule(*factor1Int);
    // Factors are kept in hundredths: 1 and 5 make 105, and 5250 pulses then give 5000 litres.
    // Zero is refused below because it divides.
    const int factor = pump == *secondPump ? *factor2Int * 100 + *factor2Hund : *factor1Int * 100 + *factor1Hund;
    if (factor == 0) return unreadable(line, "meter factor 0");

    if (rules.readProbeLevel && !isShort && (*kindByte & 0x08)) {
        const auto probe = line.hex16At(51);
        if (!probe) return unreadable(line, "livello della sonda non esadecimale");
        r.probeLevel = *probe;
    }

    auto& rec = r.record;
    rec.pump = pump;
    rec.code = flags;
    rec.vehicle = body->vehicle > 9999 ? 0 : body->vehicle;
    // Keeps the number as read, even where the record's driver is cleared for exceeding 9999.
    r.fullDriver = driver;
    rec.driver = driver > 9999 && rules.clearBigDrivers ? 0 : driver;
    rec.litres = double(body->pulses) * 100.0 / double(factor);

    rec.km = body->km;
    if (!isShort) {
        if (rec.km > 999999) rec.km = 0;
        // Flagged means bit 0 set and bit 4 clear. Flags 0x81 qualify, unless the rules also want
        // bit 7 clear.
        const bool flagged = (flags & 0x11) == 1 && (!rules.flaggedKmNeedsBit7Clear || !(flags & 0x80));
        if (flagged && rules.clearFlaggedKm) rec.km = 0;
    }

    if (cls.kind == OnlineLineKind::StandardUid) r.cardUid = line.chars(115, 8).toUpper();

    if (cls.kind == OnlineLineKind::Extended) {
        if (line.lenientPairAt(kPassMarkerAt) == '<') {
            r.pass = true;
            for (int i = 0; i < kPassTextMax; ++i) {
                const char c = char(line.lenientPairAt(kPassTextAt + 2 * i));
                r.passText.append(c);
                if (c == '>') break;
            }
            // Drops the closing '>', so at most 29 characters remain.
            r.passText.chop(1);
        } else {
            std::array<std::uint8_t, 64> block{};
            for (int i = 0; i < 64; ++i) block[i] = std::uint8_t(line.lenientPairAt(kExtendedBlockAt + 2 * i));
            r.extended = archive::ExtendedFields::fromBlock(block);
            if (flags & 0x01) {
                // Replaces the km set above, even one just cleared. The loop keeps the last six
                // digits: 1234567 becomes 234567.
                std::uint32_t fromOdometer = r.extended.odometer / 1000;
                while (fromOdometer > 999999) fromOdometer -= 1000000;
                rec.km = int(fromOdometer);
            }
        }
    }

    // The controller's own date stays as read, before the month is reduced or the storage time
    // steps in.
    r.ownYear = body->year;
    r.ownMonth = body->month;
    r.ownDay = body->day;
    r.ownHour = body->hour;
    r.ownMinute = body->minute;
    int m = body->month;
    // Month 27 becomes 7.
    if (rules.monthLess20 && !isShort && m > 20) m -= 20;
    const int fullYear = 2000 + body->year;
    // With 2025 as the current year, 2024 is accepted and 2023 is replaced.
    if (QDate(fullYear, m, body->day).isValid() && currentYear - fullYear < 2) {
        rec.year = fullYear;
        rec.month = m;
        rec.day = body->day;
        rec.hour = body->hour;
        rec.minute = body->minute;
    } else {
        // A date the controller got wrong: the service's storage time stands in for it.
        rec.year = 2000 + line.chars(11, 2).toInt();
        // These are decimal digits, unlike the body's hex pairs; text that is no number gives 0,
        // so the result may be no real day.
        rec.month = line.chars(13, 2).toInt();
        rec.day = line.chars(15, 2).toInt();
        rec.hour = line.serverHour().toInt();
        rec.minute = line.serverMinute().toInt();
    }
    return r;
}

}  // namespace online
