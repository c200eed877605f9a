#include "shell/LeftChanges.h"

#include "platform/ChangeJournal.h"
#include "shell/Notices.h"

namespace shell {

void endLeftChanges(const Services& services) {
    for (const auto& e : platform::ChangeJournal::endLeftChanges(services.folder.root())) {
        if (e.unread) {
            // Neither undone nor finished: the files it names may hold half of a change, and the user must know.
            const QString text = QStringLiteral("Operazione interrotta non ripristinata all'avvio, file non letto:\n") +
                                 e.failures.join(QLatin1Char('\n')) + QStringLiteral("\nControllare i file di dati.");
            services.log.logEvent(EventLog::Errors, text);
            tell(services, QStringLiteral("ATTENZIONE!!! ") + text);
            continue;
        }
        if (e.refused) {
            // Not one step applied: it names what no change of this folder touches (any account of the group could
            // have written it). Set aside, never read again.
            const QString text = QStringLiteral("Operazione interrotta non applicata all'avvio, giornale rifiutato:\n") +
                                 e.failures.join(QLatin1Char('\n'));
            services.log.logEvent(EventLog::Errors, text);
            tell(services, QStringLiteral("ATTENZIONE!!! ") + text);
            continue;
        }
        const QString done = e.finished ? QStringLiteral("Operazione interrotta completata all'avvio: ")
                                        : QStringLiteral("Operazione interrotta annullata all'avvio: ");
        services.log.logEvent(EventLog::DataChanges, done + e.what);
        if (!e.note.isEmpty()) {
            services.log.logEvent(EventLog::Errors, e.what + QLatin1String(" - ") + e.note);
            tell(services, e.note);
        }
        if (!e.failures.isEmpty()) {
            const QString text = done + e.what + QStringLiteral("\nFile non ripristinati:\n") + e.failures.join(QLatin1Char('\n'));
            services.log.logEvent(EventLog::Errors, text);
            tell(services, QStringLiteral("ATTENZIONE!!! ") + text);
        }
    }
}

}  // namespace shell
