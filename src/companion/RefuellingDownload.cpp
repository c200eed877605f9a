#include "companion/RefuellingDownload.h"

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveWriter.h"
#include "archive/LastKmFile.h"
#include "archive/ZuboxKdxLine.h"
#include "online/DownloadChange.h"
#include "companion/CompanionSettings.h"
#include "online/ExportPage.h"
#include "online/OnlineCsvExport.h"
#include "online/OnlineRecordLine.h"
#include "online/OnlineUrl.h"
#include "online/VireoQrCsvLine.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"
#include "platform/Http.h"
#include "platform/Codec.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "tanks/HandOverImport.h"
#include "tanks/MobileTanks.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <cmath>
#include <memory>
#include <optional>

namespace companion {

namespace {

using shell::EventLog;
using platform::number::fixed;
using platform::number::padded;

// Pages asked again in a row because another run kept moving the id: past these the download stops, told.
constexpr int kMostAgain = 20;
constexpr int kConnectionFailed = 67;
constexpr int kCannotOpen = 4;
constexpr int kDownloadCancelled = 18;
const QString kReplyFile = QStringLiteral("rifoonline.txt");
const QString kRepliesFile = QStringLiteral("rifoonline.dat");

QString query(const QString& value) { return QString::fromLatin1(online::queryValue(value)); }

// The record with the service's storage time in place of the refuelling's.
QByteArray serverTimeLine(const online::OnlineRecordLine& line, const archive::ArchiveRecordLine& r) {
    return padded(r.driver, 4) + ',' + padded(r.vehicle, 4) + ',' + padded(r.km, 6) + ',' + padded(r.pump, 2) + ',' +
           fixed(r.litres, 7, 2) + ',' + line.serverHour() + ',' + line.serverMinute() + ',' + line.serverDate() +
           ',' + padded(r.code, 3);
}

// The record with its driver whole, in hexadecimal.
QString hexDriverLine(const archive::ArchiveRecordLine& r) {
    const QByteArray driver = QByteArray::number(r.driver, 16).toUpper().rightJustified(4, '0');
    return QString::fromLatin1(driver + ',' + padded(r.vehicle, 4) + ',' + padded(r.km, 6) + ',' + padded(r.pump, 2) +
                               ',' + fixed(r.litres, 7, 2) + ',' + padded(r.hour, 2) + ',' + padded(r.minute, 2) +
                               ",20" + padded(r.year % 100, 2) + padded(r.month, 2) + padded(r.day, 2) + ',' +
                               padded(r.code, 3));
}

// The pump whose records alone are kept: nothing for "00", or for a setting that is no pump number.
std::optional<int> pumpFilter(const QString& filtraPompa) {
    if (filtraPompa == QLatin1String("00")) return std::nullopt;
    bool ok = false;
    const int pump = filtraPompa.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return pump;
}

// A refuelling into a mobile tank is a delivery into that tank, at the time the controller recorded it; a time
// the controller got impossible gives way to the one the archive line carries, so the register can take it.
platform::Result<QString> handOverDelivery(const online::OnlineRefuel& refuel, int pump) {
    const auto& r = refuel.record;
    QDateTime at(QDate(2000 + refuel.ownYear, refuel.ownMonth, refuel.ownDay), QTime(refuel.ownHour, refuel.ownMinute));
    if (!at.isValid()) at = QDateTime(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute));
    return tanks::handover::formatLine(at, pump, true, r.centilitres());
}

// A file appended to for the whole page, opened before anything of the page is written; its lines gathered and
// written at once, their length noted on the page's journal first.
struct PageFile {
    QFile file;
    QByteArray lines;
    QString error;
    explicit PageFile(const QString& path) : file(path) {}
    platform::Status open(platform::ChangeJournal& journal) { return journal.openAppending(file); }
    void writeLine(const QByteArray& line) { lines += line + "\r\n"; }
    void close(platform::ChangeJournal& journal) {
        if (const auto st = journal.write(file, lines); !st.ok() && error.isEmpty()) error = st.error().detail;
        if (!file.flush() && error.isEmpty()) error = platform::failedFile(file);
        file.close();
    }
};

}  // namespace

