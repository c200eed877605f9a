#include "online/DownloadChange.h"

#include "platform/AppendFile.h"

#include <QtCore/QFile>

namespace online {

platform::Status appendReply(platform::ChangeJournal& journal, const QString& path, const QByteArray& reply) {
    if (const auto start = journal.appending(path); !start.ok()) return start.error();
    QFile all(path);
    platform::AppendStart before;  // through the open file: a line end the open adds is taken back too
    platform::Status written = platform::openForAppend(all, &before);
    if (written.ok() && all.write(reply) != reply.size())
        written = platform::failure(platform::Fault::WriteFailed, platform::failedFile(all));
    if (written.ok()) written = platform::flushToDisk(all);
    if (!written.ok() && all.isOpen()) before.cutBack(all);
    return written;
}

}  // namespace online
