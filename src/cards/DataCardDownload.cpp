#include "cards/DataCardDownload.h"

#include "cards/DataCardRecord.h"
#include "cards/DeskFiles.h"

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveWriter.h"
#include "archive/HeldRecords.h"
#include "archive/LastKmFile.h"
#include "archive/UnfitRecords.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"
#include "shell/Notices.h"

namespace cards {

namespace {

constexpr int kError = 3;
constexpr int kDownloadFrom = 236;
constexpr int kDownloadOf = 237;
constexpr int kTotaliser = 238;
constexpr int kTankStock = 239;
constexpr int kDownloaded = 240;
constexpr int kBadDownload = 244;
constexpr int kBadDownloadLog = 245;
constexpr int kNoData = 246;
constexpr int kNotAValidDataCard = 56;

}  // namespace

DataCardDownload::DataCardDownload(CardDesk& desk, CardTransfer& transfer, tanks::TankStock& stock,
                                   const tanks::PumpAssignment& pumps, Window window, Env env)
    : m_desk(desk), m_transfer(transfer), m_stock(stock), m_pumps(pumps), m_window(std::move(window)),
      m_env(std::move(env)), m_stored(m_env.services.folder) {}

void DataCardDownload::memo(const QString& line) {
    if (m_window.memoLine) m_window.memoLine(line);
}

void DataCardDownload::bitBtnScaricoDatiClick() {
    if (m_window.hideEditor) m_window.hideEditor();
    const int hi = m_desk.readImage[32];
    const int lo = m_desk.readImage[33];
    if ((hi >= 22 && hi <= 29) || (hi >= 50 && hi <= 89)) {
        downloadCardData();
    } else if (hi >= 90 && lo < 99) {
        downloadSeries900Card();
    } else {
        // Said, not passed over in silence: the user pressed the button for this card.
        if (m_window.beep) m_window.beep();
        m_env.services.dialogs.showMessage(m_env.messages.text(kNotAValidDataCard));
    }
}

void DataCardDownload::downloadCardData() {
    const int kind = m_desk.readImage.kind();
    if (kind != static_cast<int>(CardKind::Data) && kind != static_cast<int>(CardKind::DataAlt)) return;
    switch (m_desk.readImage[44]) {
    case 10:
        downloadKeMate3Card(false);
        return;
    case 11:
        downloadKeMate3Card(true);
        return;
    case 9:
        downloadKeMateTotalsCard();
        return;
    case 2:
    case 3:
    case 6:
        controllerFormat();
        return;
    case 4:
        m_env.services.dialogs.messageBox(m_env.messages.text(kBadDownload), m_env.messages.text(kError),
                                          platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        m_env.services.log.logEvent(shell::EventLog::Errors, m_env.messages.text(kBadDownloadLog));
        return;
    default:
        forgetCardSeenCleared();
        memo(m_env.messages.text(kNoData));
        return;
    }
}

void DataCardDownload::storeCustomerCode(const CardImage& card) {
    const QString code = QString::number(card.customerCode());
    if (const auto st = platform::text::rewrite(m_env.services.folder.find(QStringLiteral("VIREO.COD")), code); st.ok())
        m_env.setMachineCode(code);
    else
        shell::tellFileFailure(m_env.services, st);
}

void DataCardDownload::controllerFormat() {
    const shell::Services& s = m_env.services;
    const auto text = [this](int n) { return m_env.messages.text(n); };
    const CardImage& card = m_desk.readImage;
    storeCustomerCode(card);
    const QString edition = m_env.editionName();
    s.log.logEvent(shell::EventLog::General, text(kDownloadFrom) + edition);
    shell::tellFileFailure(s, platform::text::rewrite(s.folder.find(QStringLiteral("NOPC.TXT")), QStringLiteral("SCARICO DA CARTA")));
    if (m_window.clearMemo) m_window.clearMemo();

    const QString machine = m_env.machineCode();
    if (machine < QLatin1String("7999") || machine > QLatin1String("8999")) {
        const auto field = [this](const char* name) { return m_window.fieldText ? m_window.fieldText(name) : QString(); };
        const QString dated = text(kDownloadOf) + field("MaskEditDataUltimoScaricoRead");
        memo(dated);
        s.log.logEvent(shell::EventLog::General, dated);
        if (edition != QLatin1String("TARN TQ55")) {
            const QString pump1 = field("MaskEditNumeroErog1").trimmed();
            const QString pump2 = field("MaskEditNumeroErog2").trimmed();
            const QStringList summary = {
                text(kTotaliser) + pump1 + QLatin1Char(' ') + field("MaskEditTotal1"),
                text(kTotaliser) + pump2 + QLatin1Char(' ') + field("MaskEditTotal2"),
                text(kTankStock) + pump1 + QLatin1Char(' ') + field("MaskEditGiac1"),
                text(kTankStock) + pump2 + QLatin1Char(' ') + field("MaskEditGiac2"),
            };
            for (const QString& line : summary) memo(line);
            s.log.logEvent(shell::EventLog::General, dated);
            for (const QString& line : summary) s.log.logEvent(shell::EventLog::General, QStringLiteral("        ") + line);
        }
    }

    const datacard::Decoded decoded = datacard::decodeController(card, desk::mifareReader(m_env.readerKind()));
    if (store(decoded, true, true, true) == Stored::Failed) return;
    memo(text(kDownloaded));
    if (card[44] == 6) {
        if (m_window.beep) m_window.beep();
        s.dialogs.messageBox(text(241) + edition + text(242), QString(), platform::Dialogs::OkOnly,
                             platform::Dialogs::Information);
    }
    closeDownload([this] { box(kDownloaded); });
}

void DataCardDownload::box(int message) {
    m_env.services.dialogs.messageBox(m_env.messages.text(message), QString(), platform::Dialogs::OkOnly,
                                      platform::Dialogs::Information);
}

void DataCardDownload::notStored(const QString& why) {
    const shell::Services& s = m_env.services;
    s.log.logEvent(shell::EventLog::Errors, why);
    memo(m_env.messages.text(258));
    s.dialogs.messageBox(m_env.messages.text(258) + QLatin1Char('\n') + why, m_env.messages.text(kError),
                         platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

namespace {

// The items flagged taken out; how many.
template <class List>
qsizetype dropFlagged(List& items, const std::vector<bool>& flagged) {
    List fresh;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!flagged[size_t(i)]) fresh.append(items[i]);
    const qsizetype dropped = items.size() - fresh.size();
    items = std::move(fresh);
    return dropped;
}

}  // namespace

platform::Result<std::pair<qsizetype, qsizetype>> DataCardDownload::dropTaken(QList<datacard::Decoded::Line>& lines,
                                                                         QStringList& unfit, const QStringList& marks,
                                                                         QHash<QString, int> taken) {
    // `marks` holds the lines' records first, then the unfit ones, as the card gave them.
    const auto flags = [&](qsizetype count, qsizetype first) {
        std::vector<bool> flagged(size_t(count), false);
        for (qsizetype i = 0; i < count; ++i) {
            int& left = taken[marks.value(first + i)];
            if (left > 0) {
                --left;
                flagged[size_t(i)] = true;
            }
        }
        return flagged;
    };
    const qsizetype lineCount = lines.size();
    const std::vector<bool> lineFlags = flags(lineCount, 0);
    const std::vector<bool> unfitFlags = flags(unfit.size(), lineCount);
    return std::pair(dropFlagged(lines, lineFlags), dropFlagged(unfit, unfitFlags));
}

platform::Result<std::pair<qsizetype, qsizetype>> DataCardDownload::dropHeldOrKept(QList<datacard::Decoded::Line>& lines,
                                                                              QStringList& unfit,
                                                                              const QString& source) const {
    std::vector<QByteArray> asked;
    asked.reserve(size_t(lines.size()));
    for (const auto& entry : lines) asked.push_back(entry.line.bytes());
    const auto held = archive::heldRecords(m_env.services.folder.find(archive::files::kCumulative), asked);
    if (!held.ok()) return held.error();
    const auto kept =
        archive::UnfitRecords::kept(m_env.services.folder.find(QLatin1String(kUnfitFileName)), source, unfit);
    if (!kept.ok()) return kept.error();
    return std::pair(dropFlagged(lines, held.value()), dropFlagged(unfit, kept.value()));
}

DataCardDownload::Stored DataCardDownload::store(const datacard::Decoded& decoded, bool lowerStock, bool rebuildLastKm,
                                                 bool ownTimes) {
    const shell::Services& s = m_env.services;
    const CardImage& card = m_desk.readImage;
    m_card = {};
    m_lastKmWritten = platform::success();
    const StoredCards::Card stored = StoredCards::of(card, desk::mifareReader(m_env.readerKind()), decoded.sources());
    const auto alreadyStored = [&] {
        const QString line = QStringLiteral("I rifornimenti di questa carta sono gia' stati scaricati: la carta viene azzerata.");
        memo(line);
        s.log.logEvent(shell::EventLog::General, line);
        m_card = stored;
    };
    // The lines this download stores and the records it keeps apart: every one of a card seen cleared, only the new
    // ones of a card that was not.
    QList<datacard::Decoded::Line> lines = decoded.lines;
    QStringList unfit = decoded.unfit;
    const QString shownName = QStringLiteral("carta %1/%2").arg(card.customerCode(), 4, 10, QLatin1Char('0'))
                                  .arg(card.cardNumber(), 4, 10, QLatin1Char('0'));
    platform::ChangeJournal journal(s.folder.root(), QStringLiteral("Scarico dati da carta"));
    platform::Status ready = journal.begin();
    if (ready.ok()) {
        // Read under the writer lock: a download that stored this card's records without seeing it cleared may
        // have run on another station, or been killed after its change.
        const auto standing = m_stored.standing(stored);
        if (!standing.ok()) {
            ready = standing.error();
        } else if (standing.value().sameRecords) {
            journal.undo();
            alreadyStored();
            return Stored::Before;
        } else if (standing.value().notCleared && ownTimes) {
            // The controller went on writing the card, or wrote it again from its start: each record it dated is
            // recognised by itself, so those the download that could not clear the card stored do not go in
            // again, nor do the ones it kept apart, and the ones added since do.
            const bool marked = standing.value().marked;
            platform::Result<std::pair<qsizetype, qsizetype>> dropped =
                marked ? dropTaken(lines, unfit, stored.records, standing.value().taken) : dropHeldOrKept(lines, unfit, shownName);
            if (!dropped.ok()) {
                ready = dropped.error();
            } else if (lines.isEmpty() && unfit.isEmpty()) {
                journal.undo();
                alreadyStored();
                return Stored::Before;
            } else {
                const auto tell = [&](const QString& text, qsizetype count) {
                    if (count == 0) return;
                    const QString line = text.arg(count);
                    memo(line);
                    s.log.logEvent(shell::EventLog::General, line);
                };
                // What the line of the card says, or for an earlier version's line what the archive holds.
                tell(marked ? QStringLiteral("Rifornimenti della carta gia' scaricati, non memorizzati di nuovo: %1")
                            : QStringLiteral("Rifornimenti della carta gia' in archivio, non memorizzati di nuovo: %1"),
                     dropped.value().first);
                tell(QStringLiteral("Rifornimenti fuori misura della carta gia' in %1, non aggiunti di nuovo: %2")
                         .arg(QLatin1String(kUnfitFileName), QStringLiteral("%1")),
                     dropped.value().second);
            }
        }
    }
    // Every archive file opens before VIREO.ULT is emptied: a file that does not open stops the download with the
    // card and the stock as they were.
    archive::ArchiveWriter archive(s.folder);
    archive.setJournal(&journal);
    if (ready.ok()) ready = archive.open(archive::ArchiveWriter::kRecordFiles);
    if (!ready.ok()) {
        journal.undo();
        notStored(ready.error().detail);
        return Stored::Failed;
    }
    // The stock as the file holds it now, under the writer lock: the card's litres go onto what other runs left.
    if (lowerStock) m_stock.reloadForChange();
    const tanks::TankStock::Table before = m_stock.table();
    for (const auto& entry : lines) {
        archive.appendRecord(entry.line);
        if (lowerStock && entry.lowersStock) m_stock.add(m_pumps.tank(entry.line.pump), -entry.line.centilitres());
    }
    QByteArray keptApart;
    for (const QString& raw : unfit) {
        const QString line = QLatin1String(archive::UnfitRecords::kText) + raw;
        memo(line);
        s.log.logEvent(shell::EventLog::Errors, line + QStringLiteral(" (") + shownName + QLatin1Char(')'));
        keptApart += archive::UnfitRecords::line(s.log.dateTime(), shownName, raw);
    }
    ready = archive.close();
    if (ready.ok() && !keptApart.isEmpty())
        ready = journal.append(s.folder.find(QLatin1String(kUnfitFileName)), keptApart);
    // The stock change waits beside giacenze.txt (or in the pending file) for the change to put it in place.
    const bool stockChanged = m_stock.table() != before;
    tanks::TankStock::Kept kept;
    if (ready.ok() && stockChanged) {
        kept = m_stock.stage(before, journal);
        if (!kept.saved.ok() && !kept.pending.ok()) ready = kept.pending;
    }
    // The last-km file follows the card's records in their change; a rewrite that fails is told and keeps them.
    if (ready.ok() && rebuildLastKm) {
        const archive::LastKmFile lastKm(s.folder, s.log);
        ready = journal.keeping(lastKm.path());
        if (ready.ok()) m_lastKmWritten = lastKm.update();
    }
    const bool anyRecord = !lines.isEmpty() || !unfit.isEmpty();
    if (ready.ok() && anyRecord) ready = m_stored.add(journal, stored, s.log.dateTime());
    if (ready.ok()) ready = journal.decide();
    if (!ready.ok()) {
        // Without every file of the change the card is not cleared: it keeps its records, the files give them back.
        journal.undo();
        m_stock.staged(false);
        m_stock.restoreTable(before);
        m_lastKmWritten = platform::success();
        notStored(ready.error().detail);
        return Stored::Failed;
    }
    shell::tellFileFailure(s, journal.finish());
    if (stockChanged) m_stock.staged(true);
    if (anyRecord) m_card = stored;
    if (kept.toTell())
        s.dialogs.messageBox(kept.message(), m_env.messages.text(kError), platform::Dialogs::OkOnly,
                             platform::Dialogs::Critical);
    if (!unfit.isEmpty()) {
        // The first few with their bytes; all of them are in the file and the log.
        constexpr int kShown = 10;
        QString text = QStringLiteral("Rifornimenti non memorizzati, fuori misura: %1\n").arg(unfit.size());
        for (const QString& raw : unfit.mid(0, kShown)) text += raw + QLatin1Char('\n');
        if (unfit.size() > kShown) text += QStringLiteral("...\n");
        text += QStringLiteral("I loro byte sono in %1 e negli EVENTI; gli altri rifornimenti della carta sono memorizzati.")
                    .arg(QLatin1String(kUnfitFileName));
        s.dialogs.messageBox(text, m_env.messages.text(kError), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
    }
    return Stored::Now;
}

void DataCardDownload::downloadKeMate3Card(bool driverTags) {
    const datacard::KeMate3Decoded decoded = datacard::decodeKeMate3(m_desk.readImage, driverTags);
    if (store(decoded, true, false, true) == Stored::Failed) return;
    closeDownload(
        [&] {
            if (decoded.endFound) {
                box(kDownloaded);
                return;
            }
            // Every place of the card was used: the meter holds more.
            if (m_window.beep) m_window.beep();
            m_env.services.dialogs.messageBox(m_env.messages.text(241) + m_env.editionName() + m_env.messages.text(242),
                                              QString(), platform::Dialogs::OkOnly, platform::Dialogs::Information);
        });
}

void DataCardDownload::downloadKeMateTotalsCard() {
    if (m_window.clearMemo) m_window.clearMemo();
    for (const QString& line : {QStringLiteral("KE-MATE"), QStringLiteral("---------"), m_env.messages.text(558),
                                QString(), m_env.messages.text(559)})
        memo(line);
    const datacard::KeMateTotals totals = datacard::decodeKeMateTotals(m_desk.readImage, m_env.services.clock.now());
    // The heading stays when a file does not open; the tag lines come with the archive lines.
    // Its lines are dated by the download: only the card's very bytes tell a totals card stored before.
    if (store(totals.decoded, false, false, false) == Stored::Failed) return;
    for (const QString& line : totals.memo) memo(line);
    closeDownload([this] { box(kDownloaded); });
}

void DataCardDownload::downloadSeries900Card() {
    const shell::Services& s = m_env.services;
    const CardImage& card = m_desk.readImage;
    if (card[CardImage::kMemoryCardMarker] != 'A') {
        memo(QStringLiteral("La carta non e' una VirCard!"));
        return;
    }
    if (card.kind() != static_cast<int>(CardKind::Data)) return;
    const QString edition = m_env.editionName();
    if (card[44] == 4) {
        s.dialogs.messageBox(QStringLiteral("Attenzione - Lo scarico non e' avvenuto correttamente!\nRipetere lo scarico "
                                            "dati nell'apparecchiatura ") + edition + QStringLiteral(" 900."),
                             QStringLiteral("Errore nello scarico"), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        s.log.logEvent(shell::EventLog::Errors, QStringLiteral("Errore nello scarico dei dati dalla carta."));
        return;
    }
    if (card[44] != 2 && card[44] != 3) {
        forgetCardSeenCleared();
        memo(QStringLiteral("Non ci sono dati da scaricare."));
        return;
    }
    storeCustomerCode(card);
    s.log.logEvent(shell::EventLog::General, QStringLiteral("Scarico dati da ") + edition + QStringLiteral("900"));
    memo(QStringLiteral("Scarico dati in corso..."));
    // Shown before the records take the archive: the folder's writer lock, held while they go in, never waits on
    // a person.
    s.dialogs.showMessage(QStringLiteral("write!"));
    if (store(datacard::decodeSeries900(card), false, false, true) == Stored::Failed) return;
    memo(QStringLiteral("Dati scaricati correttamente."));
    m_desk.editImage[44] = 0;
    m_transfer.writeCard();
    const bool cleared = m_transfer.readCard() && m_desk.readImage[44] == 0 &&
                         m_desk.readImage[CardImage::kMemoryCardMarker] == 'A';
    if (cleared) {
        forgetClearedCard();
        return;
    }
    s.dialogs.messageBox(QStringLiteral("Errore nell'azzeramento dei dati - Recuperare la giacenza e il "
                                        "totalizzatore dagli EVENTI!."),
                         QStringLiteral("ERRORE"), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

void DataCardDownload::forgetClearedCard() {
    if (m_card.print.isEmpty()) return;
    forget(m_card, false);
    m_card = {};
}

void DataCardDownload::forgetCardSeenCleared() {
    CardImage card = m_desk.readImage;
    const int kind = card.kind();
    if (kind != static_cast<int>(CardKind::Data) && kind != static_cast<int>(CardKind::DataAlt)) return;
    // Every download writes 0 here as it clears the card; the controller writes another state with its records.
    if (card[44] != 0) return;
    // Its line names it as its download did.
    if (!m_desk.underTemplateCode(card)) return;
    forget(StoredCards::of(card, desk::mifareReader(m_env.readerKind())), true);
}

void DataCardDownload::forget(const StoredCards::Card& card, bool onlyItsRecords) {
    const shell::Services& s = m_env.services;
    platform::ChangeJournal journal(s.folder.root(), QStringLiteral("Scarico dati da carta: carta azzerata"));
    platform::Status st = journal.begin();
    if (st.ok() && onlyItsRecords) {
        // Read under the lock: the start or the lock's first hold has ended what a killed download left.
        const auto standing = m_stored.standing(card);
        if (!standing.ok()) {
            st = standing.error();
        } else if (!standing.value().sameRecords) {
            journal.undo();
            return;
        }
    }
    if (st.ok()) st = m_stored.remove(journal, card);
    if (st.ok()) st = journal.finish();
    else journal.undo();
    // Logged, not shown: the card's records are stored once, and its next download after its controller wrote it
    // again judges each record by itself against the archive.
    if (!st.ok()) s.log.logEvent(shell::EventLog::Errors, st.error().detail);
}

bool DataCardDownload::closeDownload(const std::function<void()>& notice) {
    const shell::Services& s = m_env.services;
    m_desk.editImage[44] = 0;
    m_desk.editImage[CardImage::kCardState] = 0;
    m_transfer.writeCard();
    const bool cleared = m_transfer.readCard() && m_desk.readImage[44] == 0;
    if (cleared) {
        forgetClearedCard();
    } else {
        // The records and the stock are stored already: the download of the card as it then stands only clears it.
        s.dialogs.messageBox(QStringLiteral("Errore nell'azzeramento dei dati.\nI rifornimenti sono memorizzati e la "
                                            "giacenza aggiornata.\nRifare lo scarico dati per azzerare la carta: i "
                                            "rifornimenti non saranno memorizzati una seconda volta."),
                             m_env.messages.text(kError), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
    }
    if (m_window.beep) m_window.beep();
    if (!m_lastKmWritten.ok())
        s.dialogs.showMessage(QStringLiteral("Impossibile scrivere il file ") + m_lastKmWritten.error().detail);
    if (cleared) notice();
    return cleared;
}

}  // namespace cards
