/*
 * Splits a stored connection text into link parts by its prefix and fixed character positions. The
 * prefix tests are case-sensitive: "com3" matches none of them and stays Kind::None.
 */
#include "link/ConnectionString.h"

#include <QtCore/QStringList>

namespace comlink {

QString stripAddressZeros(const QString& paddedAddress) {
    QStringList groups = paddedAddress.split(QLatin1Char('.'));
    for (QString& g : groups) {
        qsizetype i = 0;
        while (i < g.size() && g[i] == QLatin1Char('0')) ++i;
        // "010" keeps "10"; "000" and an empty group both run to their end and become "0".
        g = i == g.size() ? QStringLiteral("0") : g.mid(i);
    }
    return groups.join(QLatin1Char('.'));
}

LinkAddress parseConnectionString(const QString& text) {
    LinkAddress a;
    if (text == QLatin1String("0")) {
        a.kind = LinkAddress::Kind::NotConfigured;
    } else if (text.left(3) == QLatin1String("COM") || text.startsWith(QLatin1Char('/'))) {
        a.kind = LinkAddress::Kind::Serial;
        a.device = text;
    } else if (text.left(3) == QLatin1String("TCP")) {
        a.kind = LinkAddress::Kind::Tcp;
        if (text.mid(4, 6) == QLatin1String("ZULAN-")) {
            a.host = text.mid(4, 8);
            a.portText = QStringLiteral("1001");
        } else {
            a.host = stripAddressZeros(text.mid(4, 15));
            a.portText = text.mid(20, 4);
        }
        bool ok = false;
        const uint port = a.portText.toUInt(&ok);
        // A port that is not a number cannot be connected to; the connection attempt reports it.
        a.port = ok && port <= 0xFFFF ? static_cast<quint16>(port) : 0;
    }
    return a;
}

}  // namespace comlink
