/*
 * Interprets the text replies of the cloud start queries with three independent, stateless
 * functions: one vets an address, one turns switch-off marks into flags, one cuts out a code.
 * Where a reply does not fit, the two optional results are empty.
 */
#include "online/CloudStartReplies.h"

#include "platform/TextFile.h"

#include <QtCore/QUrl>

namespace online {

std::optional<QString> acceptedCloudBoxAddress(const QString& reply, const OnlineHosts& hosts) {
    const QString address = reply.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
    if (!url.path().startsWith(QLatin1Char('/')) || !address.endsWith(QLatin1Char('/'))) return std::nullopt;
    // The hosts of the list may carry a port ("127.0.0.1:8081"): compare the whole authority.
    QString authority = url.host();
    // port() is -1 when the address names none, so an explicit ":80" is kept and does not match a
    // host listed without it.
    if (url.port() != -1) authority += QLatin1Char(':') + QString::number(url.port());
    for (const QString& host : {hosts.cloudBox, hosts.cloud})
        if (!host.isEmpty() && authority.compare(host, Qt::CaseInsensitive) == 0) return address;
    return std::nullopt;
}

CloudAccountFeatures cloudAccountFeatures(const QString& reply) {
    const bool noFuelMon = reply.contains(QLatin1String("PPU;0"));
    const bool noCloud = reply.contains(QLatin1String("DPU;0"));
    const bool noOnlineCode = reply.contains(QLatin1String("BFM;0"));
    CloudAccountFeatures f;
    f.hideArchiveButtons = noFuelMon && noCloud && noOnlineCode;
    f.fuelMonDownload = !noFuelMon;
    f.cloudDownload = !noCloud;
    f.machineCodeQuery = !noOnlineCode;
    return f;
}

std::optional<QString> cloudMachineCode(const QString& reply) {
    if (!reply.startsWith(QLatin1String("12007"))) return std::nullopt;
    // "BFM," is itself four characters, hence the offset of 4: "BFM,1234" gives "1234", and a
    // shorter rest gives what is there.
    const qsizetype at = reply.indexOf(QLatin1String("BFM,"));
    if (at < 0) return std::nullopt;
    // The code goes into the settings file: a line end of the reply is not part of it.
    return platform::text::firstLine(reply.mid(at + 4, 4)).toString();
}

}  // namespace online
