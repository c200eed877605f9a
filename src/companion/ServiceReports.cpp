/*
 * Turns the rows of three service pages into lists of text lines and builds the date part of one
 * page's query. Each report starts with its heading lines, walks the rows once, skips those of
 * another length and cuts the fields out by fixed columns. Captions come from the message table by
 * number. The functions share only the small column helpers and keep no state between calls, so
 * their order does not matter.
 */
#include "companion/ServiceReports.h"

#include <QtCore/QLocale>

namespace companion::reports {

namespace {

// Row lengths are compared for equality, not as minimums: a row one character too long is skipped
// like a short one, because its columns could have shifted.
constexpr int kCommandRow = 111;
constexpr int kInstallationRow = 72;
constexpr int kStockChangeRow = 54;

// Columns are counted from 1, as the pages describe them.
QString cols(const QString& row, int first, int last) { return row.mid(first - 1, last - first + 1); }
// A column outside the row gives a null character, which differs from every letter and sign tested
// below, so such a test simply fails.
QChar col(const QString& row, int at) { return at >= 1 && at <= row.size() ? row[at - 1] : QChar(); }
qint64 number(const QString& text) {
    // Blanks around the digits are dropped. Empty or non-numeric text counts as 0, so a damaged
    // field adds nothing to a total while its row is still listed.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

QStringList commandReport(const QStringList& rows, const messages::MessageTable& m) {
    QStringList out = {QStringLiteral("-------  ") + m.text(33) + QStringLiteral(" --------"),
                       QStringLiteral("   ") + m.text(34)};
    bool listed = false;
    for (const QString& row : rows) {
        if (row.size() != kCommandRow || col(row, 31) != QLatin1Char('/')) continue;
        const QString code = cols(row, 32, 33);
        const QString argument = cols(row, 34, 37);
        QString label;
        bool cardCommand = false;
        // D is recognised by its single letter, whatever column 33 holds. The other commands need
        // both letters, and case matters: "AD" and "Ad" lead to different captions.
        if (col(row, 32) == QLatin1Char('D')) {
            label = m.text(35);
        } else if (code == QLatin1String("AD") || code == QLatin1String("AR") || code == QLatin1String("Ad") ||
                   code == QLatin1String("Ar")) {
            const int n = code == QLatin1String("AD") ? 36 : code == QLatin1String("AR") ? 37
                                                       : code == QLatin1String("Ad") ? 62 : 63;
            label = m.text(n) + argument;
            cardCommand = true;
        } else if (code == QLatin1String("AK")) {
            // The argument is four characters wide, so the trailing blanks belong to the
            // comparison. "3" followed by anything else falls through to the general caption,
            // which shows the argument itself.
            if (argument == QLatin1String("3   ")) label = m.text(68);
            else if (argument == QLatin1String("0   ")) label = m.text(69);
            else if (argument == QLatin1String("1   ")) label = m.text(70);
            else if (argument == QLatin1String("2   ")) label = m.text(71);
            else label = m.text(38) + argument;
        } else {
            continue;
        }
        // Set only once a command is recognised: a page holding nothing but unknown commands still
        // ends with message 43.
        listed = true;
        const QString line = label + QLatin1Char(' ') + cols(row, 28, 29) + QLatin1Char(' ') + cols(row, 6, 21);
        // Without a "1" in column 69 the command gets one line ending in message 39, and the
        // outcome columns are not looked at.
        if (col(row, 69) != QLatin1Char('1')) {
            out << line + m.text(39);
            continue;
        }
        out << line;
        QString outcome;
        if (col(row, 73) != QLatin1Char('K')) {
            outcome = m.text(41);
        } else if (cardCommand) {
            // The controller's echo repeats the command letter and the card and ends with "*".
            int c = 33;
            while (c < 38 && col(row, c) == col(row, c + 41)) ++c;
            // The loop stops at the first difference. Command "D0123" with echo "D0123*" stops at
            // c = 38, and column 79 holds the "*". Echo "D0124*" stops at c = 37 on "4", an error.
            // "D12*" also passes for "D12" padded with blanks.
            outcome = col(row, c + 41) == QLatin1Char('*') ? m.text(40) : QStringLiteral("  ERROR !!");
        } else {
            outcome = m.text(40);
        }
        out << QString(6, QLatin1Char(' ')) + m.text(42) + cols(row, 52, 67) + outcome;
    }
    if (!listed) out << m.text(43);
    return out;
}

QStringList installationReport(const QStringList& rows, const QString& shownCode, const PumpStartTotals& totals,
                               const messages::MessageTable& m) {
    QStringList out = {QStringLiteral("----  ") + m.text(45) + QStringLiteral(" ----"), m.text(46) + shownCode,
                       m.text(47)};
    for (const QString& row : rows) {
        if (row.size() != kInstallationRow) continue;
        const QString pump = cols(row, 30, 31);
        // A pump reading "05" with 1200 in the row and a starting total of 1234 prints 2434. A
        // pump number that is unreadable or outside 1-99 adds 0.
        const qint64 total = number(cols(row, 63, 72)) + totals.at(static_cast<int>(number(pump)));
        out << cols(row, 13, 28) + QString(9, QLatin1Char(' ')) + pump + QString(7, QLatin1Char(' ')) +
                   QString::number(total);
    }
    return out;
}

QStringList stockChangeReport(const QStringList& rows, const QString& tankName, const StockChangePeriod& period,
                              const QDateTime& now, const messages::MessageTable& m) {
    QStringList out = {QStringLiteral("----  ") + m.text(50) + QStringLiteral(" ----"), QStringLiteral(" "),
                       QStringLiteral("----  ") + m.text(64) + period.from.toString(period.dateFormat) +
                           QStringLiteral(" --- ") + period.to.toString(period.dateFormat),
                       QStringLiteral(" "), m.text(51) + tankName, m.text(52)};
    qint64 loaded = 0;
    qint64 corrected = 0;
    bool listed = false;
    for (const QString& row : rows) {
        if (row.size() != kStockChangeRow) continue;
        const QString operation = cols(row, 25, 27);
        const bool delivery = operation == QLatin1String("CAR");
        if (!delivery && operation != QLatin1String("SET")) continue;
        listed = true;
        out << cols(row, 8, 23) + QLatin1Char(' ') + m.text(delivery ? 53 : 54) + cols(row, 31, 36) +
                   QStringLiteral("   ") + cols(row, 40, 45) + QStringLiteral("   ") + cols(row, 49, 54);
        const qint64 quantity = number(cols(row, 31, 36));
        if (delivery) {
            loaded += quantity;
        } else {
            QString previous = cols(row, 40, 45);
            // Text such as "00-120" would not convert and would count as 0. Cutting from the minus
            // sign leaves "-120".
            if (const qsizetype minus = previous.indexOf(QLatin1Char('-')); minus >= 0) previous = previous.mid(minus);
            // A SET row counts by its difference from the value in columns 40-45: 500 after 620
            // adds -120 to the corrections, not 500.
            corrected += quantity - number(previous);
        }
    }
    out << QStringLiteral(" ") << QStringLiteral("--- ") + m.text(65) + QString::number(loaded)
        << QStringLiteral("--- ") + m.text(66) + QString::number(corrected) << QStringLiteral(" ")
        << m.text(56) + QLocale::system().toString(now, QLocale::ShortFormat);
    // The totals are written even when no row matched, as zeros, and message 55 then follows the
    // footer.
    if (!listed) out << m.text(55);
    return out;
}

// Days and months go out without leading zeros. The text begins with "&", so it has to follow a
// parameter already in the query.
QString periodQuery(const QDate& from, const QDate& to) {
    return QStringLiteral("&dg=%1&dm=%2&da=%3&ag=%4&am=%5&aa=%6")
        .arg(from.day())
        .arg(from.month())
        .arg(from.year())
        .arg(to.day())
        .arg(to.month())
        .arg(to.year());
}

}  // namespace companion::reports
