#include "online/CloudDownload.h"

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveWriter.h"
#include "archive/LastKmFile.h"
#include "archive/ZuboxKdxLine.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "online/DownloadChange.h"
#include "online/CloudLedger.h"
#include "archive/HeldRecords.h"
#include "platform/ChangeJournal.h"
#include "platform/Codec.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "platform/Http.h"
#include "shell/Notices.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <algorithm>
#include <limits>

namespace online {

namespace {

using shell::EventLog;

const QString kZuboxKdxFile = QStringLiteral("zuboxKDX.txt");
constexpr int kCloudCode = 32;            // the code field of every cloud record
constexpr int kConnectionCheckMs = 5000;  // the public site's time to answer
const QString kIdStillMoving =
    QStringLiteral("Scarico rifornimenti cloud interrotto: un altro programma continua a scaricare gli stessi rifornimenti");

int numberOf(const QString& field) {
    bool ok = false;
    const int v = field.trimmed().toInt(&ok);
    return ok ? v : 0;
}

int upTo9999(int v) { return v < 0 || v > 9999 ? 0 : v; }

// A measure (km, hundredths of a litre): text that is no number counts as 0, but a number past what the field holds
// is no other number, 0 least of all: it reads as the limit on its side, which no archive line holds, so the record
// is refused as out of measure like any other too wide.
int measureOf(const QString& field) {
    const qint64 v = platform::number::wholeAtLimit(field).value_or(0);
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QByteArray leftPadded(const QString& text, int width) {
    return platform::cp1252::encode(text.leftJustified(width, QLatin1Char(' ')));
}

}  // namespace

std::optional<CloudRecordLine> CloudRecordLine::parse(const QString& line) {
    QString trimmed = line;
    while (trimmed.endsWith(QLatin1Char('\n')) || trimmed.endsWith(QLatin1Char('\r'))) trimmed.chop(1);
    const QStringList f = trimmed.split(QLatin1Char(','));
    if (f.size() < kFields) return std::nullopt;
    CloudRecordLine r;
    r.id = numberOf(f[0]);
    r.number = numberOf(f[1]);
    const int pump = numberOf(f[2]);
    r.pump = pump <= 0 || pump > 99 ? 1 : pump;
    r.year = numberOf(f[5]);
    r.month = numberOf(f[6]);
    r.day = numberOf(f[7]);
    r.hour = numberOf(f[8]);
    r.minute = numberOf(f[9]);
    r.card = upTo9999(numberOf(f[10]));
    r.vehicle = upTo9999(numberOf(f[11]));
    r.km = measureOf(f[12]);
    r.typedVehicle = f[13].trimmed();
    r.text15 = f[14].trimmed();
    r.hundredths = measureOf(f[15]);
    r.field17 = numberOf(f[16]);
    r.received = f.mid(0, kFields).join(QLatin1Char(','));
    return r;
}

QByteArray CloudDownload::fuelMonLine(const CloudRecordLine& r) {
    using platform::number::padded;
    // The tenth field has no source of its own; it is written as zeros.
    return padded(r.number, 8) + ',' + padded(r.field17, 6) + ',' + padded(r.pump, 3) + ',' + padded(r.day, 2) +
           '/' + padded(r.month, 2) + '/' + padded(r.year, 4) + ',' + padded(r.hour, 2) + ':' + padded(r.minute, 2) +
           ',' + platform::number::fixed(r.hundredths / 100.0, 7, 2) + ',' + padded(r.card, 4) + ',' +
           leftPadded(r.text15, 10) + ',' + padded(r.km, 6) + ",0000," + leftPadded(r.typedVehicle, 10);
}

bool CloudDownload::cloudDownload() { return run(false); }
bool CloudDownload::cloudDownloadFuelMon() { return run(true); }

bool CloudDownload::internetReachable(QString& why) const {
    // Through the proxy of the settings, as every other request; the site as the settings name it now.
    OnlineClient& client = m_ctx.cloud.client();
    const bool answered =
        !client.plainGet(QStringLiteral("http://") + client.hosts().connectionCheck + QLatin1Char('/'), kConnectionCheckMs)
             .isEmpty();
    why = client.lastFailure();
    return answered;
}

bool CloudDownload::run(bool fuelMonitor) {
    const auto& s = m_ctx.services;
    // One download of the box's records at a time, either command, in any program here or on another station: both
    // take their records from the same next id.
    platform::SiteLock site;
    const QString box = QStringLiteral("cloud:") + platform::shownAddress(m_ctx.account().hostZubox);
    if (const auto st = site.take(s.folder.root(), box); !st.ok()) {
        s.log.logEvent(EventLog::Errors, st.error().detail);
        shell::tell(s, QStringLiteral("Scarico rifornimenti cloud non eseguito: ") + st.error().detail, msg(418),
                    platform::Dialogs::Warning);
        return false;
    }
    for (int again = 0;; ++again) {
        if (const std::optional<bool> done = runPage(fuelMonitor)) return *done;
        if (again == kMostPagesAgain) {
            shell::tell(s, kIdStillMoving);
            return false;
        }
    }
}

std::optional<bool> CloudDownload::runPage(bool fuelMonitor) {
    const auto& s = m_ctx.services;
    const CloudAccount account = m_ctx.account();
    const QString reply = m_ctx.cloud.sendCommand(fuelMonitor ? QStringLiteral("12002") : QStringLiteral("12003"),
                                                  {account.autKey, account.caption},
                                                  {{QStringLiteral("id"), m_ctx.nextId()}});
    // Why the command brought nothing (and why the public site did not answer either): told with the box.
    const QString why = m_ctx.cloud.client().lastFailure();
    QString siteWhy;
    if (reply.isEmpty() && (fuelMonitor || !internetReachable(siteWhy))) {
        const QString text = platform::withFailureReason(msg(467), why);
        shell::showOrLog(s, siteWhy == why ? text : platform::withFailureReason(text, siteWhy));
        return false;
    }
    if (reply.startsWith(QLatin1String("10106"))) {
        // The command already emptied the key.
        shell::showOrLog(s, msg(468));
        return false;
    }
    if (!reply.startsWith(QLatin1String("12100"))) {
        // The fuel monitor passes over the box's own refusals; a transfer that failed (a reply the close cut among
        // them) is told by both.
        if (!fuelMonitor || !why.isEmpty())
            shell::showOrLog(s, platform::withFailureReason(msg(470) + QLatin1Char(':') + reply, why));
        return false;
    }

    QList<CloudRecordLine> records;
    {
        platform::AtomicFile file(s.folder.find(kReplyFile));
        const QByteArray raw = platform::cp1252::encode(reply);
        file.write(raw);
        // The reply is read back from its file: one not written would give the reply before it a second time.
        if (const auto st = file.commit(); !st.ok()) {
            s.log.logEvent(EventLog::Errors, st.error().detail);
            shell::tell(s, msg(404) + QLatin1Char('\n') + st.error().detail, msg(418), platform::Dialogs::Critical);
            return false;
        }
        platform::TextReader reader;
        // The reply as this run wrote it: a larger file at its name is another's, refused unread, and a reply that
        // cannot be read back is told, never taken for one without records.
        platform::Status read = reader.open(s.folder.find(kReplyFile), raw.size());
        if (read.ok()) {
            QStringList lines;
            QString line;
            while (reader.readLine(line)) lines.append(line);
            read = reader.status();
            // The reply is whole (the client fails one the close cut), its last line with its end or without.
            for (qsizetype i = 1; i < lines.size(); ++i)  // after the "12100" line
                if (auto r = CloudRecordLine::parse(lines[i])) records.append(*r);
        }
        // A reply read in part is not stored as the whole of it: nothing is written and VIREO.ULT is not emptied.
        if (!read.ok()) {
            s.log.logEvent(EventLog::Errors, read.error().detail);
            shell::tell(s, platform::unreadMessage(read.error()), msg(418), platform::Dialogs::Critical);
            return false;
        }
    }

    // The side file and the archive files open before VIREO.ULT is emptied. The fuel monitor leaves VIREO.ULT
    // as it was when the reply holds no record to store.
    const auto openFailed = [this](const QString& why) {
        m_ctx.services.log.logEvent(EventLog::Errors, why);
        shell::tell(m_ctx.services, msg(404) + QLatin1Char('\n') + why, msg(418), platform::Dialogs::Critical);
        return false;
    };
    // Each record's archive line, then what becomes of it. A record the ledger holds (its id and fields as received)
    // was taken before, whatever the office did to its archive line since: not stored again. One the reply gives
    // again is stored once. Any other is new and stored, twin or not (two fills of a preset quantity in one minute
    // give equal lines), but for one below the ledger's mark, which may have come before the ledger began: the
    // archive line is its only witness (a line of it for each record, so a twin of it under another id is stored).
    enum class Fate { Store, Unfit, Repeat, Sent, Held };
    struct Entry {
        const CloudRecordLine* record;
        archive::ArchiveRecordLine line;
        bool mistyped = false;
        Fate fate = Fate::Store;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(records.size()));
    for (const CloudRecordLine& r : records) {
        Entry e{&r, {}};
        int driver = r.card;
        int vehicle = r.vehicle;
        if (fuelMonitor) {
            if (r.typedVehicle.isEmpty()) {
                driver = 0;
                vehicle = r.card;
            } else {
                vehicle = upTo9999(numberOf(r.typedVehicle));
                e.mistyped = vehicle == 0;
            }
        }
        archive::ArchiveRecordLine& line = e.line;
        line.driver = driver;
        line.vehicle = vehicle;
        line.km = r.km;
        line.pump = r.pump;
        line.litres = r.hundredths / 100.0;
        line.hour = r.hour;
        line.minute = r.minute;
        line.year = r.year;
        line.month = r.month;
        line.day = r.day;
        line.code = kCloudCode;
        // A day its month does not have (31/02, 29/02 of a year that is not leap) is out of measure as well.
        if (!line.fits() || !line.dateExists() || r.hundredths < 0) e.fate = Fate::Unfit;
        entries.push_back(e);
    }

    QFile side(s.folder.find(fuelMonitor ? kFuelMonFile : kZuboxKdxFile));
    platform::ChangeJournal journal(s.folder.root(), QStringLiteral("Scarico rifornimenti cloud"));
    platform::Status opened = journal.begin();
    // Under the writer lock: a reply asked from an id that another run has moved since (it stored these records, or
    // some of them) is not stored; the records are asked again from the id it stored.
    if (opened.ok()) {
        std::optional<QString> moved;
        if (m_ctx.takeNextIdMovedElsewhere) moved = m_ctx.takeNextIdMovedElsewhere();
        if (pageOvertaken(journal, moved, s, QStringLiteral("UltimoID"))) return std::nullopt;
    }
    const QString asked = m_ctx.nextId();
    bool askedOk = false;
    const qint64 askedFrom = asked.trimmed().toLongLong(&askedOk);
    // The ledger and the archive as they are under the writer lock. One that cannot be read says nothing of what
    // was taken: nothing is stored and the id stays, so the box sends the records again.
    const CloudLedger ledger(s.folder);
    CloudLedger::Reading known;
    qint64 archiveBelow = askedOk ? askedFrom : std::numeric_limits<qint64>::min();
    std::vector<size_t> taken;  // the records the ledger gets, each once: the ones stored and the ones the archive held
    if (opened.ok()) {
        const auto unread = [&](const platform::Error& e) {
            journal.undo();
            s.log.logEvent(EventLog::Errors, e.detail);
            shell::tell(s, platform::unreadMessage(e), msg(418), platform::Dialogs::Critical);
            return false;
        };
        std::vector<QByteArray> keys;
        std::vector<size_t> at;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].fate == Fate::Store) {
                keys.push_back(CloudLedger::key(entries[i].record->received));
                at.push_back(i);
            }
        auto read = ledger.read(keys);
        if (!read.ok()) return unread(read.error());
        known = std::move(read.value());
        // Without a mark (no ledger yet) records below the id asked may have come before: the archive judges them,
        // as it did before the ledger.
        if (known.archiveBelow) archiveBelow = *known.archiveBelow;
        QSet<QByteArray> seen;
        std::vector<size_t> byArchive;  // the records below the mark the ledger lacks, and the ones it holds
        bool anyBelow = false;
        for (size_t k = 0; k < at.size(); ++k) {
            Entry& e = entries[at[k]];
            if (known.taken[k]) {
                e.fate = Fate::Sent;
                byArchive.push_back(at[k]);
            } else if (seen.contains(keys[k])) {
                e.fate = Fate::Repeat;
            } else {
                seen.insert(keys[k]);
                taken.push_back(at[k]);
                if (e.record->id < archiveBelow) {
                    byArchive.push_back(at[k]);
                    anyBelow = true;
                }
            }
        }
        // The lowest id first (a box whose ids started again, a reply listed newest first): of two records of one line
        // the archive holds once, the one of the lower id is taken for the one that came before. A record the ledger
        // holds takes its line too (its twin below the mark, sent with it, is another refuelling).
        std::stable_sort(byArchive.begin(), byArchive.end(),
                         [&](size_t a, size_t b) { return entries[a].record->id < entries[b].record->id; });
        std::vector<QByteArray> lines;
        if (anyBelow)
            for (size_t i : byArchive) lines.push_back(entries[i].line.bytes());
        if (!lines.empty()) {
            const auto held = archive::heldRecords(s.folder.find(archive::files::kCumulative), lines);
            if (!held.ok()) return unread(held.error());
            for (size_t m = 0; m < byArchive.size(); ++m)
                if (held.value()[m] && entries[byArchive[m]].fate == Fate::Store) entries[byArchive[m]].fate = Fate::Held;
        }
    }
    const bool anyToStore =
        std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.fate == Fate::Store; });
    if (opened.ok()) opened = journal.openAppending(side);
    if (!opened.ok()) {
        journal.undo();
        return openFailed(opened.error().detail);
    }
    using W = archive::ArchiveWriter;
    W writer(s.folder);
    writer.setJournal(&journal);
    const int files = fuelMonitor && !anyToStore ? (W::Cumulative | W::SafetyCopy) : W::kRecordFiles;
    if (const auto st = writer.open(files, W::StartBatch); !st.ok()) {
        side.close();
        journal.undo();
        return openFailed(st.error().detail);
    }
    // The stock as the file holds it now, under the writer lock: the records' litres go onto what other runs left.
    m_ctx.stock.reloadForChange();
    const tanks::TankStock::Table stockBefore = m_ctx.stock.table();

    QString writeError;
    QByteArray sideLines;  // the side file's lines of the reply, written at once with their length noted
    int written = 0;
    int mistyped = 0;
    int unfit = 0;
    int again = 0;        // taken before (the ledger or the archive says so), or given twice in the reply
    int storedBelow = 0;  // new records below the id asked: the box's ids may have started again
    qint64 highest = -1;
    for (const Entry& e : entries) {
        const CloudRecordLine& r = *e.record;
        const bool isBelow = askedOk && r.id < askedFrom;
        highest = std::max<qint64>(highest, r.id);
        switch (e.fate) {
        case Fate::Unfit:
            // A line every reader would skip: not stored and the stock untouched, told in the log and counted.
            s.log.logEvent(EventLog::Errors,
                           QStringLiteral("Rifornimento non memorizzato, fuori misura: id %1: ").arg(r.id) + e.line.format());
            ++unfit;
            continue;
        case Fate::Repeat:
        case Fate::Sent:
        case Fate::Held:
            s.log.logEvent(EventLog::Errors,
                           QStringLiteral("Rifornimento gia' scaricato, non memorizzato di nuovo: id %1 (%2, richiesti "
                                          "dall'id %3)")
                               .arg(r.id)
                               .arg(e.fate == Fate::Sent   ? QStringLiteral("gia' preso da uno scarico precedente")
                                    : e.fate == Fate::Held ? QStringLiteral("gia' in archivio")
                                                           : QStringLiteral("ripetuto nella risposta"))
                               .arg(asked));
            ++again;
            continue;
        case Fate::Store: break;
        }
        if (isBelow) ++storedBelow;
        if (e.mistyped) ++mistyped;
        if (const int tank = m_ctx.pumps.tank(r.pump); tank >= 1) m_ctx.stock.add(tank, -qint64(r.hundredths));
        if (const auto st = writer.appendRecord(e.line); !st.ok() && writeError.isEmpty()) writeError = st.error().detail;
        QByteArray sideLine;
        if (fuelMonitor) {
            sideLine = fuelMonLine(r);
        } else {
            const archive::ZuboxKdxLine kdx{r.field17, r.pump,    e.line.vehicle, e.line.driver, r.km,    e.line.litres,
                                            r.day,     r.month, r.year % 100,   r.hour,        r.minute};
            sideLine = kdx.format(archive::ZuboxKdxLine::Variant::Cloud);
        }
        sideLines += sideLine + "\r\n";
        ++written;
    }
    // The side file goes with the archive files: the reply's records are in all of them or in none.
    if (writeError.isEmpty())
        if (const auto st = journal.write(side, sideLines); !st.ok()) writeError = st.error().detail;
    if (const auto st = platform::flushToDisk(side); writeError.isEmpty() && !st.ok()) writeError = st.error().detail;
    side.close();
    // The records taken go into the ledger in the same change: a kill leaves them in both or in neither.
    qsizetype ledgerDropped = 0;
    if (writeError.isEmpty() && !taken.empty()) {
        std::vector<QString> received;
        for (size_t i : taken) received.push_back(entries[i].record->received);
        const auto added = ledger.add(journal, received, archiveBelow, !known.archiveBelow && askedOk, known.length);
        if (!added.ok()) writeError = added.error().detail;
        else if ((ledgerDropped = added.value().dropped) > 0) archiveBelow = added.value().archiveBelow;
    }
    if (!writeError.isEmpty()) writer.abandon(platform::failure(platform::Fault::WriteFailed, writeError));
    if (const auto st = writer.close(); !st.ok() && writeError.isEmpty()) writeError = st.error().detail;
    // Nothing stored: the next id stays, so the box sends the same records again, and the stock is as it was.
    const auto notStored = [&](const QString& why, const QString& text) {
        if (const auto st = journal.undo(); !st.ok()) s.log.logEvent(EventLog::Errors, st.error().detail);
        m_ctx.stock.staged(false);
        m_ctx.stock.restoreTable(stockBefore);
        m_ctx.setNextId(asked);
        s.log.logEvent(EventLog::Errors, why);
        shell::tell(s, text, msg(3), platform::Dialogs::Critical);
        return false;
    };
    if (!writeError.isEmpty()) return notStored(writeError, msg(258) + QLatin1Char('\n') + writeError);
    // The stock and the next id go with the records. A stock file that cannot be written keeps the change in
    // the pending file; when neither can be written, or the settings file cannot, nothing is stored.
    const tanks::TankStock::Kept kept = m_ctx.stock.stage(stockBefore, journal);
    if (!kept.saved.ok() && !kept.pending.ok()) return notStored(kept.pending.error().detail, kept.message());
    platform::Status ready = platform::success();
    // The next id goes past every record of the reply (a whole one: the client fails a cut one) and never back.
    if (highest >= 0 && (!askedOk || highest + 1 > askedFrom)) {
        m_ctx.setNextId(QString::number(highest + 1));
        ready = journal.keeping(m_ctx.settingsPath);
        if (ready.ok()) ready = m_ctx.saveSettings();
    }
    // The last-km file follows the records in their change; a rewrite that fails is told and takes none back.
    platform::Status lastKmWritten = platform::success();
    if (written > 0) {
        const archive::LastKmFile lastKm(s.folder, s.log);
        if (ready.ok()) ready = journal.keeping(lastKm.path());
        if (ready.ok()) lastKmWritten = lastKm.update();
    }
    if (ready.ok()) ready = endDownloadChange(journal, m_ctx.stock, kept, s, msg(3));
    if (!ready.ok()) return notStored(ready.error().detail, msg(258) + QLatin1Char('\n') + ready.error().detail);

    if (unfit > 0) shell::tell(s, QStringLiteral("Rifornimenti non memorizzati, fuori misura: ") + QString::number(unfit));
    if (again > 0) shell::tell(s, QStringLiteral("Rifornimenti gia' scaricati, non memorizzati di nuovo: %1").arg(again));
    // New records below the id asked for: the box's ids may have started again, which its user should look into.
    if (storedBelow > 0)
        shell::tell(s, QStringLiteral("Il box ha inviato %1 rifornimenti nuovi con id inferiori a quello richiesto (%2), "
                                      "memorizzati: i suoi id possono essere ripartiti da capo")
                           .arg(storedBelow)
                           .arg(askedFrom));
    if (ledgerDropped > 0)
        s.log.logEvent(EventLog::General,
                       QStringLiteral("%1 al limite: tolti i %2 rifornimenti piu' vecchi; un rifornimento con id "
                                      "inferiore a %3 che non vi e' piu' e' giudicato dalla sua riga di archivio")
                           .arg(QLatin1String(CloudLedger::kFileName))
                           .arg(ledgerDropped)
                           .arg(archiveBelow));
    if (written > 0) {
        m_ctx.services.beeper.beep();
        shell::tellFileFailure(s, lastKmWritten);
        shell::showOrLog(s, msg(409) + QString::number(written));
        if (fuelMonitor && mistyped > 0) shell::showOrLog(s, QString::number(mistyped) + msg(469));
    }
    return true;
}

}  // namespace online
