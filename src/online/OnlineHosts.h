#pragma once

#include <QtCore/QString>

namespace platform {
class IniFile;
}

namespace online {

// Every host the program talks to, spelt in this one place. Host names carry no scheme and no path.
// The built-in names are placeholders under the reserved ".example" domain: an installation names its real
// hosts in section [Hosts] of the settings file, and tests point them at loopback servers.
struct OnlineHosts {
    // The online service: login, log and message pages, registries, refuelling export, SIM data, maps.
    QString onlineService = QStringLiteral("www.vireoonline.example");
    // The online service hosts of the second and third controller models.
    QString onlineServiceModel2 = QStringLiteral("model2.vireoonline.example");
    QString onlineServiceModel3 = QStringLiteral("model3.vireoonline.example");
    // The online service of the second product line.
    QString teskService = QStringLiteral("www.teskonline.example");
    // The maker's web host: service notice, host discovery, set-up programs, documents.
    QString makerWeb = QStringLiteral("www.vireo.example");
    // The User-Agent of the online client's requests: the maker's web host as the program was built. Fixed: the
    // settings file does not change it.
    QString agent = QStringLiteral("www.vireo.example");
    // The product page of the pass devices, offered by the averages report when it finds no pass data.
    QString virPass = QStringLiteral("www.virpass.example");
    // The cloud host: card registration, QR passes, stock report pages.
    QString cloud = QStringLiteral("cloud.zubox.example");
    // The cloud box service, whose base address is this host followed by "/servlet/".
    QString cloudBox = QStringLiteral("box.zubox.example");
    // The public reverse-geocoding service (Nominatim's form), asked over HTTPS unless the key names a scheme.
    QString geocoding = QStringLiteral("nominatim.openstreetmap.org");
    // A public web site that tells a missing internet connection from a cloud service that does not answer.
    QString connectionCheck = QStringLiteral("www.google.com");
    // The help desk's mail address, and the equipment firm's of the "TARN TQ55" edition with its web site.
    QString helpAddress = QStringLiteral("help@vireoonline.example");
    QString firmHelpAddress = QStringLiteral("help@tq55.example");
    QString firmSite = QStringLiteral("www.tq55.example");
    // The SIM service's web site, opened by the SIM report's renewal button (empty: the button does nothing).
    QString simServiceSite;
    // The service's own names of its servers, as host.asp answers them: each stands for a public host.
    QString serverModel1 = QStringLiteral("srv1.vireoonline.example");
    QString serverModel2 = QStringLiteral("srv2.vireoonline.example");
    QString serverModel3 = QStringLiteral("srv3.vireoonline.example");
    QString serverFluvexa = QStringLiteral("srvfluvexa.vireoonline.example");
    QString serverTesk = QStringLiteral("srvtesk.vireoonline.example");

    // The public host of one of the five server names (the online service host of that model, the online service
    // for the Fluvexa server, the Tesk service for the Tesk server); any other host unchanged.
    QString publicHostFor(const QString& host) const;

    // The entry of an online service host (the four of the service and its models) that `host` names as
    // lasthost.txt keeps it, without the user and password the entry may carry; empty for any other host. A host
    // that a shared file or an unsigned reply names is asked only through its entry: one outside the four would get
    // the machine code and the session's signed requests.
    QString entryFor(const QString& host) const;

    // The built-in names, each replaced by its key in `section` when the key is present and not blank.
    static OnlineHosts fromIni(const platform::IniFile& ini, const QString& section = QStringLiteral("Hosts"));
};

}  // namespace online
