#pragma once

#include "companion/CompanionSession.h"
#include "messages/MessageTable.h"
#include "shell/ExcludedPumps.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace companion {

// The installation's tanks as the service keeps them: the tank list with the names the operator gave them
// (cisterne.txt), and the stock changes sent for one tank.
namespace tanklist {

inline constexpr const char* kScratchFile = "tempcist.txt";
inline constexpr const char* kNamesFile = "cisterne.txt";

// Fields of a tank row by their columns.
QString pump(const QString& row);          // 8-9
QString id(const QString& row);            // 11-14
QString idAndSeparator(const QString& row);  // 11-15
QString stock(const QString& row);         // 17-21
QString updated(const QString& row);       // 23-38
QString probeValue(const QString& row);    // 40-43
QString probeStock(const QString& row);    // 45-50
QString probeStockShown(const QString& row);  // 46-50

// The name of a tank in the names list: the first line that begins with its identifier, from column 6, at most
// 34 characters. A tank's identifier found further in another tank's line does not name it.
std::optional<QString> nameOf(const QStringList& namesFile, const QString& id);

struct Listing {
    QStringList rows;      // the listed tanks, discarded pumps left out
    QStringList names;     // their names, in the same order
    QStringList namesFile; // the names list with a line added for every tank that had none
    QStringList memo;      // the output area's blocks
};
// Merges the rows of a tank list reply (its first line dropped) with the names list.
Listing merge(const QStringList& rows, const QStringList& namesFile, const shell::ExcludedPumps& excluded,
              const messages::MessageTable& m);

}  // namespace tanklist

// One stock change a minute for the same tank (AggiornaGiacenza): the service applies a delivery ("APPORTO") or a
// correction ("STORNO"); each confirmed change is logged and handed over to the main program's tank register.
class StockChange {
public:
    struct Outcome {
        bool ok = false;
        bool sent = false;
        QString memo;
        std::optional<QString> calculatedStock;  // columns 16-20 of a confirmed reply
    };

    StockChange(const shell::Services& services, const messages::MessageTable& messages, CompanionSession& session)
        : m_services(services), m_messages(messages), m_session(session) {}

    // `code` and `pump` as the window shows them; `litres` whole litres as typed.
    Outcome send(const QString& code, const QString& pump, const QString& command, const QString& litres,
                 int timeoutMs);

private:
    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    CompanionSession& m_session;
    QString m_lastTarget;
    int m_lastMinute = 2500;  // no clock minute has it
};

}  // namespace companion
