/*
 * Lays what the shell's readers take from the link and modem files over the caller's settings; the
 * other fields pass through unchanged.
 */
#include "link/LinkSettings.h"

#include "shell/LinkChoices.h"

namespace comlink {

int storedInt(const QString& stored, int fallback) {
    bool ok = false;
    // Spaces around the number are allowed: " 17 " gives 17, while "17x" or an empty text gives
    // the fallback.
    const int v = stored.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

LinkSettings loadLinkFiles(const platform::WorkFolder& folder, const shell::EventLog& log, LinkSettings s) {
    shell::LinkChoices c;
    c.connectionString = QStringLiteral("0");
    shell::readLinkChoice(folder, c);
    shell::readModemChoice(folder, log, c);
    s.connectionString = c.connectionString;
    s.linkBaud = c.linkSpeed.value_or(shell::kSpeed2400);
    s.modemPort = c.modemPort;
    s.modemInitString = c.modemInitString;
    s.modemBaud = c.modemSpeed;
    return s;
}

}  // namespace comlink
