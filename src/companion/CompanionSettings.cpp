#include "companion/CompanionSettings.h"

#include "platform/IniFile.h"
#include "platform/WriterLock.h"

namespace companion {

namespace {
const QString kData = QLatin1String(CompanionSettings::kSection);
const QString kUltimoKeys[4] = {QStringLiteral("UltimoID"), QStringLiteral("UltimoID2"), QStringLiteral("UltimoID3"),
                                QStringLiteral("UltimoID4")};
// Each last id as this run last read or wrote it in the file (one companion a process).
QString& knownLastId(int slot) {
    static QString known[4];
    return known[slot];
}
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
    for (int i = 0; i < 4; ++i) knownLastId(i) = s.ultimoId[i] = ini.readString(kData, kUltimoKeys[i], s.ultimoId[i]);
    read("Pompa", s.pompa);
    read("numAutiHex", s.numAutiHex);
    read("FiltraPompa", s.filtraPompa);
    s.noZeroKm = ini.readString(kData, QStringLiteral("noZeroKm"), QStringLiteral("0")) != QLatin1String("0");
    read("zuboxKDX", s.zuboxKdx);
    return s;
}

platform::Status CompanionSettings::save(const platform::WorkFolder& folder, bool withZuboxKdx) const {
    platform::WriterLock lock;
    if (auto st = lock.take(folder.root()); !st.ok()) return st;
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
    for (int i = 0; i < 4; ++i)
        if (ultimoId[i] != knownLastId(i) || !ini.hasKey(kData, kUltimoKeys[i])) ini.writeString(kData, kUltimoKeys[i], ultimoId[i]);
    write("Pompa", pompa);
    write("numAutiHex", numAutiHex);
    write("FiltraPompa", filtraPompa);
    write("TimeOut", timeOutText);
    write("noZeroKm", noZeroKm ? QStringLiteral("1") : QStringLiteral("0"));
    if (withZuboxKdx) write("zuboxKDX", zuboxKdx);
    auto st = ini.save();
    if (st.ok())
        for (int i = 0; i < 4; ++i) knownLastId(i) = ultimoId[i];
    return st;
}

platform::Status CompanionSettings::saveLastId(const platform::WorkFolder& folder, int slot, const QString& id) {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    if (auto st = ini.load(); !st.ok()) return st;
    ini.writeString(kData, kUltimoKeys[slot], id);
    auto st = ini.save();
    if (st.ok()) knownLastId(slot) = id;
    return st;
}

std::optional<QString> CompanionSettings::lastIdMovedElsewhere(const platform::WorkFolder& folder, int slot) {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    if (!ini.load().ok() || !ini.hasKey(kData, kUltimoKeys[slot])) return std::nullopt;
    // A value from a file any account of the group can write: a line of a number, never a page.
    const QString id = ini.readString(kData, kUltimoKeys[slot]).left(64);
    if (id == knownLastId(slot)) return std::nullopt;
    knownLastId(slot) = id;
    return id;
}

}  // namespace companion
