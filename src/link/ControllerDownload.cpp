#include "link/ControllerDownload.h"

#include "archive/ArchiveWriter.h"
#include "archive/LastKmFile.h"
#include "archive/UnfitRecords.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"
#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/Notices.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace comlink {

namespace {
const QString kCustomerCodeFile = QStringLiteral("VIREO.COD");
const QString kZuboxKdxFile = QStringLiteral("zuboxKDX.txt");
const QString kReplyPastTheBuffer =
    QStringLiteral("La risposta della centralina supera il buffer di ricezione: nessun rifornimento memorizzato, la "
                   "centralina non e' stata azzerata e conserva tutti i rifornimenti.");
// Why a record is kept apart, as the texts that tell it say.
constexpr const char* kLitresUnfit = "litri fuori misura";
constexpr const char* kFieldUnfit = "campo fuori misura";
constexpr const char* kDayUnfit = "data inesistente";

// The lines of centraline_da_azzerare.txt that name other controllers than `heldBy`, as written to disk, and whether
// the file names `heldBy` at all. A missing file holds none; a read that fails is its error, never an empty file.
struct UnclearedLines {
    QByteArray others;
    bool own = false;

    static platform::Result<UnclearedLines> read(const QString& path, const QString& heldBy) {
        auto read = platform::text::readLines(path, ControllerDownload::kLargestUnclearedFile);
        if (!read.ok() && read.error().fault != platform::Fault::FileMissing) return read.error();
        const QString mark = QLatin1Char(' ') + heldBy + QStringLiteral(": ");
        UnclearedLines lines;
        for (const QString& line : read.ok() ? read.value() : QStringList()) {
            if (line.contains(mark)) lines.own = true;
            else lines.others += platform::text::toDisk(line) + "\r\n";
        }
        return lines;
    }
};

// The new versions of centraline_da_azzerare.txt a batch makes: `holding` with a line for each record the batch keeps
// apart (the controller holds them until it is seen cleared), in place of the controller's lines; `letGo` without
// them, what the controller's confirmed clear leaves. Neither when the file holds no line of the controller and the
// batch keeps nothing apart; no `letGo` when the batch keeps nothing apart.
struct UnclearedVersions {
    std::unique_ptr<platform::AtomicFile> holding;
    std::unique_ptr<platform::AtomicFile> letGo;

    // `heldBy`: the controller as its lines name it; `records`: the bytes of the batch's records kept apart.
    platform::Status make(const QString& path, const QString& heldBy, const QStringList& records, const QString& when) {
        const auto read = UnclearedLines::read(path, heldBy);
        if (!read.ok()) return read.error();
        const QByteArray& others = read.value().others;
        if (!read.value().own && records.isEmpty()) return platform::success();
        QByteArray held = others;
        for (const QString& bytes : records) held += archive::UnfitRecords::line(when, heldBy, bytes);
        holding = std::make_unique<platform::AtomicFile>(path);
        holding->write(held);
        if (auto st = holding->sync(); !st.ok()) return st;
        if (records.isEmpty()) return platform::success();
        letGo = std::make_unique<platform::AtomicFile>(path);
        letGo->write(others);
        return letGo->sync();
    }
};
}  // namespace

