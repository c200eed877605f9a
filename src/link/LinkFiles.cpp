#include "link/LinkSettings.h"

#include "platform/TextFile.h"

namespace comlink {
namespace {

QString withoutLineEnd(QString s) {
    while (s.endsWith(QLatin1Char('\n')) || s.endsWith(QLatin1Char('\r'))) s.chop(1);
    return s;
}

}  // namespace

int storedInt(const QString& stored, int fallback) {
    bool ok = false;
    const int v = stored.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

LinkSettings loadLinkFiles(const platform::WorkFolder& folder, LinkSettings s) {
    s.connectionString = QStringLiteral("0");
    if (folder.exists(QStringLiteral("vireo.ser"))) {
        platform::TextReader r(folder.find(QStringLiteral("vireo.ser")));
        const QString line1 = r.readLineLimited(29);
        const QString line2 = withoutLineEnd(r.readLineLimited(8));
        s.linkBaud = line2 == QLatin1String("br19200") ? 17 : 10;
        if (line1.startsWith(QLatin1String("COM"))) s.connectionString = line1.left(4);
        else if (line1.startsWith(QLatin1String("TCP"))) s.connectionString = withoutLineEnd(line1.left(24));
    }
    if (folder.exists(QStringLiteral("server.tcp"))) {
        const auto line = platform::readFirstLineLimited(folder.find(QStringLiteral("server.tcp")), 29);
        if (line.ok() && line.value().startsWith(QLatin1String("TCP")))
            s.connectionString = withoutLineEnd(line.value().left(24));
    }
    s.modemPort = QStringLiteral("0");
    s.modemInitString = QStringLiteral("0");
    if (folder.exists(QStringLiteral("modem.ser"))) {
        const auto line = platform::readFirstLineLimited(folder.find(QStringLiteral("modem.ser")), 99);
        if (line.ok()) {
            const QString l = withoutLineEnd(line.value());
            s.modemPort = l.left(4);
            s.modemInitString = l.mid(4);
        }
    }
    s.modemBaud = 10;
    if (folder.exists(QStringLiteral("modem.bps"))) {
        const auto line = platform::readFirstLineLimited(folder.find(QStringLiteral("modem.bps")), 99);
        if (line.ok()) s.modemBaud = storedInt(line.value(), 10);
    } else {
        s.modemPort = QStringLiteral("0");
        s.modemInitString = QStringLiteral("0");
    }
    return s;
}

}  // namespace comlink