RefuellingDownload::RefuellingDownload(const shell::Services& services, const messages::MessageTable& messages,
                                       CompanionSession& session, const shell::ExcludedPumps& excludedPumps,
                                       const QStringList& mobileTanks, const platform::Status& mobileTanksRead,
                                       Window window)
    : m_services(services),
      m_messages(messages),
      m_session(session),
      m_excluded(excludedPumps),
      m_mobileTanks(mobileTanks),
      m_mobileTanksRead(mobileTanksRead),
      m_window(std::move(window)) {}

void RefuellingDownload::run(const Inputs& in) {
    m_window.setActionButtonsEnabled(false);
    m_window.addReportLine(msg(2) + in.machineCode);
    m_window.addReportLine(msg(3));
    m_received = m_discarded = m_written = m_noDay = 0;
    m_lastKmWritten = platform::success();
    // Without the flags of scartaPompe.txt the records of the pumps left out would be stored; without the whole of
    // cistmobili.txt a vehicle with its own tank would hand its refuellings over as a fixed tank's.
    for (const platform::Status* read : {&m_excluded.readable(), &m_mobileTanksRead}) {
        if (read->ok()) continue;
        const QString text = platform::unreadMessage(read->error());
        m_services.log.logEvent(EventLog::Errors, read->error().detail);
        m_window.addReportLine(text);
        if (!in.silent) m_services.dialogs.showMessage(text);
        m_window.setActionButtonsEnabled(true);
        return;
    }

    int slot = -1;
    for (int k = 0; k < CompanionSession::kHostCount && k < in.hostItems.size(); ++k)
        if (in.base == in.hostItems[k] + kServicePath) {
            slot = k;
            break;
        }
    if (slot < 0) {
        m_services.log.logEvent(EventLog::General,
                                QStringLiteral("Scarico dati: nessun host in uso (") + platform::shownAddress(in.base) +
                                    QStringLiteral("), nulla scaricato"));
        m_window.setActionButtonsEnabled(true);
        return;
    }
    // One download of the service's records at a time, in this program or the main one, here or on another station.
    platform::SiteLock site;
    if (const auto st = site.take(m_services.folder.root(), QStringLiteral("online:") + in.machineCode.trimmed()); !st.ok()) {
        const QString text = QStringLiteral("Scarico rifornimenti online non eseguito: ") + st.error().detail;
        m_services.log.logEvent(EventLog::Errors, text);
        m_window.addReportLine(text);
        if (!in.silent) m_services.dialogs.showMessage(text);
        m_window.setActionButtonsEnabled(true);
        return;
    }
    for (int again = 0;;) {
        const PageEnd end = downloadPage(in, slot);
        if (end == PageEnd::Again) {
            if (++again <= kMostAgain) continue;
            const QString text = QStringLiteral("Scarico rifornimenti online interrotto: un altro programma continua a "
                                                "scaricare gli stessi rifornimenti");
            m_services.log.logEvent(EventLog::Errors, text);
            m_window.addReportLine(text);
        }
        again = 0;
        if (end == PageEnd::Full) continue;
        finish(in, end == PageEnd::Last);
        return;
    }
}