ControllerDownload::ControllerDownload(shell::Services& services, const messages::MessageTable& messages,
                                       ControllerProtocol& protocol, archive::ReportState& report,
                                       tanks::TankStock& stock, const tanks::PumpAssignment& pumps, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_messages(messages),
      m_protocol(protocol),
      m_report(report),
      m_stock(stock),
      m_pumps(pumps) {
    // The exchange itself may already have started the set-up wizard (a controller that never answered):
    // the download then does not start it a second time.
    connect(&m_protocol, &ControllerProtocol::setupLinkRequested, this, [this] { ++m_protocolWizards; });
}

ControllerDownload::Outcome ControllerDownload::run() {
    if (m_running) return {};
    m_options = m_readOptions ? m_readOptions() : Options{};
    const QString arg = m_services.programArgument.toUpper();
    m_scarico = arg == QLatin1String("SCARICO");
    m_debug = arg == QLatin1String("DEBUG") || arg.startsWith(QLatin1Char('*'));
    m_cycle = m_inAllSitesCycle && m_inAllSitesCycle();
    m_stockLowered = false;
    m_stockSaved = false;
    m_clearUnknown = false;

    // One run downloads a controller at a time, here or on another station: a second one would read its records
    // before the first cleared them. A serial port is this computer's own; an address or a number is the site's.
    const LinkSettings& link = m_protocol.settings();
    QString site = link.connectionString.toUpper();
    if (m_protocol.modemCallActive()) site = QStringLiteral("modem:") + link.dialledNumber;
    else if (!site.startsWith(QLatin1String("TCP"))) site += QLatin1Char('@') + m_services.system.computerName;
    platform::SiteLock siteLock;
    m_site = site;
    if (const auto st = siteLock.take(m_services.folder.root(), site); !st.ok()) {
        const QString text = msg(258) + QLatin1Char('\n') + st.error().detail;
        logEvent(shell::EventLog::Errors, st.error().detail);
        // Skipped, the link not even opened: the cycle counts a failed attempt, as for a port that does not open.
        if (m_cycle && m_protocol.modemCallActive()) {
            m_protocol.setModemCallActive(false);
            m_protocol.closeLink();
        }
        if (m_cycle) {
            reportLine(text);
        } else {
            m_services.dialogs.messageBox(text, msg(3), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
        }
        return {};
    }
    const auto opened = m_protocol.openLink();
    if (!opened.ok()) {
        // A TCP connection that could not be made has been reported already; the first "/C" then finds no
        // controller and the sequence takes its usual way out. The first-run notice has started the wizard.
        if (opened.error().messageNo == 141) return {};
        if (opened.error().fault != platform::Fault::LinkDropped) {
            // The unattended cycle reports the port and goes on with its next site.
            if (m_cycle) {
                reportLine(msg(2));
                return {};
            }
            m_services.dialogs.messageBox(msg(2), msg(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
            emit setupLinkRequested();
            return {};
        }
    }
    m_running = true;
    const Outcome out = sequence();
    endSteps(out);
    return out;
}

bool ControllerDownload::exchange(const QByteArray& command) { return m_protocol.sendCommand(command).ok(); }

ControllerDownload::Outcome ControllerDownload::sequence() {
    Outcome out;
    const LinkSettings& link = m_protocol.settings();
    emit acquisitionEnabled(false);
    emit messagePanel(msg(232) + link.editionName + msg(233));
    m_report.kind = archive::ReportKind::Download;
    const bool portInUse = m_protocol.modemCallActive() || !link.connectionString.startsWith(QLatin1String("TCP"));
    emit deviceChoiceEnabled(!portInUse);

    // Customer code: two equal answers.
    const int wizardsBefore = m_protocolWizards;
    if (!exchange("/C")) {
        if (!m_protocol.modemCallActive() && !m_scarico && !m_cycle && m_protocolWizards == wizardsBefore)
            emit setupLinkRequested();
        return out;
    }
    const QByteArray firstCode = reply();
    if (!exchange("/C")) return out;
    if (reply() != firstCode) {
        if (m_cycle) reportLine(msg(249));
        else m_services.dialogs.showMessage(msg(248) + QLatin1Char('\n') + msg(249));
        return out;
    }
    const int code = fieldNumber(firstCode, 3, 4);
    if (auto st = platform::text::rewrite(m_services.folder.find(kCustomerCodeFile), QString::number(code)); !st.ok())
        fileNotWritten(st.error().detail);
    emit machineCodeRead(code);

    if (!m_scarico && !m_cycle) {
        m_report.lines.clear();
        m_report.lines.resetLineCount();
        reportLine(msg(250) + m_services.clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    }
    if (m_services.programArgument.toUpper() == QLatin1String("DEBUG"))
        reportLine(QStringLiteral("RXTIMEOUT: %1 RXCHARTIMEOUT:%2").arg(link.lanRxTimeoutMs).arg(link.lanCharTimeoutMs));
    if (!m_scarico) reportLine(msg(251) + QString::number(code));

    // Stocks and totalisers: two answers that agree from character 48 on (a running pump moves the rest).
    if (!exchange("/I")) return out;
    const QByteArray firstInfo = reply();
    if (!exchange("/I")) return out;
    if (reply().mid(47, 50) != firstInfo.mid(47, 50)) {
        if (m_cycle) {
            if (!m_scarico) reportLine(msg(248));
        } else {
            m_services.dialogs.showMessage(msg(248) + QLatin1Char('\n') + msg(249));
        }
        return out;
    }
    const ControllerInfoReply info = ControllerInfoReply::parse(firstInfo, m_options.calibrationX10);
    const auto pair = [&info](const QString& label, const QString& first, const QString& second) {
        return label + QStringLiteral(" (%1->) ").arg(info.meter1Pump) + first +
               QStringLiteral(" (%1->) ").arg(info.meter2Pump) + second;
    };
    const auto totaliser = [this](const std::optional<double>& v, const QString& text) {
        return v ? numberText(*v) : text;  // a field that is not a number is shown as it came
    };
    for (const QString& line : {pair(msg(252), numberText(info.stock1), numberText(info.stock2)),
                                pair(msg(253), totaliser(info.totaliser1, info.totaliser1Text),
                                     totaliser(info.totaliser2, info.totaliser2Text))}) {
        reportLine(line);
        logEvent(shell::EventLog::General, QStringLiteral("         ") + line);
    }
    if (!m_cycle) reportLine(QString());

    // The online receiver holds the LAN modules' records: it takes them itself.
    if (link.receiverEnabled) return out;

    // The text received decides, whatever the exchange reported; but a reply longer than the receive buffer left
    // none: the controller keeps every record, nothing is stored and nothing cleared, and the user is told.
    if (const auto listed = m_protocol.sendCommand("/Y"); !listed.ok() && listed.fault() == platform::Fault::BadReply) {
        const QString text = msg(258) + QLatin1Char('\n') + kReplyPastTheBuffer;
        logEvent(shell::EventLog::Errors, text);
        notStored(text);
        return out;
    }
    // A reply cut by a dropped connection still holds its line ends: records are counted without them.
    QByteArray stream = reply();
    stream.removeIf([](char c) { return c == '\r' || c == '\n'; });
    // Records with a bad checksum: whether the controller keeps them for a new attempt is asked before the batch
    // takes the archive, so the writer lock never waits on a person. Nobody is asked in the cycle or unattended.
    std::optional<bool> keepForNewAttempt;
    if (stream.startsWith("$/R") && !m_cycle && !shell::unattendedRun(m_services)) {
        MeterConversion dryMeters(info);
        int badRecords = 0;
        const qsizetype streamEnd = walkRecords(stream, dryMeters, [&](ControllerRecord& rec) {
            if (!rec.good()) ++badRecords;
            return true;
        });
        if (badRecords > 0 && stream.mid(streamEnd, 3) == "$/K")
            keepForNewAttempt = m_services.dialogs.messageBox(msg(259), msg(260), platform::Dialogs::OkCancel,
                                                              platform::Dialogs::Warning) == platform::Dialogs::Ok;
    }
    // The batch is one change of the archive files: a kill before the controller is asked to clear leaves the
    // files as they were (the controller still holds the records), a kill after it keeps the records.
    platform::ChangeJournal journal(m_services.folder.root(), msg(232) + link.editionName + msg(233));
    QFile zubox(m_services.folder.find(kZuboxKdxFile));
    platform::AppendStart zuboxStart;
    platform::Status zuboxOpened = journal.begin();
    if (zuboxOpened.ok()) {
        zuboxOpened = journal.openAppending(zubox, &zuboxStart);
    }
    const QString source = QStringLiteral("centralina %1").arg(code, 4, 10, QLatin1Char('0'));
    const QString unclearedPath = m_services.folder.find(QLatin1String(kUnclearedFileName));
    const QString heldBy = source + QLatin1Char(' ') + m_site;
    if (!stream.startsWith("$/R")) {
        // "$/K" with no record before it: the controller holds none, so none of a batch it was not seen cleared of
        // (its clear took, its answer was lost): its lines go, and a new record equal to one of them is new.
        if (stream.startsWith("$/K")) letGoOfUncleared(journal, zuboxOpened, unclearedPath, heldBy);
        if (m_cycle) reportLine(msg(254));
        else if (!m_scarico) box(254, 255);
        return out;
    }

    archive::ArchiveWriter writer(m_services.folder);
    writer.setJournal(&journal);
    // Every archive file opens before VIREO.ULT is emptied: a failure leaves the last download in place.
    auto opened = zuboxOpened.ok() ? writer.open(archive::ArchiveWriter::kAllFiles) : zuboxOpened;
    if (!opened.ok()) {
        zubox.close();
        zuboxStart.cutBack();
        logEvent(shell::EventLog::Errors, opened.error().detail);
        m_services.dialogs.messageBox(msg(256) + QLatin1Char('\n') + opened.error().detail, msg(257), platform::Dialogs::OkOnly,
                                      platform::Dialogs::Critical);
        if (opened.fault() == platform::Fault::Busy) emit writerLockBusy();
        return out;
    }
    // The stock as the file holds it now, under the writer lock: another run may have changed it since this one read
    // it, and the batch's litres go onto that.
    m_stock.reloadForChange();
    const tanks::TankStock::Table stockBefore = m_stock.table();

    QString writeError;
    QByteArray kdxLines;  // zuboxKDX.txt's lines of the batch, written at once with their length noted
    const auto write = [&](const ControllerRecord& rec) {
        const archive::ArchiveRecordLine line = rec.archiveLine();
        platform::Status st = writer.appendUid(line, rec.uid());
        if (st.ok()) st = writer.appendRecord(line);
        if (st.ok() && m_options.uidList) kdxLines += rec.zuboxKdxLine() + "\r\n";
        if (st.ok()) st = writer.appendExtended(line, rec.extendedFields());
        if (!st.ok()) writeError = st.error().detail;
        return st.ok();
    };
    MeterConversion meters(info);
    // The records kept apart: their bytes as the file shows them, the text that tells each and why.
    struct Apart {
        QString bytes;
        QString text;
        const char* why;
    };
    std::vector<Apart> apart;
    const qsizetype end = walkRecords(stream, meters, [&](ControllerRecord& rec) {
        if (m_options.uidList && rec.uid() != 0 && m_uidNumber) {
            const int n = m_uidNumber(rec.uid());
            if (n > 0) rec.driver = n;
            if (n < 0) {
                // The card's new number is not in UIDList.txt: no record of the batch is stored, nothing cleared.
                writeError = QStringLiteral("UIDList.txt");
                return false;
            }
        }
        if (!rec.checksumOk) m_protocol.addChecksumErrors(1);
        const archive::ArchiveRecordLine line = rec.archiveLine();
        // A record the archive line cannot hold (litres of 10,000.00 or more, a day its month does not have) names no
        // refuelling the archive can place or total: kept apart whole as the controller sent it, never stored or
        // taken from the stock. The controller would send it again with every download, so the batch's other records
        // are stored and it is cleared; its checksum still counts, as any record's.
        const char* why = !line.litresFit()   ? kLitresUnfit
                          : !line.fits()       ? kFieldUnfit
                          : !line.dateExists() ? kDayUnfit
                                               : nullptr;
        if (why) {
            QString detail = QLatin1String(why);
            if (why == kLitresUnfit) detail += QStringLiteral(", pompa %1, impulsi %2").arg(rec.pump).arg(rec.pulses);
            apart.push_back({archive::UnfitRecords::bytesText(stream.mid(rec.at, rec.next - rec.at)),
                             QLatin1String(archive::UnfitRecords::kText) + line.format() + QStringLiteral(" (") +
                                 detail + QStringLiteral("): tenuto in ") + QLatin1String(kUnfitFileName),
                             why});
            if (!rec.good()) ++out.bad;
            return true;
        }
        if (rec.pump >= 1 && rec.pump <= 99) {
            m_stock.add(m_pumps.tank(rec.pump), -line.centilitres());
            m_stockLowered = true;
        }
        if (!rec.meterOk) {
            // Kept in the log with its pulses: the archive line can only show 0 litres.
            logEvent(shell::EventLog::Errors, QStringLiteral("Costante contatore non valida, pompa %1, impulsi %2: %3")
                                                  .arg(rec.pump)
                                                  .arg(rec.pulses)
                                                  .arg(rec.archiveLine().format()));
        }
        if (rec.good()) ++out.good;
        else ++out.bad;
        return write(rec);
    });
    // A record kept apart by the download of a batch the controller was not seen cleared of comes again: that
    // download's own records, in centraline_da_azzerare.txt, tell it (read under the writer lock; a file that cannot
    // be read stores nothing of the batch). Any other record goes to the file, however many equal ones it holds: the
    // controller let go of those when it took its clear.
    QByteArray keptApart;  // the lines of the records new to the file, appended with the batch
    std::vector<const char*> keptWhy;  // why each of them was kept apart
    QStringList apartBytes;
    for (const Apart& a : apart) apartBytes << a.bytes;
    if (writeError.isEmpty() && !apart.empty()) {
        const auto already = archive::UnfitRecords::kept(unclearedPath, heldBy, apartBytes);
        if (!already.ok()) writeError = already.error().detail;
        for (size_t i = 0; already.ok() && i < apart.size(); ++i) {
            if (already.value()[i]) continue;
            keptApart += archive::UnfitRecords::line(m_services.log.dateTime(), source, apart[i].bytes);
            logEvent(shell::EventLog::Errors, apart[i].text);
            reportLine(apart[i].text);
            keptWhy.push_back(apart[i].why);
        }
        if (already.ok() && keptWhy.size() < apart.size())
            logEvent(shell::EventLog::General, QStringLiteral("Rifornimenti fuori misura gia' in %1, non aggiunti di nuovo: %2")
                                                   .arg(QLatin1String(kUnfitFileName))
                                                   .arg(apart.size() - keptWhy.size()));
    }
    // The file's two new versions: with the batch's records kept apart, which the controller holds until it is seen
    // cleared, and without them, what its confirmed clear leaves. No line of this controller and none kept apart: none.
    UnclearedVersions uncleared;
    if (writeError.isEmpty()) {
        auto st = uncleared.make(unclearedPath, heldBy, apartBytes, m_services.log.dateTime());
        if (st.ok() && uncleared.holding) st = journal.replacing(uncleared.holding->tempPath(), unclearedPath);
        if (!st.ok()) writeError = st.error().detail;
    }
    // zuboxKDX.txt and the records kept apart are part of the batch: when one fails the archive files take nothing,
    // and the other way round.
    if (writeError.isEmpty())
        if (const auto st = journal.write(zubox, kdxLines); !st.ok()) writeError = st.error().detail;
    if (writeError.isEmpty() && !keptApart.isEmpty())
        if (const auto st = journal.append(m_services.folder.find(QLatin1String(kUnfitFileName)), keptApart); !st.ok())
            writeError = st.error().detail;
    if (const auto st = platform::flushToDisk(zubox); writeError.isEmpty() && !st.ok()) writeError = st.error().detail;
    zubox.close();
    if (!writeError.isEmpty()) writer.abandon(platform::failure(platform::Fault::WriteFailed, writeError));
    if (const auto closed = writer.close(); !closed.ok() && writeError.isEmpty()) writeError = closed.error().detail;
    if (!writeError.isEmpty()) {
        if (auto st = zuboxStart.cutBack(); !st.ok()) logEvent(shell::EventLog::Errors, st.error().detail);
    }

    // A stream that did not end with "$/K", or records that could not all be written: nothing is cleared.
    if (!writeError.isEmpty()) logEvent(shell::EventLog::Errors, writeError);
    if (!writeError.isEmpty() || stream.mid(end, 3) != "$/K") {
        // A batch not written is taken back whole; records written without a clear stay, as the controller does.
        const auto ended = writeError.isEmpty() ? journal.finish() : journal.undo();
        if (!ended.ok()) logEvent(shell::EventLog::Errors, ended.error().detail);
        // A file that could not be written is named with the system's reason; no record of the batch is stored.
        notStored(writeError.isEmpty() ? msg(258) : msg(258) + QLatin1Char('\n') + writeError);
        logEvent(shell::EventLog::Errors, msg(258));
        return out;
    }

    out.streamWhole = true;
    QByteArray clearReply;
    bool refused = false;
    // Without a safe place for what goes with the batch the controller is not cleared: it keeps the records, and
    // the archive files give them back.
    const auto refuse = [&](const platform::Status& why) {
        m_stock.dropPrepared();
        journal.undo();
        refused = true;
        logEvent(shell::EventLog::Errors, why.error().detail);
        notStored(msg(258) + QLatin1Char('\n') + why.error().detail);
    };
    // The last-km file follows the records in their change, whether the controller then clears or keeps them: a
    // refused batch takes it back with the records. A rewrite that fails is told below and keeps the records.
    platform::Status lastKmWritten = platform::success();
    if (out.good > 0) {
        const archive::LastKmFile lastKm(m_services.folder, m_services.log);
        if (const auto kept = journal.keeping(lastKm.path()); kept.ok()) lastKmWritten = lastKm.update();
        else refuse(kept);
    }
    platform::AppendStart pendingStart;
    std::optional<tanks::TankStock::Kept> keptPending;
    bool letGoNoted = false;  // the version without the records kept apart waits to be put in place
    // Before the controller is asked to clear, its stock change is made ready: the lowered stock beside
    // giacenze.txt or, when that file cannot be written, the change in the pending file. The batch is decided on
    // just before the clear's line end goes out: a kill before then is undone by the next start (the controller
    // still holds the records), a kill after it keeps the records and lowers the stock once.
    const auto clear = [&](bool zeroForm) {
        platform::Status ready = platform::success();
        if (m_stockLowered) {
            const QString stockPath = m_services.folder.find(QLatin1String(tanks::TankStock::kFileName));
            if (auto prepared = m_stock.prepareCurrent(); prepared.ok()) {
                ready = journal.replacing(m_stock.preparedPath(), stockPath);
            } else {
                const auto start = journal.appending(m_services.folder.find(QLatin1String(tanks::TankStock::kPendingFileName)));
                if (start.ok()) pendingStart = start.value();
                keptPending = m_stock.keepPending(stockBefore, prepared, start.ok() ? &journal : nullptr);
                ready = !start.ok() ? platform::Status(start.error()) : keptPending->pending;
            }
        }
        // Without the batch's records kept apart, what a confirmed clear leaves (and a start, should a kill come
        // after the clear went out: as the stock, the records are taken as let go).
        if (ready.ok() && uncleared.letGo) {
            ready = journal.replacing(uncleared.letGo->tempPath(), unclearedPath);
            letGoNoted = ready.ok();
        }
        if (!ready.ok()) return refuse(ready);
        // The batch is decided on just before the line end that makes the controller clear goes out.
        clearReply = clearController(code, zeroForm, [&journal] { return journal.decide(clearInterruptedText()); });
    };
    if (refused) {
        // Told: nothing more goes to the controller.
    } else if (out.bad > 0) {
        logEvent(shell::EventLog::Errors, QStringLiteral("Error on CK"));
        // Nobody to ask whether to keep the records: they stay in the controller for a new attempt.
        if (!keepForNewAttempt) {
            reportLine(msg(258));
        } else if (*keepForNewAttempt) {
            // OK keeps the records in the controller for a new attempt.
            m_protocol.receiveBuffer().clear();
        } else {
            clear(false);
        }
    } else {
        clear(true);
    }
    if (clearReply.startsWith("$/K")) {
        journal.settle();
        // The controller let go of the records it kept apart: equal ones it sends later are new.
        if (letGoNoted) journal.dropping(uncleared.holding->tempPath());
    } else {
        // Not cleared, or not confirmed: the records stay (the controller may have let go of them), the stock as
        // it was, and the controller holds the records it kept apart.
        if (letGoNoted && !refused) journal.dropping(uncleared.letGo->tempPath());
        if (!m_stock.preparedPath().isEmpty()) journal.dropping(m_stock.preparedPath());
        m_stock.dropPrepared();
        if (keptPending) pendingStart.cutBack();
        keptPending.reset();
        journal.finish();
    }
    emit messagePanel(QString());
    if (refused) return out;
    if (!keptWhy.empty()) {
        const QString text = keptApartText(keptWhy);
        if (m_cycle) reportLine(text);
        else shell::tell(m_services, text, msg(255), platform::Dialogs::Warning);
    }

    if (out.good == 0) {
        reportLine(msg(254));
        if (!m_cycle && !m_scarico) box(254, 255);
    } else {
        reportLine(msg(261) + QString::number(out.good) + QLatin1Char(' ') + msg(262));
        if (!lastKmWritten.ok()) fileNotWritten(lastKmWritten.error().detail);
        if (!m_cycle && !m_scarico) box(261, 255);
        logEvent(shell::EventLog::General, msg(263));
    }

    if (!clearReply.startsWith("$/K")) {
        if (m_clearUnknown) {
            // The clear went out whole and its answer was cut: if the controller did clear, its records never
            // come again and the stock they lowered is the stock; if it did not, they come with the next download.
            const QString text = QStringLiteral("ATTENZIONE!!! Collegamento interrotto durante l'azzeramento: i dati "
                                                "potrebbero essere stati azzerati. Controllare le giacenze.");
            logEvent(shell::EventLog::Errors, msg(264) + QLatin1String(" - ") + text);
            if (m_cycle) reportLine(text);
            else m_services.dialogs.messageBox(text, msg(264), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
            return out;
        }
        logEvent(shell::EventLog::Errors, msg(264));
        if (m_cycle) reportLine(msg(265));
        else box(265, 264, platform::Dialogs::Warning);
        return out;
    }
    out.cleared = true;
    // The controller has let go of its records: the stock they lowered is now the stock. It cannot be taken back,
    // so a stock file that cannot be written keeps the change for the next start, and the user is told.
    tanks::TankStock::Kept kept;
    if (keptPending) kept = *keptPending;
    else if (!m_stockLowered || !m_stock.commitPrepared().ok()) kept = m_stock.saveOrKeep(stockBefore);
    if (kept.untaken.isEmpty()) m_stock.noteUntaken(kept, stockBefore);
    m_stockSaved = true;
    if (auto st = journal.finish(); !st.ok()) fileNotWritten(st.error().detail);
    if (kept.toTell()) {
        const QString text = kept.message();
        if (m_cycle) reportLine(text);
        // Told in the cycle too: a run that nobody attends keeps it for the next start with a user.
        shell::tell(m_services, text, msg(3), platform::Dialogs::Critical);
    }
    return out;
}

void ControllerDownload::letGoOfUncleared(platform::ChangeJournal& journal, const platform::Status& begun,
                                          const QString& path, const QString& heldBy) {
    // Without the writer lock the file stays as it is: told when it names the controller, whose lines then stay.
    if (!journal.active()) {
        const auto read = UnclearedLines::read(path, heldBy);
        if (!read.ok()) fileNotWritten(read.error().detail);
        else if (read.value().own)
            fileNotWritten(QLatin1String(kUnclearedFileName) + QStringLiteral(": ") +
                           (begun.ok() ? QString() : begun.error().detail));
        return;
    }
    // The rewrite is the journal's change, as the batch's is: a kill leaves the file with the lines or without them.
    UnclearedVersions without;
    platform::Status st = without.make(path, heldBy, {}, {});
    if (st.ok() && without.holding) st = journal.replacing(without.holding->tempPath(), path);
    if (st.ok()) st = journal.finish();
    else journal.undo();
    if (!st.ok()) fileNotWritten(st.error().detail);
}

QByteArray ControllerDownload::clearController(int code, bool zeroForm, const std::function<platform::Status()>& beforeEnd) {
    if (m_debug) {
        exchange("/?" + QByteArray::number(code));
        m_services.dialogs.showMessage(QStringLiteral("DATI NON AZZERATI - DEBUG MODE"));
        return {};
    }
    const QByteArray command = "/X" + (zeroForm && code == 0 ? QByteArray("0000") : QByteArray::number(code));
    // Only an answered exchange can confirm the clear; a cut or failed one leaves the records counted as held.
    if (m_protocol.sendCommand(command, beforeEnd).ok()) return reply();
    m_clearUnknown = m_protocol.outcomeUnknown();
    return {};
}

void ControllerDownload::endSteps(const Outcome& out) {
    // Records read again later must not lower the stock twice: without a confirmed clear the stock in memory
    // goes back to what giacenze.txt holds.
    if (m_stockLowered && !m_stockSaved) {
        if (const auto st = m_stock.load(); !st.ok()) logEvent(shell::EventLog::Errors, st.error().detail);
    }
    emit messagePanel(QString());
    m_protocol.closeLink();
    emit deviceChoiceEnabled(true);
    emit acquisitionEnabled(true);
    m_running = false;
    if (m_cycle) {
        m_protocol.setModemCallActive(false);
        m_protocol.closeLink();
        platform::Wait(m_services.clock, 2000);
        emit allSitesStepDone(out.streamWhole);
    }
}

QString ControllerDownload::keptApartText(const std::vector<const char*>& why) {
    // How many for each reason, in the order the reasons first came.
    std::vector<std::pair<const char*, int>> counts;
    for (const char* w : why) {
        auto at = std::find_if(counts.begin(), counts.end(), [w](const auto& c) { return c.first == w; });
        if (at == counts.end()) counts.emplace_back(w, 1);
        else ++at->second;
    }
    QStringList parts;
    for (const auto& [w, n] : counts) parts << QLatin1String(w) + QStringLiteral(": ") + QString::number(n);
    return QStringLiteral("Rifornimenti non memorizzati, %1. Sono in %2 e negli EVENTI; gli altri rifornimenti sono "
                          "memorizzati.")
        .arg(parts.join(QStringLiteral("; ")), QLatin1String(kUnfitFileName));
}

QString ControllerDownload::clearInterruptedText() {
    return QStringLiteral("ATTENZIONE!!! Programma interrotto durante l'azzeramento della centralina: i rifornimenti "
                          "scaricati sono conservati e le giacenze aggiornate. Se la centralina non li ha azzerati, "
                          "il prossimo scarico li riporterà una seconda volta: controllare l'archivio e le giacenze.");
}

void ControllerDownload::fileNotWritten(const QString& detail) {
    logEvent(shell::EventLog::Errors, detail);
    const QString text = QStringLiteral("Impossibile scrivere il file ") + detail;
    if (m_cycle) reportLine(text);
    else m_services.dialogs.messageBox(text, msg(3), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
}

void ControllerDownload::reportLine(const QString& text) { m_report.lines.addReportLine(text, -1); }

void ControllerDownload::notStored(const QString& text) {
    if (m_cycle) reportLine(text);
    if (!m_cycle || shell::unattendedRun(m_services))
        m_services.dialogs.messageBox(text, msg(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

void ControllerDownload::box(int text, int caption, platform::Dialogs::Icon icon) {
    m_services.dialogs.messageBox(msg(text), msg(caption), platform::Dialogs::OkOnly, icon);
}

QString ControllerDownload::numberText(double v) const {
    QString s = QString::number(v, 'g', 15);
    if (m_options.decimalSeparator != QLatin1String(".")) s.replace(QLatin1Char('.'), m_options.decimalSeparator);
    return s;
}

}  // namespace comlink
