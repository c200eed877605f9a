#include "companion/CompanionSettings.h"

#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"

#include <QtCore/QHash>

#include <utility>

namespace companion {

namespace {
const QString kData = QLatin1String(CompanionSettings::kSection);
const QString kUltimoKeys[4] = {QStringLiteral("UltimoID"), QStringLiteral("UltimoID2"), QStringLiteral("UltimoID3"),
                                QStringLiteral("UltimoID4")};
const QString kNoZeroKm = QStringLiteral("noZeroKm");
const QString kZuboxKdx = QStringLiteral("zuboxKDX");

// Each key's text as this run last read or wrote it in the file (one companion a process): a save writes only the
// keys whose value differs from it.
QHash<QString, QString>& known() {
    static QHash<QString, QString> k;
    return k;
}

bool isLastId(const QString& key) { return key.startsWith(QLatin1String("UltimoID")); }

// The text keys in the order a save writes them (the file's order), with their values.
template <class S>
auto textKeys(S& s) {
    using Field = decltype(&s.proxyHost);  // QString*, or const QString* for a save
    QList<std::pair<QString, Field>> keys = {
        {QStringLiteral("ProxyHost"), &s.proxyHost}, {QStringLiteral("ProxyPort"), &s.proxyPort},
        {QStringLiteral("Data"), &s.data},           {QStringLiteral("DateTime"), &s.dateTime},
        {QStringLiteral("CodMac"), &s.codMac},       {QStringLiteral("ProxyPw"), &s.proxyPw},
        {QStringLiteral("ProxyUser"), &s.proxyUser},
    };
    for (int i = 0; i < 4; ++i) keys.append({kUltimoKeys[i], &s.ultimoId[i]});
    keys.append({{QStringLiteral("Pompa"), &s.pompa},
                 {QStringLiteral("numAutiHex"), &s.numAutiHex},
                 {QStringLiteral("FiltraPompa"), &s.filtraPompa},
                 {QStringLiteral("TimeOut"), &s.timeOutText}});
    return keys;
}

QString noZeroKmText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
QString noZeroKmOf(const platform::IniFile& ini) {
    return noZeroKmText(ini.readString(kData, kNoZeroKm, QStringLiteral("0")) != QLatin1String("0"));
}
}  // namespace

int CompanionSettings::timeOutMs() const {
    bool ok = false;
    const int ms = timeOutText.trimmed().toInt(&ok);
    return ok ? ms : 10000;
}

CompanionSettings CompanionSettings::load(const platform::WorkFolder& folder) {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    const platform::Status read = ini.load();
    CompanionSettings s;
    s.unread = read;
    for (auto& [key, value] : textKeys(s)) known().insert(key, *value = ini.readString(kData, key, *value));
    s.noZeroKm = ini.readString(kData, kNoZeroKm, QStringLiteral("0")) != QLatin1String("0");
    known().insert(kNoZeroKm, noZeroKmText(s.noZeroKm));
    known().insert(kZuboxKdx, s.zuboxKdx = ini.readString(kData, kZuboxKdx, s.zuboxKdx));
    return s;
}

platform::Status CompanionSettings::save(const platform::WorkFolder& folder, bool withZuboxKdx,
                                         QStringList* conflicts) const {
    if (!unread.ok()) return platform::refusedRewrite(unread.error());
    platform::WriterLock lock;
    if (auto st = lock.take(folder.root()); !st.ok()) return st;
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    if (auto st = ini.load(); !st.ok()) return st;
    // The service base in use at the end, which no other run reads back.
    ini.writeString(kData, QStringLiteral("URL"), url);
    QList<std::pair<QString, QString>> keys;
    for (const auto& [key, value] : textKeys(*this)) keys.append({key, *value});
    keys.append({kNoZeroKm, noZeroKmText(noZeroKm)});
    if (withZuboxKdx) keys.append({kZuboxKdx, zuboxKdx});
    QStringList met;
    for (const auto& [key, mine] : keys) {
        std::optional<QString> now;
        if (ini.hasKey(kData, key)) now = key == kNoZeroKm ? noZeroKmOf(ini) : ini.readString(kData, key);
        const platform::KeyMerge merge = platform::mergeKey(mine, known().value(key), now, isLastId(key));
        if (merge.conflict) met << platform::keyConflictText(QLatin1String(kFileName), key, isLastId(key));
        if (merge.write) ini.writeString(kData, key, mine);
    }
    auto st = ini.save();
    if (!st.ok()) return st;
    // Settled with the file: a key is written again only when the run changes it again.
    for (const auto& [key, mine] : keys) known().insert(key, mine);
    if (conflicts) *conflicts << met;
    return st;
}

platform::Status CompanionSettings::saveLastId(const platform::WorkFolder& folder, int slot, const QString& id) {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    if (auto st = ini.load(); !st.ok()) return st;
    ini.writeString(kData, kUltimoKeys[slot], id);
    auto st = ini.save();
    if (st.ok()) known().insert(kUltimoKeys[slot], id);
    return st;
}

std::optional<QString> CompanionSettings::lastIdMovedElsewhere(const platform::WorkFolder& folder, int slot) {
    platform::IniFile ini(folder.find(QLatin1String(kFileName)));
    if (!ini.load().ok() || !ini.hasKey(kData, kUltimoKeys[slot])) return std::nullopt;
    // A value from a file any account of the group can write: a line of a number, never a page.
    const QString id = ini.readString(kData, kUltimoKeys[slot]).left(64);
    if (id == known().value(kUltimoKeys[slot])) return std::nullopt;
    known().insert(kUltimoKeys[slot], id);
    return id;
}

}  // namespace companion
