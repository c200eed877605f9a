#include "online/OnlineDownload.h"

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveWriter.h"
#include "archive/LastKmFile.h"
#include "archive/ZuboxKdxLine.h"
#include "online/ExportPage.h"
#include "online/OnlineCsvExport.h"
#include "online/OnlineRecordLine.h"
#include "online/OnlineUrl.h"
#include "online/VireoQrCsvLine.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "online/DownloadChange.h"
#include "platform/ChangeJournal.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"

#include <QtCore/QFile>

#include <cmath>

namespace online {

namespace {

using shell::EventLog;

const QString kLastHostFile = QStringLiteral("lasthost.txt");
const QString kReplyFile = QStringLiteral("rifoonline.txt");
const QString kRepliesFile = QStringLiteral("rifoonline.dat");
const QString kZuboxKdxFile = QStringLiteral("zuboxKDX.txt");
constexpr int kShortReply = 50;  // a shorter first answer sends the request on to the Tesk host
constexpr int kMaxProbeLevel = 99999;  // what the five digits of sondeliv.txt hold
const QString kIdStillMoving =
    QStringLiteral("Scarico rifornimenti online interrotto: un altro programma continua a scaricare gli stessi rifornimenti");

// The lines a pump-1 record sent again may have been stored as: read by the meter factor it carries and by the other
// one, as the call that took it read it depends on the records that call saw before it. Nothing for a record whose
// reading takes no factor rule.
std::vector<QByteArray> pump1Readings(const OnlineRecordLine& line, OnlineLineClass cls, const OnlineDownloadRules& rules,
                                      int currentYear, const QByteArray& read) {
    std::vector<QByteArray> lines;
    for (const bool swapped : {false, true}) {
        bool consulted = false;
        OnlineDownloadRules other = rules;
        other.pump1FactorRule = [&consulted, swapped](int part) {
            consulted = true;
            if (!swapped) return part;
            return part == 10 ? 100 : part == 100 ? 10 : part;
        };
        const auto decoded = decodeForDownload(line, cls, other, currentYear);
        if (!consulted) return {};
        if (decoded.ok() && decoded.value().record.bytes() != read) lines.push_back(decoded.value().record.bytes());
    }
    return lines;
}

bool isNonZeroNumber(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v != 0;
}

}  // namespace

bool OnlineDownload::silent() const {
    return shell::unattendedRun(m_ctx.services);
}

void OnlineDownload::run() {
    if (m_running) return;
    m_running = true;
    auto& settings = m_ctx.settings;
    m_ctx.setButtonEnabled(false);
    m_ctx.showMainButtons();
    if (!isNonZeroNumber(settings.fluvexCM)) {
        m_running = false;
        return;
    }
    if (m_ctx.userLevel() == QLatin1String("USER") && settings.userVireoOnLine == QLatin1String("NO")) {
        m_ctx.setButtonEnabled(true);
        m_running = false;
        return;
    }
    // Without the flags of scartaPompe.txt the records of the pumps left out would be stored.
    if (const auto& flags = m_ctx.excludedPumps.readable(); !flags.ok()) {
        m_ctx.services.log.logEvent(EventLog::Errors, flags.error().detail);
        shell::tell(m_ctx.services, platform::unreadMessage(flags.error()), msg(3), platform::Dialogs::Critical);
        m_ctx.setButtonEnabled(true);
        m_running = false;
        return;
    }
    m_total = 0;
    m_noDay = 0;
    m_lastKmWritten = m_probesWritten = platform::success();
    m_firstPage = true;
    m_mark100 = m_mark10 = false;
    m_lastGoodId = settings.fluvexUltimoId;
    // One download of the service's records at a time, in this program or the companion, here or on another station.
    platform::SiteLock site;
    if (const auto st = site.take(m_ctx.services.folder.root(), QStringLiteral("online:") + settings.fluvexCM.trimmed());
        !st.ok()) {
        m_ctx.services.log.logEvent(EventLog::Errors, st.error().detail);
        shell::tell(m_ctx.services, QStringLiteral("Scarico rifornimenti online non eseguito: ") + st.error().detail, msg(3),
                    platform::Dialogs::Warning);
        m_ctx.setButtonEnabled(true);
        m_running = false;
        return;
    }
    for (int again = 0;;) {
        const PageEnd end = downloadPage();
        if (end == PageEnd::Again) {
            if (++again <= kMostPagesAgain) continue;
            shell::tell(m_ctx.services, kIdStillMoving);
        }
        again = 0;
        m_firstPage = false;
        if (end == PageEnd::Full) continue;
        finish(end == PageEnd::Last);
        break;
    }
    m_running = false;
}

OnlineDownload::PageEnd OnlineDownload::downloadPage() {
    const auto& s = m_ctx.services;
    auto& settings = m_ctx.settings;
    const auto& hosts = m_ctx.client.hosts();
    // The id goes into the page's address and the event log: one the settings file holds that is no id (another
    // account can write the file) is refused, told in a bounded text, and the page is not asked for.
    if (!isStoredRecordId(settings.fluvexUltimoId)) {
        const QString text = refusedStoredId(QStringLiteral("FluvexUltimoID"), settings.fluvexUltimoId);
        s.log.logEvent(EventLog::Errors, text);
        shell::tell(s, text);
        return PageEnd::Failed;
    }
    s.log.logEvent(EventLog::General, QStringLiteral("RX ID:") + settings.fluvexUltimoId);

    const QString path = QStringLiteral("/vol/listaRifornimentiExport.asp?cmd=PAG&datiVirpass=1&codiceMacchina=") +
                         QString::fromLatin1(queryValue(settings.fluvexCM)) + QStringLiteral("&ultimoID=") +
                         QString::fromLatin1(queryValue(settings.fluvexUltimoId));
    QString host = hosts.onlineService;
    QString reply = m_ctx.client.httpGetSigned(host + path);
    if (reply.size() < kShortReply) {
        host = hosts.teskService;
        reply = m_ctx.client.httpGetSigned(host + path);
        // "0" is the client's failed transfer: no answer either.
        if (reply.isEmpty() || reply == QLatin1String("0")) {
            m_ctx.services.beeper.beep();
            shell::showOrLog(s, m_ctx.client.withFailureReason(msg(467)));
            return PageEnd::Failed;
        }
    }

    // Every file of the page opens before VIREO.ULT is emptied.
    const auto openFailed = [this](const QString& why) {
        m_ctx.services.log.logEvent(EventLog::Errors, why);
        shell::tell(m_ctx.services, msg(256) + QLatin1Char('\n') + why, msg(257), platform::Dialogs::Critical);
        return PageEnd::Failed;
    };
    // The page is one change of the archive files, the side files, the replies file, the stock and the id the next
    // page starts from: a kill before it is decided gives every file back, and the same page comes again.
    platform::ChangeJournal journal(s.folder.root(), QStringLiteral("Scarico rifornimenti online"));
    if (const auto st = journal.begin(); !st.ok()) return openFailed(st.error().detail);
    // Under the writer lock: a page asked from an id that another run has moved since (it stored these records, or
    // some of them) is not stored; the next page is asked from the id it stored.
    if (const auto moved = settings.fluvexUltimoIdMovedElsewhere(); pageOvertaken(journal, moved, s, QStringLiteral("RX ID"))) {
        // The next page's own check refuses a stored value that is no id.
        settings.adoptFluvexUltimoId(*moved);
        m_lastGoodId = *moved;
        return PageEnd::Again;
    }
    const QByteArray raw = platform::cp1252::encode(reply);
    platform::Status pageWritten = platform::success();
    {
        platform::AtomicFile lastHost(s.folder.find(kLastHostFile));
        // The host without the user and password its entry may carry: the readers take them from their own entry.
        lastHost.write(platform::shownAddress(host).toLatin1());
        m_sideFiles.note(s, lastHost.commit());
        platform::AtomicFile page(s.folder.find(kReplyFile));
        page.write(raw);
        pageWritten = page.commit();
    }
    // The page is read back from its file: one not written would give the page before it a second time.
    if (!pageWritten.ok()) {
        journal.undo();
        return openFailed(pageWritten.error().detail);
    }
    platform::TextReader reader;
    // The page as this run wrote it: a larger file at its name is another's, refused unread. It is read whole before
    // anything of it is stored: which of its records to store is judged over the page.
    platform::Status opened = reader.open(s.folder.find(kReplyFile), raw.size());
    ExportPage page(settings.fluvexUltimoId);
    if (opened.ok()) page.read(reader);
    QFile zubox(s.folder.find(kZuboxKdxFile));
    if (opened.ok()) opened = journal.openAppending(zubox);
    if (!opened.ok()) {
        journal.undo();
        return openFailed(opened.error().detail);
    }
    archive::ArchiveWriter writer(s.folder);
    writer.setJournal(&journal);
    using W = archive::ArchiveWriter;
    if (const auto st = writer.open(W::kRecordFiles | W::Extended | W::ExtendedCopy,
                                    m_firstPage ? W::StartBatch : W::ContinueBatch);
        !st.ok()) {
        zubox.close();
        journal.undo();
        return openFailed(st.error().detail);
    }
    // The stock as the file holds it now, under the writer lock: the page's litres go onto what other runs left.
    m_ctx.stock.reloadForChange();
    const tanks::TankStock::Table pageStock = m_ctx.stock.table();
    const tanks::PumpProbeLevel::Levels pageLevels = m_ctx.probeLevels.levels();

    OnlineDownloadRules rules = OnlineDownloadRules::mainDownload();
    rules.pump1FactorRule = [this](int integerPart) { return pump1Factor(integerPart); };
    const int currentYear = s.clock.now().date().year();
    int pageCount = 0;
    QByteArray kdxPage;  // zuboxKDX.txt's lines of the page
    QByteArray qrPage;   // VIREO_QR.CSV's
    QString writeError;
    const auto noteWrite = [&writeError](const platform::Status& st) {
        if (!st.ok() && writeError.isEmpty()) writeError = st.error().detail;
    };
    std::vector<OnlineRefuel> refuels;
    std::vector<LeftOut> leftOuts;
    std::vector<PageRecord> records;
    for (size_t at = 0; at < page.lines().size(); ++at) {
        const QByteArray& bytes = page.lines()[at];
        const OnlineRecordLine line(bytes);
        const auto cls = classifyForDownload(line);
        if (!cls.ok()) {
            s.log.logEvent(EventLog::Errors, cls.error().detail);
            continue;
        }
        if (!cls.value()) continue;
        const bool mayBeHeld = page.take(line.recordId());
        if (cls.value()->firmwareWarning) shell::showOrLog(s, kPassFirmwareNotice);
        // An accepted line moves the id at once, whether or not its record is written.
        settings.fluvexUltimoId = page.lastId();
        m_currentLine = bytes.trimmed();
        const auto decoded = decodeForDownload(line, *cls.value(), rules, currentYear);
        if (!decoded.ok()) {
            s.log.logEvent(EventLog::Errors, decoded.error().detail);
            continue;
        }
        const OnlineRefuel& refuel = decoded.value();
        const auto& rec = refuel.record;
        // A record kept out of the archive still goes to the replies file, for VIREO.CSV: an empty record, a pump left
        // out, litres the archive line cannot hold (a damaged pulse count or factor), a day that is none even in the
        // service's storage date (31/02), which names no refuelling anyone can place or total. One sent again is
        // judged by its id as the others are by the archive, so its line goes there once and it is told once.
        const LeftOut leftOut = refuel.isEmptyRecord()                                       ? LeftOut::Empty
                                : rec.pump <= 99 && m_ctx.excludedPumps.isExcluded(rec.pump) ? LeftOut::Filtered
                                : !rec.litresFit()                                           ? LeftOut::LitresUnfit
                                : !rec.dateExists()                                          ? LeftOut::NoDay
                                                                                             : LeftOut::No;
        refuels.push_back(refuel);
        leftOuts.push_back(leftOut);
        records.push_back({rec.bytes(), mayBeHeld, at, {}, leftOut != LeftOut::No, line.recordId(), bytes});
        if (mayBeHeld && leftOut == LeftOut::No)
            records.back().alsoAs = pump1Readings(line, *cls.value(), rules, currentYear, rec.bytes());
    }
    const QByteArray lastLine = page.lastLine();
    const auto fates = judgeOnlinePage({s.folder.find(archive::files::kCumulative), s.folder.find(kRepliesFile),
                                        s.folder.find(OnlineCsvExport::kOutput)},
                                       records);
    if (!fates.ok()) noteWrite(fates.error());
    // The replies file takes the page with its records judged: a reply it cannot take stores nothing of the page.
    else noteWrite(appendReply(journal, s.folder.find(kRepliesFile), page.replyKept(raw, records, keptInReplies(fates.value()))));
    int pageNoDay = 0;
    for (size_t i = 0; fates.ok() && i < refuels.size(); ++i) {
        const OnlineRefuel& refuel = refuels[i];
        const auto& rec = refuel.record;
        const QString id = QString::fromLatin1(refuel.recordId);
        if (const Fate fate = fates.value()[i]; fate != Fate::Take) {
            const QString keptOut = leftOuts[i] == LeftOut::Filtered ? QStringLiteral("di una pompa esclusa")
                                    : leftOuts[i] != LeftOut::No      ? QStringLiteral("non memorizzato")
                                                                      : QString();
            s.log.logEvent(EventLog::General, notTakenLogLine(fate, keptOut, refuel.recordId));
            continue;
        }
        // Neither stored nor taken from the stock, told in the log (a day that is none also when the call ends).
        if (leftOuts[i] == LeftOut::LitresUnfit)
            s.log.logEvent(EventLog::Errors, kLitresUnfitText.arg(id) + rec.format());
        if (leftOuts[i] == LeftOut::NoDay) {
            s.log.logEvent(EventLog::Errors, kNoDayText.arg(id) + rec.format());
            ++pageNoDay;
        }
        if (leftOuts[i] != LeftOut::No) continue;
        ++pageCount;
        // Pumps beyond the tables' 99 have no tank and no probe entry.
        if (rec.pump >= 1 && rec.pump <= 99) {
            if (const int tank = m_ctx.pumps.tank(rec.pump); tank >= 1)
                m_ctx.stock.add(tank, -rec.centilitres());  // the hundredths its archive line shows
            if (refuel.probeLevel && *refuel.probeLevel > 1) {
                const double left = double(*refuel.probeLevel) - rec.litres;
                m_ctx.probeLevels.setLevel(rec.pump, int(qBound(0.0, std::trunc(left), double(kMaxProbeLevel))));
            }
        }
        noteWrite(writer.appendRecord(rec));
        const archive::ZuboxKdxLine kdx{1,        rec.pump,   rec.vehicle,     rec.driver, rec.km,
                                        rec.litres, rec.day, rec.month, rec.year % 100, rec.hour, rec.minute};
        const QByteArray kdxBytes = kdx.format(archive::ZuboxKdxLine::Variant::Online) + "\r\n";
        kdxPage += kdxBytes;
        if (refuel.pass) qrPage += vireoQrCsvLine(refuel) + "\r\n";
        else noteWrite(writer.appendExtended(rec, refuel.extended));
    }
    // A reply that could not be read to its end is not a shorter page: none of it is stored.
    if (!reader.status().ok() && writeError.isEmpty()) writeError = reader.status().error().detail;
    // zuboxKDX.txt goes with the archive files: the page is in all of them or in none. Written at once, its length
    // on the journal first.
    if (writeError.isEmpty())
        if (const auto st = journal.write(zubox, kdxPage); !st.ok()) writeError = st.error().detail;
    // The pass refuellings' file beside them: one that cannot be written is told and takes no record back.
    if (writeError.isEmpty() && !qrPage.isEmpty()) m_sideFiles.note(s, journal.append(s.folder.find(kVireoQrCsvFile), qrPage));
    if (const auto st = platform::flushToDisk(zubox); writeError.isEmpty() && !st.ok()) writeError = st.error().detail;
    zubox.close();
    if (!writeError.isEmpty()) writer.abandon(platform::failure(platform::Fault::WriteFailed, writeError));
    noteWrite(writer.close());
    // Not stored: the id stays where the last stored page left it, so the service sends the page again, and the
    // page's litres leave the stock as it was.
    const auto notStored = [&](const QString& why, const QString& text) {
        if (const auto st = journal.undo(); !st.ok()) s.log.logEvent(EventLog::Errors, st.error().detail);
        m_ctx.stock.staged(false);
        m_ctx.stock.restoreTable(pageStock);
        m_ctx.probeLevels.setLevels(pageLevels);
        settings.fluvexUltimoId = m_lastGoodId;
        s.log.logEvent(EventLog::Errors, why);
        shell::tell(s, text, msg(3), platform::Dialogs::Critical);
        return PageEnd::Failed;
    };
    if (!writeError.isEmpty()) return notStored(writeError, msg(258) + QLatin1Char('\n') + writeError);

    s.log.logEvent(EventLog::General, QStringLiteral("RX OK NEW ID:") + settings.fluvexUltimoId);
    // The id the next page is asked from must pass the check that page makes: one that is no id is not kept, nor
    // is any record of its page (kept without the id, they would come again with the next page).
    if (!isPageRecordId(settings.fluvexUltimoId, m_lastGoodId)) {
        const QString text = QStringLiteral("UltimoID error:") + platform::cp1252::decode(lastLine.left(8));
        s.log.logEvent(EventLog::Errors, text);
        if (const auto st = journal.undo(); !st.ok()) s.log.logEvent(EventLog::Errors, st.error().detail);
        m_ctx.stock.restoreTable(pageStock);
        m_ctx.probeLevels.setLevels(pageLevels);
        settings.fluvexUltimoId = m_lastGoodId;
        shell::tell(s, text);
        return PageEnd::Failed;
    }
    // The stock and the id go with the page. A stock file that cannot be written keeps the change in the pending
    // file; when neither can be written, or the settings file cannot, the page is not stored.
    const tanks::TankStock::Kept kept =
        m_ctx.stock.table() != pageStock ? m_ctx.stock.stage(pageStock, journal) : tanks::TankStock::Kept{};
    if (!kept.saved.ok() && !kept.pending.ok()) return notStored(kept.pending.error().detail, kept.message());
    platform::Status ready = journal.keeping(settings.path());
    if (ready.ok()) ready = m_ctx.saveSettings();
    // The last-km file (from VIREO.ULT, which holds every page of the call so far) and the probe levels follow the
    // records the page stores, in its change: a kill leaves them as it leaves the records. A rewrite that fails is
    // told at the end of the call and takes no record back; a journal that cannot keep them stores nothing.
    const archive::LastKmFile lastKm(s.folder, s.log);
    platform::Status lastKmWritten = m_lastKmWritten;
    platform::Status probesWritten = m_probesWritten;
    if (pageCount > 0) {
        if (ready.ok()) ready = journal.keeping(lastKm.path());
        if (ready.ok()) lastKmWritten = lastKm.update();
        if (ready.ok()) ready = journal.keeping(m_ctx.probeLevels.path());
        if (ready.ok()) probesWritten = m_ctx.probeLevels.save();
    }
    if (ready.ok()) ready = endDownloadChange(journal, m_ctx.stock, kept, s, msg(3));
    if (!ready.ok()) return notStored(ready.error().detail, msg(258) + QLatin1Char('\n') + ready.error().detail);
    m_lastKmWritten = lastKmWritten;
    m_probesWritten = probesWritten;
    m_total += pageCount;
    m_noDay += pageNoDay;
    m_lastGoodId = settings.fluvexUltimoId;
    return pageCount >= kPageSize ? PageEnd::Full : PageEnd::Last;
}

int OnlineDownload::pump1Factor(int integerPart) {
    // Pump 1 of some controllers reports 100 or 10 pulses per litre by turns; the first of the two that a call
    // sees is used for all its later records.
    if (integerPart == 100) m_mark100 = true;
    if (integerPart == 10) m_mark10 = true;
    const QString line = QString::fromLatin1(m_currentLine);
    if (integerPart == 10 && m_mark100) {
        m_ctx.services.log.logEvent(EventLog::Errors, QStringLiteral("Rif. 10 imp:") + line);
        m_mark10 = false;
        integerPart = 100;
    }
    if (integerPart == 100 && m_mark10) {
        m_ctx.services.log.logEvent(EventLog::Errors, QStringLiteral("Rif. 100 imp:") + line);
        m_mark100 = false;
        integerPart = 10;
    }
    return integerPart;
}

void OnlineDownload::finish(bool completed) {
    const auto& s = m_ctx.services;
    if (m_total > 0) {
        // Each stored page took its litres from the stock, and rewrote the probe levels and the last-km file, with
        // it; what those rewrites met is told here, whatever ended the call.
        if (completed) m_ctx.services.beeper.beep();
        shell::tellFileFailure(s, m_lastKmWritten);
        if (completed) {
            const QString text = msg(409) + QString::number(m_total);
            s.log.logEvent(EventLog::General, text);
            if (!silent()) s.dialogs.showMessage(text);
        }
        shell::tellFileFailure(s, m_probesWritten);
    } else if (completed) {
        m_ctx.services.beeper.beep();
        if (!silent()) s.dialogs.showMessage(msg(254));
        s.log.logEvent(EventLog::General, msg(254));
    }
    if (m_noDay > 0) shell::tell(s, noDayNotice(m_noDay));
    m_sideFiles.tellFirst(s);
    m_ctx.setButtonEnabled(true);
}

}  // namespace online
