#pragma once

#include "platform/AppendFile.h"
#include "platform/FileMode.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <fcntl.h>

namespace platform {

// Rewrites a file by writing a new file beside it and renaming it over the old one only when every write
// worked: a crash or a full disk leaves the old file whole. The new file keeps the mode and the group of the file
// it replaces (a new file gets the mode the umask gives). Only a regular file this account may write is replaced, or
// nothing: a link, a FIFO, a folder or a file this account may not write at the name is left as it stands, and the
// commit fails naming the file and the reason (`mayNotReplace`).
class AtomicFile {
public:
    // `whenNew`: the mode and group a new file takes when none stands at `path` yet (a file converted into a new
    // one takes those of the old one); by default the umask's.
    explicit AtomicFile(const QString& path, const FileMode& whenNew = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The first failure so far (the new file could not be made): lets a caller stop before it writes anything.
    Status status() const;
    void write(QByteArrayView bytes);
    // Writes what is held and syncs the new file to the disk, without putting it in place yet: a change that
    // writes several files readies each one before any of them is renamed.
    Status sync();
    // Renames the new file over the old one; reports the first failure of open, write, sync or rename.
    Status commit();
    // Where the new version is written until the commit (empty when it could not be made).
    const QString& tempPath() const { return m_temp; }

private:
    void fail(const QString& why);
    bool flushBuffer();
    QString m_path;
    QString m_temp;
    int m_fd = -1;
    QByteArray m_buffer;
    bool m_failed = false;
    bool m_synced = false;
    QString m_why;
};

// Every new version of a file is made by `makeNewVersion` beside it as "<file>.~wvf-xxxxxxxx" (eight digits and small
// letters), a form of the program's own that no user gives a file, locked by its maker until it is renamed over the
// file or removed. A sweep takes only names of that form: a user's "notes.tmp-bozza" is never one.
constexpr const char* kNewVersionMark = ".~wvf-";
// What follows the file's name in a new version's name, for a regular expression: to the very end of the name (`\z`;
// a `$` would also match before a last line feed, and take "a.txt.~wvf-0a1b2c3d" followed by one for a new version).
constexpr const char* kNewVersionPattern = "\\.~wvf-[0-9a-z]{8}\\z";
// Makes a new version of `path` (a name relative to the folder `folder` is in it); the descriptor, open for reading
// and writing and locked, with `made` its path, or -1 with errno set. Refused (-1, nothing made) when what stands at
// `path` may not be replaced (`mayNotReplace`: a link, a FIFO, a folder, a file this account may not write).
int makeNewVersion(const QString& path, QString& made, int folder = AT_FDCWD);
// A rename needs only the right to write the folder, so a new version renamed over a file would change a file its
// mode, owner or flags keep from this account (its own 0444 file, another account's 0644 one in a group's folder),
// and would take away unseen whatever another member put at the name (a link, a FIFO, a folder). The reason this
// account may not replace what stands at `path` (in `folder`): ELOOP for a symbolic link, EISDIR for a folder, ENXIO
// for anything else but a regular file (what an open for writing gives at a FIFO), and for a regular file what an open
// for writing that writes and cuts nothing gives (so the system's own rule decides: owner, group, access lists, an
// immutable flag, a read-only mount; root may write anything): EACCES, EPERM or EROFS. 0 when it may, or when
// nothing stands there (the program's own first making of the file).
int mayNotReplace(const QString& path, int folder = AT_FDCWD);
// The reason a user reads for what `mayNotReplace` or `makeNewVersion` gave.
QString notReplacedReason(int why);
// The same as a result: the failure names the file and the reason, and the caller leaves the file as it stands. For a
// change that does something first (keeps a copy, removes a file) before the new version is made: refused first, it
// leaves nothing behind.
Status replaceable(const QString& path);

// At start, after the left changes are ended: removes the new versions that killed runs left in `folder` and in its
// backup folders (BK...), at once: those no live writer holds (a lock proves a live one). The names removed, relative
// to `folder` ("BKAuto/auto.txt.~wvf-0a1b2c3d"), for the start to log. `withBackupFolders` false: `folder` alone (the
// temporary folder, where the program makes no backup folder and the user's own may stand).
QStringList removeAbandonedVersions(const QString& folder, bool withBackupFolders = true);
// Before a new version of `path` is made in a folder that the user chose and no start sweeps (an export file's): the
// abandoned new versions of that one file there, removed, and nothing else of that folder. The names removed.
QStringList removeAbandonedVersionsOf(const QString& path);

// Rewrites several files as one change: every new version is written and synced beside its file before any is
// put in place, and when a later rename fails the files already replaced get their old bytes back (a file that
// was missing is removed again). The first failure, naming its file and the system's reason.
struct FileBytes {
    QString path;
    QByteArray bytes;
};
// A change journal in the first file's folder lets a start after a kill put the rest in place.
Status rewriteTogether(const QList<FileBytes>& files);

// The files an operation is about to change, as they stand before it, so that a step that fails later can put
// back the ones the earlier steps already changed: the operation then leaves all of them as they were.
class RestorePoint {
public:
    // A small file the operation rewrites: its bytes are kept. A file that is there but cannot be read whole is
    // not kept (restore leaves it alone rather than put back part of it): the failure says so.
    Status keep(const QString& path);
    // A file the operation appends to: its length is kept.
    void keepLength(const QString& path);
    // Every kept file back as it was, the last kept first.
    void restore() const;

private:
    struct Kept {
        QString path;
        bool appended = false;
        bool existed = false;
        bool unread = false;  // there, but its bytes could not be read
        QByteArray bytes;
        AppendStart start;  // of a file appended to
    };
    QList<Kept> m_files;
};

}  // namespace platform
