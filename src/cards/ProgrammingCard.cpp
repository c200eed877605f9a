/*
 * Translates what the operator does on the panel into bytes of a card image, and the driver codes
 * back into text. The functions keep no state between calls: the edited image passed in carries
 * everything, and nothing here writes to a card. Driver codes are two bytes each from byte 272 on;
 * they are stored as typed, numbered or drawn, and both the grid text and the printout read them
 * back through driverCode. Calibration is the one step that also needs the image as read, because
 * its result must start from the factor the card really holds.
 */
#include "cards/ProgrammingCard.h"

#include "archive/ReportNumbers.h"
#include "cards/CardBytes.h"
#include "messages/MessageTable.h"

#include <vector>

namespace cards::prog {

namespace {

using bytes::withBit;

constexpr int kTotaliser = 512;
constexpr int kReversal = 518;
constexpr int kDelivery = 523;
constexpr int kDriverCodes = 272;
constexpr int kDisabledCards = 480;

int flagByte(Correction which) {
    switch (which) {
    case Correction::Totaliser: return kTotaliser;
    case Correction::StockReversal: return kReversal;
    case Correction::TankDelivery: return kDelivery;
    }
    // Reached only by a value outside the three enumerators, since the switch returns for each of
    // them.
    return kTotaliser;
}

// Characters `from` (counted from 1) on, two of them, as a number; 0 when they are not one.
int pairAt(const QString& text, int from) {
    // A text too short for the position gives an empty piece, which fails to convert and counts 0,
    // so a half-typed amount still stores.
    bool ok = false;
    const int v = text.mid(from - 1, 2).trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 255 ? v : 0;
}

// A whole part of four characters and hundredths at characters 6 and 7 ("0000.00"), in hundredths.
qint64 hundredthsOf(const QString& text) {
    // Works by fixed position: "0123.45" gives 123 x 100 + 45 = 12345. Character 5 is skipped
    // unread, so the separator may be a point or a comma.
    bool ok = false;
    const int whole = text.left(4).trimmed().toInt(&ok);
    const qint64 w = ok ? whole : 0;
    ok = false;
    const int hundredths = text.mid(5, 2).trimmed().toInt(&ok);
    return w * 100 + (ok ? hundredths : 0);
}

// Here `from` counts from 0, unlike in pairAt. "A7" gives 167; a pair that is not hexadecimal
// gives 0.
int hexPair(const QString& code, int from) {
    bool ok = false;
    const int v = code.mid(from, 2).toInt(&ok, 16);
    return ok ? v : 0;
}

}  // namespace

void correctionClicked(CardImage& edit, Correction which, bool ticked) {
    // Ticking one of the two stock corrections unticks the other first.
    if (ticked && which == Correction::StockReversal) edit[kDelivery] = 0;
    if (ticked && which == Correction::TankDelivery) edit[kReversal] = 0;
    // The flag byte is written whole, so other bits a read card held there are lost. The amount
    // bytes are not touched, neither here nor when the opposite box is cleared above.
    edit[flagByte(which)] = ticked ? 1 : 0;
}

bool correctionTicked(const CardImage& edit, Correction which) { return edit[flagByte(which)] & 1; }

void correctionAmountTyped(CardImage& edit, Correction which, const QString& text) {
    // Ticking goes first and through the click handler, so typing a reversal amount also clears
    // the delivery flag, and the other way round.
    correctionClicked(edit, which, true);
    switch (which) {
    case Correction::Totaliser:
        // "12345678.90" stores 12, 34, 56 and 78 in 513 to 516, skips the separator at character 9
        // and stores 90 in 517. The pairs are plain binary numbers, not BCD as in the clock.
        for (int k = 0; k < 4; ++k) edit[513 + k] = static_cast<std::uint8_t>(pairAt(text, 1 + 2 * k));
        edit[517] = static_cast<std::uint8_t>(pairAt(text, 10));
        break;
    case Correction::StockReversal:
        // Same layout with one pair less: "001234.50" stores 0, 12, 34, then 50 from characters 8
        // and 9.
        for (int k = 0; k < 3; ++k) edit[519 + k] = static_cast<std::uint8_t>(pairAt(text, 1 + 2 * k));
        edit[522] = static_cast<std::uint8_t>(pairAt(text, 8));
        break;
    case Correction::TankDelivery:
        // Whole units only: characters after the sixth are ignored.
        for (int k = 0; k < 3; ++k) edit[524 + k] = static_cast<std::uint8_t>(pairAt(text, 1 + 2 * k));
        break;
    }
}

void nozzleContactClicked(CardImage& edit, bool ticked) { edit[263] = ticked ? 1 : 0; }

void selfCalibrationClicked(CardImage& edit, bool ticked) { edit[527] = ticked ? 1 : 0; }

void clockClicked(CardImage& edit, bool ticked, const QDateTime& when) {
    edit[498] = ticked ? 1 : 0;
    if (!ticked) return;
    const QDate d = when.date();
    const QTime t = when.time();
    edit[499] = 0x40;
    edit[500] = bytes::toBcd(t.minute());
    edit[501] = bytes::toBcd(t.hour());
    edit[502] = 0;
    edit[503] = bytes::toBcd(d.day());
    edit[504] = bytes::toBcd(d.month());
    // Both branches store the last two digits of the year: 2024 gives 24, 2000 gives 0 and 1999
    // gives 99.
    edit[505] = d.year() > 2000 ? bytes::toBcd((d.year() - 2000) % 100) : static_cast<std::uint8_t>(bytes::toBcd(d.year() % 100));
}

bool reservedFieldsOpen(const CardImage& edit, const QString& typed, const QString& serviceCode) {
    const bool factoryCard = edit[32] == 99 && edit[33] == 99;
    // An empty service code matches nothing, so leaving the field blank does not open the
    // settings. Only the typed text is trimmed.
    return factoryCard || (!serviceCode.isEmpty() && typed.trimmed() == serviceCode);
}

std::array<bool, 101> disabledCardTicked(CardImage& edit, std::array<bool, 101> ticks, int item,
                                         const std::function<bool(int, int)>& confirm) {
    if (item == 0) {
        // Items 0 and 100 act as buttons: their own tick is dropped at once, and if the user
        // declines, the card bytes stay unchanged.
        ticks[0] = false;
        if (!confirm(126, 127)) return ticks;
        // Card i is bit i % 8 of byte 480 + i / 8. Bit 0 of the first byte would be card 0, which
        // does not exist, hence 0xFE. Filling up to byte 495 also sets the bits of 100 to 127,
        // which the list does not show.
        edit[kDisabledCards] = 0xFE;
        for (int b = 481; b <= 495; ++b) edit[b] = 0xFF;
        for (int i = 1; i <= 99; ++i) ticks[static_cast<std::size_t>(i)] = true;
        return ticks;
    }
    ticks[0] = false;
    if (item == 100) {
        ticks[100] = false;
        if (!confirm(128, 129)) return ticks;
        for (int b = 480; b <= 495; ++b) edit[b] = 0;
        for (int i = 1; i <= 99; ++i) ticks[static_cast<std::size_t>(i)] = false;
        return ticks;
    }
    ticks[100] = false;
    // All 99 bits are rewritten from the ticks, not just the changed item. Card 42 is bit 2 of
    // byte 485. The bits of 100 to 127 keep what they held.
    for (int i = 1; i <= 99; ++i) {
        std::uint8_t& b = edit[kDisabledCards + i / 8];
        b = withBit(b, i % 8, ticks[static_cast<std::size_t>(i)]);
    }
    return ticks;
}

Calibration calibrate(const CardImage& read, CardImage& edit, const QString& shownText, const QString& dispensedText,
                      const QString& editionName) {
    // Every step on whole numbers: the factor in tenths, the litres in hundredths, the new factor cut to its
    // tenth from the exact quotient, so that 255.9 x 1024.01 / 1023.61 (255.99999...) stays 255.9 and exactly 256
    // is told apart from just below it.
    const qint64 shown = hundredthsOf(shownText);
    const qint64 real = hundredthsOf(dispensedText);
    // Byte 259 holds the whole part and 260 the tenth: 255 and 9 make 2559. Reading from `read`
    // and storing into `edit` means that repeating the calculation does not compound the
    // correction.
    const qint64 kTenths = qint64(read[259]) * 10 + read[260];
    // A quantity or factor of zero gives no factor at all, and byte 259 cannot hold 256 or more. A factor of 0 on
    // the card would count no litres: nothing dispensed, or a factor that cuts to 0.0, is refused and the card
    // keeps its own.
    if (shown <= 0) return {false, QStringLiteral("I litri visualizzati non possono essere zero: nessun calcolo.")};
    if (real <= 0) return {false, QStringLiteral("I litri erogati non possono essere zero: nessun calcolo.")};
    // The divisions below depend on these checks: `shown` divides the new factor, and the card's
    // own factor divides the litres in the message.
    if (kTenths <= 0) return {false, QStringLiteral("Il numero di impulsi della carta e' zero: nessun calcolo.")};
    // Knew = K x real / shown; in tenths, K (tenths) x real / shown.
    const platform::number::Quotient newTenths{platform::number::Wide(kTenths) * real, shown};
    const QString computed = archive::numbers::general({newTenths.numerator, newTenths.denominator * 10}, u".");
    // Tested on the exact quotient before cutting; it also guarantees that cut / 10 fits in a
    // byte.
    if (platform::number::compare(newTenths, 2560) >= 0)
        return {false, QStringLiteral("Il numero di impulsi calcolato (%1) supera 255: non puo' essere scritto sulla carta.")
                           .arg(computed)};
    // With factor 2559, 102401 dispensed and 102361 shown, the numerator 262044159 is one short of
    // 2560 x 102361, so the cut gives 2559, stored as 255 and 9.
    const qint64 cut = *platform::number::truncatedQuotient(newTenths.numerator, newTenths.denominator, 0);
    if (cut < 1)
        return {false, QStringLiteral("Il numero di impulsi calcolato (%1) e' inferiore a 0,1: non puo' essere scritto sulla carta.")
                           .arg(computed)};
    edit[259] = static_cast<std::uint8_t>(cut / 10);
    edit[260] = static_cast<std::uint8_t>(cut % 10);
    QString message = QStringLiteral("Il numero di impulsi e' stato calcolato e preparato alla scrittura sulla carta");
    // A remainder means the cut lost something. In the example above the factor stays 2559, so the
    // message announces the same 1023.61 litres as before.
    if (newTenths.numerator % newTenths.denominator != 0) {
        // The litres the controller will show for the same delivery with the cut factor: cut x shown / K.
        const QString litres = archive::numbers::general({platform::number::Wide(cut) * shown, platform::number::Wide(kTenths) * 100}, u".");
        message += QStringLiteral("\nIl numero di impulsi calcolato e' stato arrotondato al primo decimale.\n"
                                  "I litri visualizzati da ") +
                   editionName + QStringLiteral(" saranno:") + litres;
    }
    // True means that the edited image holds the new factor; the card itself has not been written
    // yet.
    return {true, message};
}

QString driverCode(const CardImage& edit, int driver) {
    // Drivers count from 1 and are not checked: driver 1 is at 272 and 273, driver 99 at 468 and
    // 469.
    const int at = kDriverCodes + 2 * (driver - 1);
    return QStringLiteral("%1%2").arg(edit[at], 2, 16, QLatin1Char('0')).arg(edit[at + 1], 2, 16, QLatin1Char('0')).toUpper();
}

QStringList storeDriverCodes(CardImage& edit, QStringList codes, const messages::MessageTable& table) {
    QStringList shown;
    while (codes.size() < 99) codes << QString();
    // Missing or empty rows become "0000", the code of a driver not enabled. Padding must precede
    // the comparison, so that "12" and "0012" count as the same code.
    for (QString& c : codes) {
        c = c.trimmed();
        if (c.size() < 4) c = QString(4 - c.size(), QLatin1Char('0')) + c;
    }
    const QString off = QStringLiteral("0000");
    // The lowest driver keeps a repeated code. If drivers 3, 7 and 9 all have "1234", 7 and 9
    // become "0000" and two messages result; the cleared rows are then skipped by the test against
    // "0000".
    for (int i = 0; i < 98; ++i)
        for (int j = i + 1; j < 99; ++j)
            if (codes[j] == codes[i] && codes[i] != off) {
                shown << table.text(107) + codes[j] + table.text(108);
                codes[j] = off;
            }
    for (int n = 1; n <= 99; ++n) {
        const int at = kDriverCodes + 2 * (n - 1);
        // "12B4" is stored as 0x12 and 0xB4. Characters after the fourth and rows after the 99th
        // are not stored.
        edit[at] = static_cast<std::uint8_t>(hexPair(codes[n - 1], 0));
        edit[at + 1] = static_cast<std::uint8_t>(hexPair(codes[n - 1], 2));
    }
    return shown;
}

void factoryCodes(CardImage& edit) {
    for (int n = 1; n <= 99; ++n) {
        edit[kDriverCodes + 2 * (n - 1)] = 0;
        // BCD makes the hexadecimal digits read as the decimal number: driver 42 gets 0x42, which
        // driverCode shows as "0042".
        edit[kDriverCodes + 2 * (n - 1) + 1] = bytes::toBcd(n);
    }
}

void tagCodes(CardImage& edit) {
    for (int n = 1; n <= 99; ++n) {
        // The leading A is what the short form of codePrintout looks for to put text 112 in its
        // place.
        edit[kDriverCodes + 2 * (n - 1)] = 0xA0;
        edit[kDriverCodes + 2 * (n - 1) + 1] = bytes::toBcd(n);
    }
}

void randomCodes(CardImage& edit, int count, const std::function<int(int)>& draw) {
    const int highest = edit[32] >= 80 ? 0xD : 9;
    // Both hexadecimal digits must be within the limit: 0x9A is refused when only decimal digits
    // are allowed.
    const auto allowed = [highest](int v) { return (v >> 4) <= highest && (v & 0x0F) <= highest; };
    const auto drawAllowed = [&](int below) {
        // `draw` must sooner or later give an allowed value, or this never ends.
        int v = draw(below);
        while (!allowed(v)) v = draw(below);
        return v;
    };
    // Each code opens the pump to one driver alone, and "0000" is the code of a driver not enabled: a code drawn
    // that is taken already is drawn again.
    std::vector<bool> taken(0x10000, false);
    taken[0] = true;
    for (int n = 1; n <= 99; ++n) {
        const bool kept = n <= count;
        int code = 0;
        // The high byte is at most 156 (0x9C), so a drawn code never starts with a letter. Even
        // with decimal digits there are 9999 usable codes for 99 drivers, so a free one remains.
        do code = drawAllowed(157) << 8 | drawAllowed(255);
        while (kept && taken[static_cast<std::size_t>(code)]);
        // Drivers past `count` still use up a draw, whose result is dropped here.
        if (!kept) code = 0;
        taken[static_cast<std::size_t>(code)] = true;
        edit[kDriverCodes + 2 * (n - 1)] = static_cast<std::uint8_t>(code >> 8);
        edit[kDriverCodes + 2 * (n - 1) + 1] = static_cast<std::uint8_t>(code & 0xFF);
    }
}

std::optional<QChar> codeKey(QChar typed) {
    const QChar upper = typed.toUpper();
    // Compared by character code, so digits and control characters such as backspace pass, and "b"
    // comes back as "B".
    if (upper > QLatin1Char('D')) return std::nullopt;
    return upper;
}

// Only tells; the caller does the replacing. It expects upper case as codeKey gives it, since "a"
// sorts after "A" and would be refused.
bool firstCharacterRefused(const QString& code) { return !code.isEmpty() && code.at(0) > QLatin1Char('A'); }

QStringList codePrintout(const CardImage& edit, bool extended, const QString& reportTitleLine,
                         const messages::MessageTable& table) {
    QStringList lines{QString(), reportTitleLine, QString(), table.text(114), QString(), table.text(113)};
    const QString off = QStringLiteral("0000");
    const auto blanks = [](int n) { return QString(n, QLatin1Char(' ')); };
    const auto nn = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    for (int n = 1; n <= 99; ++n) {
        const QString c = driverCode(edit, n);
        // Extended, "1234" prints as "12034"; in the short form "A042" prints as text 112 followed
        // by "042".
        QString shown;
        if (c == off) shown = table.text(111);
        else if (extended) shown = c.left(2) + QLatin1Char('0') + c.mid(2);
        else if (c.at(0) == QLatin1Char('A')) shown = table.text(112) + c.mid(1);
        else shown = c;
        lines << blanks(8) + nn(n) + blanks(7) + shown;
    }
    // The extended form lists every driver a second time under 100 + n, with the halves swapped
    // around a 1: driver 5 with "1234" appears as 105 with "34112".
    if (extended)
        for (int n = 1; n <= 99; ++n) {
            const QString c = driverCode(edit, n);
            if (c == off) lines << blanks(8) + QLatin1Char('1') + nn(n) + blanks(6) + table.text(111);
            else lines << blanks(7) + QLatin1Char('1') + nn(n) + blanks(7) + c.mid(2) + QLatin1Char('1') + c.left(2);
        }
    return lines;
}

}  // namespace cards::prog
