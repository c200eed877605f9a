#pragma once

#include "platform/Result.h"
#include "tanks/TankWindowContext.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>

namespace tanks {

// The installation's tanks as the online service lists them, for the tank window's grid: the tank rows of
// listaCisterneZulevel.asp and the board rows of listaSchedeVOL.asp, each page asked of two hosts, the replies
// joined as they come and kept in cisttmp.csv and voltmp.csv. Rows are fixed-width: a line counts only when it
// is exactly a row long with its line feed. Antenna positions come from the board row, from the cell position
// cache, or from the service's mapscellid.asp lookup (which adds them to the cache).
class OnlineTankList {
public:
    static constexpr const char* kTankFile = "cisttmp.csv";
    static constexpr const char* kBoardFile = "voltmp.csv";
    static constexpr int kTankRowLength = 91;    // with its line feed
    static constexpr int kBoardRowLength = 164;  // with its line feed
    static constexpr int kLineLimit = 198;
    static constexpr int kListTimeoutMs = 5000;
    static constexpr int kLookupTimeoutMs = 10000;

    struct Outcome {
        bool loaded = false;  // false: the tank pages gave nothing, the grid keeps what it shows
        // The headers to write; an empty optional leaves that header as it stands.
        std::array<std::optional<QString>, 6> headers;
        QList<QStringList> rows;
        // TARN TQ55: a tank with a probe reading hides the register button and shows PanelNoCist.
        bool probeReadingHidesStock = false;
    };

    explicit OnlineTankList(TankWindowContext& ctx) : m_ctx(ctx) {}

    Outcome load();

    // The pieces a text file gives when read with the bounded line read of `limit` bytes, line ends kept and
    // never translated.
    static QList<QByteArray> boundedLines(const QByteArray& bytes, int limit);

private:
    QString joinedReply(const QString& pathAndQuery) const;
    QStringList tankRow(const QString& line, bool& probeReading) const;
    void placeBoard(const QString& line, QList<QStringList>& rows);
    std::optional<QString> lookUpCell(const QString& cellId);
    platform::Status keepCopy(const char* name, const QByteArray& bytes) const;

    TankWindowContext& m_ctx;
    QString m_edition;
};

}  // namespace tanks
