#include "tanks/TableSmsText.h"

namespace tanks {

QString tableSmsText(const GaugeTable& table) {
    // n is the table's top: its last centimetre above the one below it. Centimetres that do not rise before it (a
    // first few under one litre each) are part of the table, not its end.
    int n = 1;
    for (int k = 2; k < table.size() && table.at(k) != table.endMarker(); ++k)
        if (table.at(k) > table.at(k - 1)) n = k;
    QString text = QStringLiteral("VOLBUSHS <ZUS0S:") + QString::number(n) + QLatin1Char(',') + QString::number(table.at(n));
    for (int k = (n - 1) / 10 * 10; k > 0; k -= 10) text += QLatin1Char(',') + QString::number(table.at(k));
    return text + QLatin1Char(',') + QString::number(table.at(1)) + QLatin1Char('>');
}

}  // namespace tanks
