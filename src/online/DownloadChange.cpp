#include "online/DownloadChange.h"

#include "online/OnlineCsvExport.h"
#include "platform/AppendFile.h"

#include <QtCore/QFile>

namespace online {

platform::Status appendReply(platform::ChangeJournal& journal, const QString& path, const QByteArray& reply) {
    QFile all(path);
    platform::AppendStart before;  // through the open file: a line end the open adds is taken back too
    platform::Status written = journal.openAppending(all, &before);
    // The export reads the file only within its bound: past it, the replies in it would never reach VIREO.CSV. A
    // page refused here is stored nowhere and its id is not kept, so the service sends it again once the export
    // has emptied the file.
    if (written.ok() && all.size() + reply.size() > OnlineCsvExport::kLargestInput)
        written = platform::failure(
            platform::Fault::WriteFailed,
            QStringLiteral("%1: %2 byte; con questa pagina (%3 byte) passerebbe il limite di %4 byte che l'esportazione "
                           "in %5 legge. Scarico fermato, le pagine gia' scaricate restano memorizzate: i rifornimenti "
                           "che mancano restano sul servizio e vengono scaricati dopo che l'esportazione ha svuotato "
                           "%6 (%5 deve poter essere scritto).")
                .arg(platform::openedName(all), QString::number(before.size), QString::number(reply.size()),
                     QString::number(OnlineCsvExport::kLargestInput), OnlineCsvExport::kOutput, OnlineCsvExport::kInput));
    if (written.ok()) written = journal.write(all, reply);
    if (written.ok()) written = platform::flushToDisk(all);
    if (!written.ok() && all.isOpen()) before.cutBack(all);
    return written;
}

}  // namespace online