RefuellingDownload::PageEnd RefuellingDownload::downloadPage(const Inputs& in, int slot) {
    const auto& s = m_services;
    // The id goes into the page's address: one that is no id (the settings file is the group's) is refused, told in
    // a bounded text, and the page is not asked for.
    if (const QString id = m_window.lastId(slot); !online::isStoredRecordId(id)) {
        const QString text = online::refusedStoredId(QStringLiteral("UltimoID"), id);
        s.log.logEvent(EventLog::Errors, text);
        m_window.addReportLine(text);
        if (!in.silent) s.dialogs.showMessage(text);
        return PageEnd::Failed;
    }
    const QString url = in.base + QStringLiteral("listaRifornimentiExport.asp?cmd=PAG&datiVirpass=1&codiceMacchina=") +
                        query(in.machineCode) + QStringLiteral("&ultimoID=") + query(m_window.lastId(slot));
    const QString reply = m_session.httpGetSigned(url, in.timeOutMs);
    if (reply.isEmpty()) {
        const QString text = m_session.withFailureReason(msg(kConnectionFailed));
        s.log.logEvent(EventLog::General, text);
        if (!in.silent) {
            s.beeper.beep();
            s.dialogs.showMessage(text);
        }
        return PageEnd::Failed;
    }

    // The box (or the notice of a run nobody attends) names the file and the system's reason, as the log does.
    const auto fileError = [&](const QString& why) {
        s.log.logEvent(EventLog::Errors, why);
        s.dialogs.messageBox(msg(kCannotOpen) + QLatin1Char('\n') + why, msg(kDownloadCancelled), platform::Dialogs::OkOnly,
                             platform::Dialogs::Critical);
        return PageEnd::Failed;
    };
    const QByteArray raw = platform::cp1252::encode(reply);

    // The page is one change of every file it writes (the replies file, the CSV export's input, included) and of
    // the id the next page starts from: a kill before it is decided gives every file back, and the same page comes
    // again.
    platform::ChangeJournal journal(s.folder.root(), QStringLiteral("VirOnLine: scarico rifornimenti"));
    const auto openFailed = [&](const platform::Status& st) {
        journal.undo();
        return fileError(st.error().detail);
    };
    if (const auto st = journal.begin(); !st.ok()) return fileError(st.error().detail);
    // Under the writer lock: a page asked from an id that another run has moved since (it stored these records, or
    // some of them) is not stored; the next page is asked from the id it stored.
    if (const auto stored = CompanionSettings::lastIdMovedElsewhere(s.folder, slot)) {
        journal.forget();
        s.log.logEvent(EventLog::General, QStringLiteral("ultimoID spostato da un altro programma: ") + *stored);
        m_window.setLastId(slot, *stored);
        return PageEnd::Again;
    }
    // The page's file is written under the lock too: another run's page goes through the same file.
    {
        platform::AtomicFile page(s.folder.find(kReplyFile));
        page.write(raw);
        if (const auto st = page.commit(); !st.ok()) {
            journal.forget();
            return fileError(st.error().detail);
        }
    }
    // The files beside the records: their lines gathered over the page and written once it is read, each length
    // noted first (a file that cannot be written is told at the end and takes no record back).
    QByteArray hexDriverLines, qrLines;
    QStringList handOvers;
    // Every file opens before VIREO.ULT is emptied (the archive writer empties it last); the replies file, which
    // takes the page once its records are judged, fails the page as a record file that cannot be written does.
    platform::TextReader reader;
    // The page as this run wrote it: a larger file at its name is another's, refused unread.
    if (const auto st = reader.open(s.folder.find(kReplyFile), raw.size()); !st.ok()) return openFailed(st);
    // The page is read whole before anything of it is stored: which of its records to store is judged over the page.
    const QString idBefore = m_window.lastId(slot);
    online::ExportPage page(idBefore);
    page.read(reader);
    PageFile serverTimes(s.folder.find(kServerTimeFile));
    if (const auto st = serverTimes.open(journal); !st.ok()) return openFailed(st);
    const bool withKdx = in.zuboxKdx == QLatin1String("SI");
    std::unique_ptr<PageFile> kdx;
    if (withKdx) {
        kdx = std::make_unique<PageFile>(s.folder.find(kZuboxKdxFile));
        if (const auto st = kdx->open(journal); !st.ok()) return openFailed(st);
    }
    archive::ArchiveWriter writer(s.folder);
    writer.setJournal(&journal);
    using W = archive::ArchiveWriter;
    if (const auto st = writer.open(W::kAllFiles, m_received == 0 ? W::StartBatch : W::ContinueBatch); !st.ok())
        return openFailed(st);

    const bool hexDrivers = in.numAutiHex == QLatin1String("SI");
    const auto rules = online::OnlineDownloadRules::companionDownload(!hexDrivers, !in.noZeroKm);
    const std::optional<int> onlyPump = pumpFilter(in.filtraPompa);
    const int currentYear = s.clock.now().date().year();
    QString writeError;
    const auto note = [&writeError](const platform::Status& st) {
        if (!st.ok() && writeError.isEmpty()) writeError = st.error().detail;
    };
    // A line that does not decode is logged; a file beside the records that cannot be written is told at the end.
    const auto logged = [&s](const platform::Status& st) {
        if (!st.ok()) s.log.logEvent(EventLog::Errors, st.error().detail);
    };
    const auto side = [this, &s](const platform::Status& st) { m_sideFiles.note(s, st); };

    int pageCount = 0;
    const int writtenBefore = m_written;
    struct Kept {
        online::OnlineRecordLine line;
        online::OnlineRefuel refuel;
        LeftOut leftOut;
    };
    std::vector<Kept> kept;
    std::vector<online::PageRecord> records;
    for (size_t at = 0; at < page.lines().size(); ++at) {
        const QByteArray& bytes = page.lines()[at];
        const online::OnlineRecordLine line(bytes);
        const auto cls = online::classifyForDownload(line);
        if (!cls.ok()) {
            logged(cls.error());
            continue;
        }
        if (!cls.value()) continue;
        const bool mayBeHeld = page.take(line.recordId());
        if (cls.value()->firmwareWarning) s.dialogs.showMessage(online::kPassFirmwareNotice);
        // An accepted line moves the id at once: the service never sends it again, whatever becomes of it.
        m_window.setLastId(slot, page.lastId());
        const auto decoded = online::decodeForDownload(line, *cls.value(), rules, currentYear);
        if (!decoded.ok()) {
            logged(decoded.error());
            continue;
        }
        online::OnlineRefuel refuel = decoded.value();
        ++pageCount;
        archive::ArchiveRecordLine stored = refuel.record;
        if (hexDrivers && stored.driver > 9999) stored.driver = 0;
        // A record kept out of the archive still goes to the replies file, for VIREO.CSV: a day that is none even in
        // the service's storage date (31/02), which names no refuelling anyone can place or total, and litres the
        // archive line cannot hold (a damaged pulse count or factor, refused as the main program's download refuses
        // them), both kept out of the side files and the hand-over; a pump the filters leave out (its hand-over
        // written); an empty record. It is judged by its id as the others are by the archive: one sent again writes
        // its hand-over and its reply line once, and is told once.
        LeftOut leftOut = LeftOut::No;
        if (!refuel.isEmptyRecord() && !stored.dateExists()) leftOut = LeftOut::NoDay;
        else if (!refuel.isEmptyRecord() && !stored.litresFit()) leftOut = LeftOut::LitresUnfit;
        else if ((onlyPump && *onlyPump != stored.pump) || m_excluded.isExcluded(stored.pump)) leftOut = LeftOut::Filtered;
        else if (refuel.isEmptyRecord()) leftOut = LeftOut::Empty;
        records.push_back({stored.bytes(), mayBeHeld, at, {}, leftOut != LeftOut::No, line.recordId(), bytes});
        kept.push_back({line, std::move(refuel), leftOut});
    }
    const auto fates = online::judgeOnlinePage({s.folder.find(archive::files::kCumulative), s.folder.find(kRepliesFile),
                                                s.folder.find(online::OnlineCsvExport::kOutput)},
                                               records);
    bool tookNew = false;  // a record of the page taken: one not taken before
    int pageNoDay = 0;
    if (!fates.ok()) note(fates.error());
    // The replies file takes the page with its records judged: a reply it cannot take stores nothing of the page.
    else
        note(online::appendReply(journal, s.folder.find(kRepliesFile),
                                 page.replyKept(raw, records, online::keptInReplies(fates.value()))));
    for (size_t i = 0; fates.ok() && i < kept.size(); ++i) {
        const online::OnlineRecordLine& line = kept[i].line;
        online::OnlineRefuel& refuel = kept[i].refuel;
        auto& rec = refuel.record;
        const LeftOut leftOut = kept[i].leftOut;
        if (const online::Fate fate = fates.value()[i]; fate != online::Fate::Take) {
            const QString keptOut = leftOut == LeftOut::Filtered ? QStringLiteral("filtrato")
                                    : leftOut != LeftOut::No      ? QStringLiteral("non memorizzato")
                                                                  : QString();
            s.log.logEvent(EventLog::General, online::notTakenLogLine(fate, keptOut, refuel.recordId));
            continue;
        }
        tookNew = true;
        if (leftOut == LeftOut::NoDay) {
            s.log.logEvent(EventLog::Errors, online::kNoDayText.arg(QString::fromLatin1(refuel.recordId)) + rec.format());
            ++pageNoDay;
            continue;
        }
        if (leftOut == LeftOut::LitresUnfit) {
            s.log.logEvent(EventLog::Errors, online::kLitresUnfitText.arg(QString::fromLatin1(refuel.recordId)) + rec.format());
            continue;
        }
        if (const auto tankPump = tanks::findMobileTank(m_mobileTanks, rec.vehicle)) {
            const auto delivery = handOverDelivery(refuel, *tankPump);
            if (delivery.ok()) handOvers.append(delivery.value());
            else side(delivery.error());
        }
        if (leftOut == LeftOut::Filtered) {
            ++m_discarded;
            continue;
        }
        if (leftOut == LeftOut::Empty) continue;
        if (hexDrivers) {
            hexDriverLines += platform::text::toDisk(hexDriverLine(rec) + QLatin1Char('\n'));
            if (rec.driver > 9999) rec.driver = 0;
        }

        serverTimes.writeLine(serverTimeLine(line, rec));
        note(writer.appendRecord(rec));
        note(writer.appendLine(W::Uid, rec.format() + QLatin1Char(',') + QString::fromLatin1(refuel.cardUid)));
        if (kdx) {
            const archive::ZuboxKdxLine kdxLine{1,        rec.pump, rec.vehicle, rec.driver,     rec.km,    rec.litres,
                                                rec.day,  rec.month, rec.year % 100, rec.hour, rec.minute};
            kdx->writeLine(kdxLine.format(archive::ZuboxKdxLine::Variant::Companion));
        }
        if (refuel.pass) qrLines += online::vireoQrCsvLine(refuel) + "\r\n";
        else note(writer.appendExtended(rec, refuel.extended));
        ++m_written;
    }
    serverTimes.close(journal);
    if (writeError.isEmpty()) writeError = serverTimes.error;
    if (kdx) {
        kdx->close(journal);
        if (writeError.isEmpty()) writeError = kdx->error;
    }
    if (writeError.isEmpty()) {
        if (!hexDriverLines.isEmpty()) side(journal.append(s.folder.find(kHexDriverFile), hexDriverLines));
        if (!qrLines.isEmpty()) side(journal.append(s.folder.find(online::kVireoQrCsvFile), qrLines));
        if (!handOvers.isEmpty())
            side(journal.append(s.folder.find(QLatin1String(tanks::handover::kDecimalFile)),
                                platform::text::toDisk(handOvers.join(QLatin1Char('\n')) + QLatin1Char('\n'))));
    }
    // The id the next page is asked from must pass the check that page makes: a page whose last id is no id keeps
    // neither the id nor its records (kept without the id, they would come again with the next page).
    const QString idAfter = m_window.lastId(slot);
    const bool idRefused = !online::isPageRecordId(idAfter, idBefore);
    const QString text = online::refusedStoredId(QStringLiteral("UltimoID"), idAfter) +
                         QStringLiteral(": pagina non memorizzata");
    if (idRefused && writeError.isEmpty()) writeError = text;
    if (!writeError.isEmpty()) writer.abandon(platform::failure(platform::Fault::WriteFailed, writeError));
    note(writer.close());
    if (idRefused) {
        side(journal.undo());
        m_window.setLastId(slot, idBefore);
        m_written = writtenBefore;
        s.log.logEvent(EventLog::Errors, text);
        m_window.addReportLine(text);
        if (!in.silent) s.dialogs.showMessage(text);
        return PageEnd::Failed;
    }
    // The id goes with the page; a file that could not take the page whole (or the settings file) leaves the
    // page out of every file and the id where it was, so the service sends the page again.
    platform::Status ready = writeError.isEmpty() ? platform::success() : platform::failure(platform::Fault::WriteFailed, writeError);
    if (ready.ok()) ready = journal.keeping(s.folder.find(QLatin1String(CompanionSettings::kFileName)));
    if (ready.ok()) ready = CompanionSettings::saveLastId(s.folder, slot, m_window.lastId(slot));
    // The last-km file follows the records in their change (VIREO.ULT holds every page of the download so far); a
    // rewrite that fails is told at the end and takes no record back.
    platform::Status lastKmWritten = m_lastKmWritten;
    if (m_written > writtenBefore) {
        const archive::LastKmFile lastKm(s.folder, s.log);
        if (ready.ok()) ready = journal.keeping(lastKm.path());
        if (ready.ok()) lastKmWritten = lastKm.update();
    }
    if (ready.ok()) ready = journal.decide();
    if (!ready.ok()) {
        side(journal.undo());
        m_window.setLastId(slot, idBefore);
        m_written = writtenBefore;
        return fileError(ready.error().detail);
    }
    side(journal.finish());
    m_lastKmWritten = lastKmWritten;
    m_received += pageCount;
    m_noDay += pageNoDay;
    // A reply read only in part: its lines read are stored (the id moved with them, so the service sends the
    // rest again), and the download ends there, told, rather than take the cut page for the last one.
    if (!reader.status().ok()) return fileError(reader.status().error().detail);
    // A page that takes nothing new ends the download, full or not: asked again from the same id it would come the
    // same, without end.
    if (pageCount < kPageSize || !tookNew) return PageEnd::Last;
    m_window.addReportLine(msg(5) + QString::number(pageCount) + msg(6));
    m_window.addReportLine(msg(7));
    return PageEnd::Full;
}

