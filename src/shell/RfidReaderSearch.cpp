#include "shell/RfidReaderSearch.h"

#include "platform/AppendFile.h"
#include "shell/Notices.h"

#include <QtCore/QFile>

namespace shell {

bool searchRfidReaderAtStart(const Services& services, const QString& askText, ProgramSettings& settings,
                             RfDeskReaderProbe& probe) {
    const QString marker = services.folder.find(QString::fromLatin1(kRfidSearchMarker));
    if (platform::isReadableFile(marker)) {
        if (unattendedRun(services)) {
            services.log.logEvent(EventLog::Errors, QString::fromLatin1(kRfidSearchMarker) +
                                                        QStringLiteral(": ricerca del lettore rimandata all'avvio con un utente"));
            return true;
        }
        const int answer = services.dialogs.messageBox(askText, QStringLiteral("ERROR!"), platform::Dialogs::OkCancel,
                                              platform::Dialogs::Critical);
        settings.ricercaRfid = answer == platform::Dialogs::Ok ? QStringLiteral("SI") : QStringLiteral("NO");
        QFile::remove(marker);
    }
    if (settings.ricercaRfid != QLatin1String("SI")) return true;

    // The marker stays behind if the search never returns, so the next start asks before searching again.
    QFile created(marker);
    if (platform::openForWriting(created, QIODevice::WriteOnly).ok()) created.close();
    const bool found = probe.openRfDeskLibrary();
    QFile::remove(marker);
    return found;
}

}  // namespace shell
