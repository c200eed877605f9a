#pragma once

#include "platform/FileMode.h"
#include "platform/Result.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

namespace platform {

// A subfolder of the working folder that copies go to (a backup folder): made when missing, opened once without
// following a link and checked to be a folder. Every file is looked up and made in it through the folder's own
// descriptor, never by a path that a link planted in its place could lead elsewhere.
class CopyFolder {
public:
    CopyFolder() = default;
    ~CopyFolder();
    CopyFolder(CopyFolder&& other) noexcept;
    CopyFolder& operator=(CopyFolder&& other) noexcept;
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;

    // The folder `path`, made when missing; refused (file and reason) when a link or a file stands there.
    static Result<CopyFolder> open(const QString& path);

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    // A name free now: "<stem><suffix>", else "<stem>_<n><suffix>" from n = 2.
    QString freeName(const QString& stem, const QString& suffix) const;
    // Writes `bytes` as the new file `name` (a new version renamed into place: all or nothing). Its path. A copy of
    // a file takes the mode and group `like` of the file it copies (a copy of a private file stays private); else a
    // file at the name keeps its own, and a new one gets the umask's.
    Result<QString> write(const QString& name, QByteArrayView bytes, const FileMode& like = {}) const;

private:
    int m_fd = -1;
    QString m_path;
};

}  // namespace platform
