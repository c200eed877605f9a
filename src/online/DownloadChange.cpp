#include "online/DownloadChange.h"

#include "platform/AppendFile.h"

#include <QtCore/QFile>

namespace online {

platform::Status appendReply(platform::ChangeJournal& journal, const QString& path, const QByteArray& reply) {
    QFile all(path);
    platform::AppendStart before;  // through the open file: a line end the open adds is taken back too
    platform::Status written = journal.openAppending(all, &before);
    if (written.ok()) written = journal.write(all, reply);
    if (written.ok()) written = platform::flushToDisk(all);
    if (!written.ok() && all.isOpen()) before.cutBack(all);
    return written;
}

}  // namespace online
