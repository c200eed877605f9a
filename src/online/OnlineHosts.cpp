#include "online/OnlineHosts.h"

#include "platform/IniFile.h"

namespace online {

OnlineHosts OnlineHosts::fromIni(const platform::IniFile& ini, const QString& section) {
    OnlineHosts h;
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
    };
    for (const auto& k : keys) {
        const QString value = ini.readString(section, QLatin1String(k.key)).trimmed();
        if (!value.isEmpty()) h.*k.field = value;
    }
    return h;
}

}  // namespace online
