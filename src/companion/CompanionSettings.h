#pragma once

#include <optional>

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace companion {

// vironline.ini, section "Data": every value the companion keeps between runs, as text. Read once at the first
// show, written at the close and by the unattended download. The file lies in the working folder; a rewrite keeps its
// mode and group (it holds the proxy password: a shared installation gives it to its group); the password is
// never logged.
struct CompanionSettings {
    static constexpr const char* kFileName = "vironline.ini";
    static constexpr const char* kSection = "Data";

    QString proxyHost;
    QString proxyPort = QStringLiteral("80");
    QString data;
    QString dateTime;
    QString codMac;
    QString timeOutText = QStringLiteral("10000");
    QString proxyPw;
    QString proxyUser;
    QString ultimoId[4] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    QString pompa = QStringLiteral("00");
    QString numAutiHex = QStringLiteral("NO");
    QString filtraPompa = QStringLiteral("00");
    bool noZeroKm = false;
    QString zuboxKdx = QStringLiteral("NO");
    QString url;  // written only: the service base in use at the end
    // What `load` met in a file that stands there but could not be read whole (past its bound, a read error): the
    // run keeps every default, and `save` never writes the file, whose keys would go back to the defaults.
    platform::Status unread = platform::success();

    // The request time-out in milliseconds: the text as a whole number, 10000 when it is not one.
    int timeOutMs() const;

    // A missing file or key keeps the default; so does a file that could not be read whole (`unread`).
    static CompanionSettings load(const platform::WorkFolder& folder);
    // Writes the keys this run changed since it read or last wrote them (and those the file lacks) onto the file as it
    // is now, under the folder's writer lock; every other key keeps what the file holds, so a run never puts back a
    // value it read at its start over another run's change. The unattended download leaves `zuboxKDX` as the file
    // holds it. A key changed here and by another run since is a conflict (`platform::mergeKey`): a last id
    // (`UltimoID`..`UltimoID4`) keeps the other run's, any other key takes this run's; each goes into `conflicts`.
    // Refused when the load could not read the file whole.
    platform::Status save(const platform::WorkFolder& folder, bool withZuboxKdx = true,
                          QStringList* conflicts = nullptr) const;
    // The last id of `slot` as the file holds it now when another run has moved it since this one last read or
    // wrote it (then taken as the one this run knows); nothing otherwise, or when the file cannot be read.
    static std::optional<QString> lastIdMovedElsewhere(const platform::WorkFolder& folder, int slot);
    // Only the id a download reached on host `slot` (0 to 3): the page stored up to it is not asked for again.
    static platform::Status saveLastId(const platform::WorkFolder& folder, int slot, const QString& id);
};

}  // namespace companion
