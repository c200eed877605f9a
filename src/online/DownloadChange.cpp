#include "online/DownloadChange.h"

#include "platform/AppendFile.h"

#include <QtCore/QFile>

namespace online {

platform::Status appendReply(platform::ChangeJournal& journal, const QString& path, const QByteArray& reply) {
    const auto start = journal.appending(path);
    if (!start.ok()) return start.error();
    // The longest the reply makes the file (the open may first end a last line cut short).
    if (auto st = journal.growing(path, start.value().size + 2 + reply.size()); !st.ok()) return st;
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
