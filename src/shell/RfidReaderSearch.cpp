#include "shell/RfidReaderSearch.h"

#include "platform/AppendFile.h"

#include <QtCore/QFile>

namespace shell {

bool searchRfidReaderAtStart(const platform::WorkFolder& folder, platform::Dialogs& dialogs, const QString& askText,
                             ProgramSettings& settings, RfDeskReaderProbe& probe) {
    const QString marker = folder.find(QString::fromLatin1(kRfidSearchMarker));
    if (QFile(marker).open(QIODevice::ReadOnly)) {
        const int answer = dialogs.messageBox(askText, QStringLiteral("ERROR!"), platform::Dialogs::OkCancel,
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
