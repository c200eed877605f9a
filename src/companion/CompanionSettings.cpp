#include "companion/CompanionSettings.h"

#include "platform/IniFile.h"

namespace companion {

namespace {
const QString kData = QLatin1String(CompanionSettings::kSection);
const QString kUltimoKeys[4] = {QStringLiteral("UltimoID"), QStringLiteral("UltimoID2"), QStringLiteral("UltimoID3"),
                                QStringLiteral("UltimoID4")};
}  // namespace

int CompanionSettings::timeOutMs() const {
    bool ok = false;
    const int ms = timeOutText.trimmed().toInt(&ok);
    return ok ? ms : 10000;
}

CompanionSettings CompanionSettings::load(const platform::WorkFolder& folder) {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    ini.load();
    CompanionSettings s;
    auto read = [&ini](const char* key, QString& into) { into = ini.readString(kData, QLatin1String(key), into); };
    read("ProxyHost", s.proxyHost);
    read("ProxyPort", s.proxyPort);
    read("Data", s.data);
    read("DateTime", s.dateTime);
    read("CodMac", s.codMac);
    read("TimeOut", s.timeOutText);
    read("ProxyPw", s.proxyPw);
    read("ProxyUser", s.proxyUser);
    for (int i = 0; i < 4; ++i) s.ultimoId[i] = ini.readString(kData, kUltimoKeys[i], s.ultimoId[i]);
    read("Pompa", s.pompa);
    read("numAutiHex", s.numAutiHex);
    read("FiltraPompa", s.filtraPompa);
    s.noZeroKm = ini.readString(kData, QStringLiteral("noZeroKm"), QStringLiteral("0")) != QLatin1String("0");
    read("zuboxKDX", s.zuboxKdx);
    return s;
}

platform::Status CompanionSettings::save(const platform::WorkFolder& folder, bool withZuboxKdx) const {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    if (auto st = ini.load(); !st.ok()) return st;
    auto write = [&ini](const char* key, const QString& value) { ini.writeString(kData, QLatin1String(key), value); };
    write("URL", url);
    write("ProxyHost", proxyHost);
    write("ProxyPort", proxyPort);
    write("Data", data);
    write("DateTime", dateTime);
    write("CodMac", codMac);
    write("ProxyPw", proxyPw);
    write("ProxyUser", proxyUser);
    for (int i = 0; i < 4; ++i) ini.writeString(kData, kUltimoKeys[i], ultimoId[i]);
    write("Pompa", pompa);
    write("numAutiHex", numAutiHex);
    write("FiltraPompa", filtraPompa);
    write("TimeOut", timeOutText);
    write("noZeroKm", noZeroKm ? QStringLiteral("1") : QStringLiteral("0"));
    if (withZuboxKdx) write("zuboxKDX", zuboxKdx);
    return ini.save();
}

platform::Status CompanionSettings::saveLastId(const platform::WorkFolder& folder, int slot, const QString& id) {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    if (auto st = ini.load(); !st.ok()) return st;
    ini.writeString(kData, kUltimoKeys[slot], id);
    return ini.save();
}

}  // namespace companion