void RefuellingDownload::finish(const Inputs& in, bool completed) {
    const auto& s = m_services;
    m_window.setActionButtonsEnabled(true);
    // The vehicles of the records written got their counters with each page.
    if (m_written > 0) shell::tellFileFailure(s, m_lastKmWritten);
    m_sideFiles.tellFirst(s);
    if (m_noDay > 0) shell::tell(s, online::noDayNotice(m_noDay));
    if (!completed) return;
    if (m_written == 0) {
        m_window.addReportLine(msg(8));
        s.log.logEvent(EventLog::General, msg(8));
        if (!in.silent) {
            s.beeper.beep();
            s.dialogs.showMessage(msg(8));
        }
        return;
    }
    const QString done = msg(9) + QString::number(m_written);
    m_window.addReportLine(done);
    s.log.logEvent(EventLog::General, done);
    if (!in.silent) {
        s.beeper.beep();
        s.dialogs.showMessage(done);
    }
    platform::AtomicFile lastHost(s.folder.find(kLastHostFile));
    // The host without the user and password its entry may carry: the readers take them from their own entry.
    lastHost.write(platform::cp1252::encode(platform::shownAddress(in.base.chopped(kServicePath.size()))));
    shell::tellFileFailure(s, lastHost.commit());
}

}  // namespace companion
