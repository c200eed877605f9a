#include "shell/LeftChanges.h"

#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"
#include "shell/BoxGuard.h"
#include "shell/Notices.h"

namespace shell {

namespace {

// Any account of the group can plant journals, as many as it likes: the start tells the first few in one box and
// logs a bounded number, then how many more there were.
constexpr qsizetype kToldChanges = 5;
constexpr qsizetype kLoggedChanges = 10;
constexpr qsizetype kLoggedVersions = 100;
constexpr qsizetype kPartLines = 30;
constexpr qsizetype kPartCharacters = 3000;

}  // namespace

void endLeftChanges(const Services& services) {
    platform::WriterLock lock;
    QStringList removed;
    if (const auto st = lock.take(services.folder.root(), false); !st.ok()) {
        // Held by another run (which ended them when it took it), or a left change stays (told below, each file).
        services.log.logEvent(st.fault() == platform::Fault::Busy ? EventLog::General : EventLog::Errors,
                              QStringLiteral("Operazioni interrotte all'avvio non controllate: ") + st.error().detail);
    } else {
        // Only now: a new version that a left change still names was put in place or removed by its end.
        removed = platform::removeAbandonedVersions(services.folder.root());
    }
    lock.release();
    tellEndedLeftChanges(services);
    logRemovedVersions(services.log, {}, removed);
}

void tellEndedLeftChanges(const Services& services) {
    QStringList told;
    qsizetype logged = 0, untold = 0, unlogged = 0;
    const auto log = [&](int category, const QString& text) {
        if (logged++ < kLoggedChanges) services.log.logEvent(category, boundedText(text, kPartLines, kPartCharacters));
        else ++unlogged;
    };
    const auto tellLater = [&](const QString& text) {
        if (told.size() < kToldChanges) told.append(boundedText(text, kPartLines, kPartCharacters));
        else ++untold;
    };
    // What the user must act on: logged as an error and told in the box.
    const auto warn = [&](const QString& text) {
        log(EventLog::Errors, text);
        tellLater(QStringLiteral("ATTENZIONE!!! ") + text);
    };
    for (const auto& e : platform::ChangeJournal::takeEnded()) {
        if (e.unsealed) {
            // Not a change: this account's journals go unproven, so a kill of its run is ended only with the group's
            // rights, and a file only this account may change waits for a run that has the proof.
            const QString text = QStringLiteral("Sigillo delle operazioni di questo account non disponibile:\n") +
                                 e.failures.join(QLatin1Char('\n')) +
                                 QStringLiteral("\nUn'operazione interrotta di questo account potrà essere conclusa "
                                                "solo con i diritti del gruppo: dove servono quelli dell'account, resta "
                                                "in sospeso e viene mostrata, per essere conclusa a mano.");
            warn(text);
            continue;
        }
        if (e.sealElsewhere) {
            // The account's changes stay proven; the file at the secret's name is someone else's doing.
            warn(QStringLiteral("Sigillo delle operazioni di questo account tenuto in un altro file, perché al suo nome "
                                "c'è un file non suo:\n") +
                 e.failures.join(QLatin1Char('\n')) +
                 QStringLiteral("\nLe operazioni interrotte di questo account restano concluse con i suoi diritti. "
                                "Il file al nome del sigillo può essere rimosso dal suo proprietario."));
            continue;
        }
        if (e.waiting) {
            // Left in place, whole: a run that may take every step ends it; until then no change of the data files
            // runs (each one stops and says so). The way on named is one that works for this journal.
            QString text = QStringLiteral("Operazione interrotta in sospeso, nessuna modifica dei file di dati finché "
                                          "non è conclusa: ") +
                           e.what + QLatin1Char('\n') + e.failures.join(QLatin1Char('\n'));
            const QString journal = e.failures.value(0);
            const QString files = e.files.isEmpty() ? QString()
                                                    : QStringLiteral("\nFile dell'operazione:\n") + e.files.join(QLatin1Char('\n'));
            const QString byHand =
                QStringLiteral("\nControllare i file: quelli più lunghi di prima dell'operazione vanno riportati alla "
                               "lunghezza indicata (o alla versione precedente, dove è indicata), se ciò che segue è "
                               "dell'operazione interrotta. Poi rimuovere a mano il giornale ") +
                journal + QLatin1Char('.');
            if (e.deferred) {
                text += QStringLiteral("\nLi legge il prossimo avvio, dopo quelli messi da parte in questo.");
            } else if (e.held) {
                text += QStringLiteral("\nLa conclude il primo avvio dopo che il programma che trattiene il giornale lo ha lasciato.");
            } else if (e.unread) {
                text += QStringLiteral("\nLa conclude un avvio di un account che può leggere il giornale (il suo proprietario).");
            } else if (e.unproven || e.unsure || e.gone) {
                text += (e.gone ? QStringLiteral("\nL'account che l'ha scritta non esiste più e nessuna esecuzione può "
                                                 "concluderla.")
                                : QStringLiteral("\nNessuna esecuzione può concluderla da sola.")) +
                        files + byHand;
            } else if (e.writerOnly) {
                // Only the journal's account may take a step, and only a run of its own proves the journal: what this
                // run cannot know. Its start ends it, or shows it to its user as one to end by hand.
                text += QStringLiteral("\nPuò concluderla solo l'account %1, proprietario del giornale: il suo prossimo "
                                       "avvio la conclude se il giornale è di una sua esecuzione, altrimenti gliela mostra "
                                       "da concludere a mano.")
                            .arg(e.owner) +
                        files;
            } else {
                // Every step is one the group may take; only the journal's own name is its account's to remove.
                text += QStringLiteral("\nLa conclude il prossimo avvio dell'account %1, proprietario del giornale.").arg(e.owner) +
                        files;
            }
            warn(text);
            continue;
        }
        if (e.gone) {
            // Nothing left to do, but this account may not remove it: it blocks nothing.
            warn(QStringLiteral("Giornale di un account che non esiste più, nulla da ripristinare: ") + e.failures.join(QLatin1Char('\n')) +
                 QStringLiteral("\nPuò essere rimosso a mano da chi può modificare la cartella di lavoro."));
            continue;
        }
        if (e.stale) {
            const QString text = QStringLiteral("Operazione interrotta non applicata all'avvio, giornale scaduto:\n") +
                                 e.failures.join(QLatin1Char('\n')) + QStringLiteral("\nControllare i file di dati.");
            warn(text);
            continue;
        }
        if (e.unread) {
            // Neither undone nor finished: the files it names may hold half of a change, and the user must know.
            const QString text = QStringLiteral("Operazione interrotta non ripristinata all'avvio, file non letto:\n") +
                                 e.failures.join(QLatin1Char('\n')) + QStringLiteral("\nControllare i file di dati.");
            warn(text);
            continue;
        }
        if (e.refused) {
            // Not one step applied: it names what no change of this folder touches (any account of the group could
            // have written it). Set aside, never read again.
            const QString text = QStringLiteral("Operazione interrotta non applicata all'avvio, giornale rifiutato:\n") +
                                 e.failures.join(QLatin1Char('\n'));
            warn(text);
            continue;
        }
        // Completed or undone only when every file was; otherwise said so, never "completata".
        const QString done = !e.failures.isEmpty()
                                 ? (e.finished ? QStringLiteral("Operazione interrotta non completata per intero all'avvio: ")
                                               : QStringLiteral("Operazione interrotta non annullata per intero all'avvio: "))
                             : e.finished ? QStringLiteral("Operazione interrotta completata all'avvio: ")
                                          : QStringLiteral("Operazione interrotta annullata all'avvio: ");
        if (e.failures.isEmpty()) log(EventLog::DataChanges, done + e.what);
        if (!e.note.isEmpty()) {
            log(EventLog::Errors, e.what + QLatin1String(" - ") + e.note);
            tellLater(e.note);
        }
        if (!e.failures.isEmpty())
            warn(done + e.what + QStringLiteral("\nFile non ripristinati:\n") + e.failures.join(QLatin1Char('\n')));
    }
    if (unlogged > 0)
        services.log.logEvent(EventLog::Errors,
                              QStringLiteral("Operazioni interrotte all'avvio: altre %1 righe non scritte").arg(unlogged));
    // One box for all of them.
    if (untold > 0)
        told.append(QStringLiteral("(... e altri %1 avvisi sulle operazioni interrotte, non mostrati)").arg(untold));
    if (!told.isEmpty()) tell(services, told.join(QStringLiteral("\n\n")));
}

void logRemovedVersions(const EventLog& log, const QString& where, const QStringList& names) {
    for (qsizetype i = 0; i < names.size() && i < kLoggedVersions; ++i) {
        QString name = where + names[i];
        for (QChar& c : name)
            if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
        log.logEvent(EventLog::DataChanges,
                     QStringLiteral("Nuova versione lasciata da un'esecuzione interrotta rimossa all'avvio: ") + name);
    }
    if (names.size() > kLoggedVersions)
        log.logEvent(EventLog::DataChanges,
                     QStringLiteral("Nuove versioni rimosse all'avvio: altre %1 non scritte").arg(names.size() - kLoggedVersions));
}

}  // namespace shell
