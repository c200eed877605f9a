#include "tanks/TableSmsText.h"

namespace tanks {

QString tableSmsText(const GaugeTable& table) {
    int n = 1;
    while (n + 1 < table.size() && table.at(n + 1) != table.endMarker() && table.at(n) < table.at(n + 1)) ++n;
    QString text = QStringLiteral("VOLBUSHS <ZUS0S:") + QString::number(n) + QLatin1Char(',') + QString::number(table.at(n));
    for (int k = (n - 1) / 10 * 10; k > 0; k -= 10) text += QLatin1Char(',') + QString::number(table.at(k));
    return text + QLatin1Char(',') + QString::number(table.at(1)) + QLatin1Char('>');
}

}  // namespace tanks
