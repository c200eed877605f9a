#pragma once

#include "FakeOnlineService.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

namespace peers {

// The online service's tank list pages, as the service describes them (all signed GETs):
//
//   <host>/vol/listaCisterneZulevel.asp?device=CLI&codiceMacchina=<code>&nPompa=00&zulevel=1
//       tank rows of 90 characters and a line feed: 3-6 machine code, 8-9 pump, 11-14 the service's tank
//       number, 16-45 description, 46-51 computed stock, 53-68 "dd-mm-yyyy hh:mm", 70-74 second stock,
//       75-77 and 78 probe level (cm and tenths), 80-81 and 82 temperature, 86-90 probe litres
//   <host>/vol/listaSchedeVOL.asp?device=CLI&codiceMacchina=<code>
//       board rows of 163 characters and a line feed: 9-12 machine code, 14-15 pump, 118-137 radio cell
//       ("mcc-mn-LAC_-CELL", blank when none), 139-148 latitude, 150-159 longitude
//   <main host>/vol/mapscellid.asp?mcc=<n>&mnc=<n>&lac=<n>&cellid=<n>&radio=GSM&format=json
//       JSON text with "lat": and "lon":, numbers in decimal without leading zeros
//
// Each host answers its own replies (the host as FakeOnlineService::host()/addHost() name it); a host without
// one answers an empty page.
class TankListPages {
public:
    static inline const QString kTankPath = QStringLiteral("/vol/listaCisterneZulevel.asp");
    static inline const QString kBoardPath = QStringLiteral("/vol/listaSchedeVOL.asp");
    static inline const QString kLookupPath = QStringLiteral("/vol/mapscellid.asp");

    struct Tank {
        QByteArray code = "1234";
        QByteArray pump = "01";
        QByteArray description = "Gasolio piazzale";
        QByteArray stock = "001500";
        QByteArray updated = "12-12-2026 08:00";
        QByteArray second = "00000";
        QByteArray level = "000";
        QByteArray levelTenth = "0";
        QByteArray temperature = "00";
        QByteArray temperatureTenth = "0";
        QByteArray litres = "00000";
    };
    struct Board {
        QByteArray code = "1234";
        QByteArray pump = "01";
        QByteArray cell{};  // blank when empty
        QByteArray latitude{};
        QByteArray longitude{};
    };
    static QByteArray tankRow(const Tank& t);
    static QByteArray boardRow(const Board& b);

    void setTankReply(const QString& host, const QByteArray& body) { m_tanks.insert(host, body); }
    void setBoardReply(const QString& host, const QByteArray& body) { m_boards.insert(host, body); }
    // The position the lookup gives for a cell, keyed by the four numbers as the query carries them.
    void setCellPosition(const QString& mcc, const QString& mnc, const QString& lac, const QString& cell,
                         const QByteArray& latitude, const QByteArray& longitude);
    int lookups() const { return m_lookups; }
    // How the tank page of `host` ends its answers from now on: see FakeOnlineService::answerEnding.
    void setTankEnding(const QString& host, FakeOnlineService::Ending ending, qsizetype keep) {
        m_tankEndings.insert(host, {ending, keep});
    }
    // How the lookup's answers end from now on: see FakeOnlineService::answerEnding.
    void setLookupEnding(FakeOnlineService::Ending ending, qsizetype keep) {
        m_lookupEnding = ending;
        m_lookupKept = keep;
    }

    void install(FakeOnlineService& service);

private:
    QHash<QString, QByteArray> m_tanks;
    QHash<QString, QPair<FakeOnlineService::Ending, qsizetype>> m_tankEndings;
    QHash<QString, QByteArray> m_boards;
    QHash<QString, QByteArray> m_cells;
    int m_lookups = 0;
    FakeOnlineService::Ending m_lookupEnding = FakeOnlineService::Ending::Whole;
    qsizetype m_lookupKept = 0;
};

}  // namespace peers
