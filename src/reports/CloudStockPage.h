#pragma once

#include <QtCore/QString>

namespace reports {

// What the cloud stock report page carries: the last tank report's reportOnline.csv and the register movements
// of its tank and period (storicoMovimentiOnline.txt), in a form the user posts to the cloud report page.
struct CloudStockPageInput {
    QString cloudHost;         // online::OnlineHosts::cloud
    QString machineCode;       // `MachineCode`
    QString startStock;        // `TankReportStartStock`
    int dataini = 0, datafin = 0;  // the register's report period, yyyymmdd
    QString language;          // message 655
    QString heading, notice, sending;  // messages 696, 694, 695
    QString onlineCsv;         // reportOnline.csv as it stands
    QString movements;         // storicoMovimentiOnline.txt as it stands
};
// The most reportOnline.csv holds: the rows of one tank report, each a refuelling of about 110 bytes; 16 MiB is some
// 150,000 of them.
inline constexpr qint64 kReportOnlineLargestFile = 16 << 20;

// The page (storicocisterne.html): the query values percent-encoded, the two files escaped inside the hidden
// text area, so no line of theirs can end it or add markup. The style and script libraries load from the cloud
// host too.
QString cloudStockPage(const CloudStockPageInput& in);

}  // namespace reports
