/*
 * Holds the text rules behind the about box and the start-up lock: the lock's password is read and
 * compared, and set-up, help and manual addresses are put together from the host names passed in.
 * Both sides of the password comparison go through the same trimming, so a lock text must come
 * from readStartLockText before startLockMatches sees it.
 */
#include "app/AboutBoxRules.h"

#include "platform/TextFile.h"

namespace app {

QString trimControls(const QString& text) {
    // The bounds close in from both ends and never cross: a blank, "a" and a CR stop them at 1 and
    // 2, which leaves "a"; text of blanks alone makes them meet, which leaves an empty string.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() <= 32) ++from;
    while (to > from && text[to - 1].unicode() <= 32) --to;
    return text.mid(from, to - from);
}

std::optional<QString> readStartLockText(const platform::WorkFolder& folder) {
    const auto line = platform::readFirstLineLimited(folder.find(QString::fromLatin1(kStartLockFile)), 78);
    if (!line.ok()) return std::nullopt;
    return trimControls(line.value());
}

bool startLockMatches(const QString& typed, const QString& lockText) {
    return !lockText.isEmpty() && trimControls(typed) == lockText;
}

QString setupProgramAddress(const QString& editionName, const online::OnlineHosts& hosts) {
    static const struct {
        const char* edition;
        const char* file;
    } kSetups[] = {
        {"VIREO", "wvfsetup.exe"},         {"TESK", "tesksetup.exe"},    {"ZUBOX", "zuboxsetup.exe"},
        {"TARN TQ55", "tq55setup.exe"},    {"FLUVEXA", "fluvexasetup.exe"}, {"ZUBOX KDX", "zuboxkdxsetup.exe"},
    };
    // The table is in capitals, so only the incoming name is raised: "Tesk" finds tesksetup.exe.
    const QString upper = editionName.toUpper();
    for (const auto& s : kSetups)
        if (upper == QLatin1String(s.edition))
            return QStringLiteral("HTTP://") + hosts.makerWeb + QStringLiteral("/programmi/") + QLatin1String(s.file);
    return {};
}

QString remoteHelpAddress(const online::OnlineHosts& hosts) {
    return QStringLiteral("https://") + hosts.onlineService + QStringLiteral("/programmi/vireoRdesk.exe");
}

QString alertManualAddress(const QString& documentName, const online::OnlineHosts& hosts) {
    const QString name = documentName.isEmpty() ? QStringLiteral("vododuzizove_it.pdf") : documentName;
    return QStringLiteral("https://") + hosts.onlineService + QStringLiteral("/documenti/") + name;
}

QString editionManualAddress(const online::OnlineHosts& hosts) {
    return QStringLiteral("http://") + hosts.makerWeb + QStringLiteral("/documenti/rovuredizo.pdf");
}

}  // namespace app
