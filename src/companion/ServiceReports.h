#pragma once

#include "companion/StartupFiles.h"
#include "messages/MessageTable.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace companion {

// The three service reports as text: each takes the rows of its page (the reply without its first line, as kept
// in the report's scratch file) and uses only the rows of exactly the stated length.
namespace reports {

inline constexpr const char* kCommandFile = "lstcmd.txt";
inline constexpr const char* kInstallationFile = "tempimpianti.txt";
inline constexpr const char* kStockChangeFile = "tempcarichi.txt";

// "Rapporto comandi": the queued commands and what became of each (rows of 111 characters).
QStringList commandReport(const QStringList& rows, const messages::MessageTable& m);

// "Rapporto impianti": the controllers with their pump totalisers plus the starting totals (rows of 72).
QStringList installationReport(const QStringList& rows, const QString& shownCode, const PumpStartTotals& totals,
                               const messages::MessageTable& m);

// "Rapporto dei carichi in cisterna": one tank's deliveries and corrections in a period with their totals (rows
// of 54). `dateFormat` is the PC's short date format; `now` stamps the footer.
struct StockChangePeriod {
    QDate from;
    QDate to;
    QString dateFormat;
};
QStringList stockChangeReport(const QStringList& rows, const QString& tankName, const StockChangePeriod& period,
                              const QDateTime& now, const messages::MessageTable& m);

// The period as the stock-change page takes it: "&dg=1&dm=3&da=2024&ag=31&am=3&aa=2024".
QString periodQuery(const QDate& from, const QDate& to);

}  // namespace reports
}  // namespace companion
