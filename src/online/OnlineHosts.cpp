/*
 * Holds the lookups over the program's host names. fromIni lays the settings over the built-in
 * values; publicHostFor and entryFor then compare against the resulting fields, so a name replaced
 * in the settings also changes what they match and return.
 */
#include "online/OnlineHosts.h"

#include "platform/Http.h"
#include "platform/IniFile.h"

namespace online {

OnlineHosts OnlineHosts::fromIni(const platform::IniFile& ini, const QString& section) {
    OnlineHosts h;
    // Ties each settings key to the field it fills; a field with no row here, such as agent, keeps
    // its built-in value whatever the section says.
    const struct {
        const char* key;
        QString OnlineHosts::*field;
    } keys[] = {
        {"OnlineService", &OnlineHosts::onlineService},
        {"OnlineServiceModel2", &OnlineHosts::onlineServiceModel2},
        {"OnlineServiceModel3", &OnlineHosts::onlineServiceModel3},
        {"TeskService", &OnlineHosts::teskService},
        {"MakerWeb", &OnlineHosts::makerWeb},
        {"VirPass", &OnlineHosts::virPass},
        {"Cloud", &OnlineHosts::cloud},
        {"CloudBox", &OnlineHosts::cloudBox},
        {"Geocoding", &OnlineHosts::geocoding},
        {"ConnectionCheck", &OnlineHosts::connectionCheck},
        {"HelpAddress", &OnlineHosts::helpAddress},
        {"FirmHelpAddress", &OnlineHosts::firmHelpAddress},
        {"FirmSite", &OnlineHosts::firmSite},
        {"SimServiceSite", &OnlineHosts::simServiceSite},
        {"ServerModel1", &OnlineHosts::serverModel1},
        {"ServerModel2", &OnlineHosts::serverModel2},
        {"ServerModel3", &OnlineHosts::serverModel3},
        {"ServerFluvexa", &OnlineHosts::serverFluvexa},
        {"ServerTesk", &OnlineHosts::serverTesk},
    };
    for (const auto& k : keys) {
        // Trimming comes before the test, so a key holding only spaces counts as blank and cannot
        // wipe out a built-in name.
        const QString value = ini.readString(section, QLatin1String(k.key)).trimmed();
        if (!value.isEmpty()) h.*k.field = value;
    }
    return h;
}

// The comparison is exact, and the first match wins if two server names are set alike.
QString OnlineHosts::publicHostFor(const QString& host) const {
    if (host == serverModel1 || host == serverFluvexa) return onlineService;
    if (host == serverModel2) return onlineServiceModel2;
    if (host == serverModel3) return onlineServiceModel3;
    if (host == serverTesk) return teskService;
    return host;
}

QString OnlineHosts::entryFor(const QString& host) const {
    // Matches the full entry or its shown form, but returns the entry as configured.
    for (const QString* entry : {&onlineService, &onlineServiceModel2, &onlineServiceModel3, &teskService})
        if (*entry == host || platform::shownAddress(*entry) == host) return *entry;
    return {};
}

}  // namespace online
