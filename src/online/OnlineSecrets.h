#pragma once

#include <QtCore/QtGlobal>

namespace platform {
class IniFile;
}

namespace online {

// The three one-byte seeds of the check value that the online service verifies on every signed request.
// Every client of the service uses the same seeds. They are never logged or shown; this type deliberately
// has no text form.
struct OnlineSecrets {
    quint8 seedA = 'V';
    quint8 seedB = 'L';
    quint8 seedC = 'N';

    // The built-in seeds, or the three characters of key "Seeds" in `section` when it holds exactly three.
    static OnlineSecrets fromIni(const platform::IniFile& ini, const char* section = "Online");
};

}  // namespace online
