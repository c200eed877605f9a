#pragma once

#include "tanks/TankWindowContext.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tanks {

// The cloud-box editions' probe readings (command 13000) and logical stocks (command 12005): written to
// sonde.txt, sondeStorico.txt and the two reply files, listed for the tank window's memo, and the logical
// stocks taken into the stock table in memory (giacenze.txt is written by the next stock change).
class CloudLevels {
public:
    static constexpr const char* kProbeReplyFile = "temp.txt";
    static constexpr const char* kProbeFile = "sonde.txt";
    static constexpr const char* kProbeHistoryFile = "sondeStorico.txt";
    static constexpr const char* kStockReplyFile = "giaczubox.txt";

    struct Outcome {
        QStringList probeMemo;  // the memo after the probe readings (empty when the 13000 step failed)
        QStringList stockMemo;  // the lines the logical stocks add
        bool probesShown = false;  // the probe part is done: the stock fields are covered
        bool stocksTaken = false;  // at least one 12005 row came: the cover goes again
    };

    explicit CloudLevels(TankWindowContext& ctx) : m_ctx(ctx) {}

    // Both requests in turn, with their boxes (467, 468, 470) for a reply that is not the command's own.
    Outcome refresh();

    // The memo's two lines and the file line of one 13000 row; nothing for a row of fewer than ten fields.
    struct ProbeRow {
        QString title;
        QString values;
        QString fileLine;  // without the time of the refresh and the line end
    };
    static std::optional<ProbeRow> probeRow(const QString& row);

private:
    bool replyIs(const QString& reply, const char* code);

    TankWindowContext& m_ctx;
};

}  // namespace tanks
