#pragma once

#include "platform/Result.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

// The account's own folder for temporary and report files, a prefix ending in "/": "winvirfree/" in the session's
// runtime folder ($XDG_RUNTIME_DIR) when there is one, else "winvirfree-<user id>/" in the system's temporary
// folder. Other accounts must neither read the reports put there nor plant files in it.
QString privateFolderPath();

// Makes `path` with mode 0700 when it is missing, then checks what stands there: a real folder (not a link), of
// this account, that no other account can write. Fault::Refused, with the owner and the mode in the detail, when
// it is not.
Status preparePrivateFolder(const QString& path);

// A folder of this account for one run, made beside the `refused` own folder when another account made that one
// first or can write it ("<folder>-xxxxxx/", mode 0700, made where no one had a folder before). The run holds it
// (a lock on the folder) while it lives and removes it, with what it holds, when it ends: an account has at most
// one such folder. One that a killed run of this account left (a real folder, not a link, of this account, mode
// 0700, held by no live run, with the mark each run leaves in the folder it makes) is removed by the next start
// before it makes its own; a folder of the same name without the mark was not made by a run, and stays.
class FreshPrivateFolder {
public:
    FreshPrivateFolder() = default;
    ~FreshPrivateFolder();
    FreshPrivateFolder(FreshPrivateFolder&& other) noexcept;
    FreshPrivateFolder& operator=(FreshPrivateFolder&& other) noexcept;
    FreshPrivateFolder(const FreshPrivateFolder&) = delete;
    FreshPrivateFolder& operator=(const FreshPrivateFolder&) = delete;

    static Result<FreshPrivateFolder> make(const QString& refused);
    // The folder, a prefix ending in "/".
    const QString& path() const { return m_path; }
    // The folders left by killed runs that this start removed.
    const QStringList& removedLeftOvers() const { return m_removed; }

private:
    void release();
    int m_fd = -1;
    QString m_path;
    QStringList m_removed;
};

}  // namespace platform
