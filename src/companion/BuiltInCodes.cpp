/*
 * Fills the struct from its own defaults and then lets the settings file replace each value on its
 * own, so one unusable entry does not disturb the others.
 */
#include "companion/BuiltInCodes.h"

#include "companion/CompanionSettings.h"
#include "platform/IniFile.h"

namespace companion {

BuiltInCodes BuiltInCodes::load(const platform::WorkFolder& folder) {
    platform::IniFile ini(folder.find(QLatin1String(CompanionSettings::kFileName)));
    ini.load();
    const QString data = QLatin1String(CompanionSettings::kSection);
    BuiltInCodes c;
    auto text = [&](const char* key, QString& into) {
        const QString v = ini.readString(data, QLatin1String(key));
        if (!v.isEmpty()) into = v;
    };
    // An empty or non-numeric text, such as "12a", keeps the default; "0" converts and is taken.
    auto number = [&](const char* key, qint64& into) {
        bool ok = false;
        const qint64 v = ini.readString(data, QLatin1String(key)).toLongLong(&ok);
        if (ok) into = v;
    };
    text("CodiceServizio", c.serviceAccessCode);
    text("CodiceVistaNascosta", c.hiddenViewArgument);
    number("TokenCodice", c.tokenFallbackCode);
    number("TokenMoltiplicatore", c.tokenMultiplier);
    return c;
}

}  // namespace companion
