/*
 * Builds the check-value seeds from an ini section, starting from the built-in ones.
 */
#include "online/OnlineSecrets.h"

#include "platform/Codec.h"
#include "platform/IniFile.h"

namespace online {

OnlineSecrets OnlineSecrets::fromIni(const platform::IniFile& ini, const char* section) {
    OnlineSecrets s;
    const QByteArray seeds = platform::cp1252::encode(ini.readString(QLatin1String(section), QStringLiteral("Seeds")));
    // Counted after encoding, one byte per seed; any other length keeps all three defaults.
    if (seeds.size() == 3) {
        s.seedA = static_cast<quint8>(seeds[0]);
        s.seedB = static_cast<quint8>(seeds[1]);
        s.seedC = static_cast<quint8>(seeds[2]);
    }
    return s;
}

}  // namespace online
