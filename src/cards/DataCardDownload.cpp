#include "cards/DataCardDownload.h"

#include "cards/DataCardRecord.h"
#include "cards/DeskFiles.h"

#include "archive/ArchiveWriter.h"
#include "archive/LastKmFile.h"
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
constexpr int kClearFailed = 243;
constexpr int kBadDownload = 244;
constexpr int kBadDownloadLog = 245;
constexpr int kNoData = 246;
constexpr int kNotAValidDataCard = 56;

}  // namespace

DataCardDownload::DataCardDownload(CardDesk& desk, CardTransfer& transfer, tanks::TankStock& stock,
                                   const tanks::PumpAssignment& pumps, Window window, Env env)
    : m_desk(desk), m_transfer(transfer), m_stock(stock), m_pumps(pumps), m_window(std::move(window)),
      m_env(std::move(env)) {}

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
    if (!store(decoded, true)) return;
    memo(text(kDownloaded));
    if (card[44] == 6) {
        if (m_window.beep) m_window.beep();
        s.dialogs.messageBox(text(241) + edition + text(242), QString(), platform::Dialogs::OkOnly,
                             platform::Dialogs::Information);
    }
    closeDownload([this] { box(kDownloaded); }, true);
}

void DataCardDownload::box(int message) {
    m_env.services.dialogs.messageBox(m_env.messages.text(message), QString(), platform::Dialogs::OkOnly,
                                      platform::Dialogs::Information);
}

bool DataCardDownload::store(const datacard::Decoded& decoded, bool lowerStock) {
    const shell::Services& s = m_env.services;
    // Every archive file opens before VIREO.ULT is emptied: a file that does not open stops the download with the
    // card and the stock as they were.
    m_journal = std::make_unique<platform::ChangeJournal>(s.folder.root(), QStringLiteral("Scarico dati da carta"));
    archive::ArchiveWriter archive(s.folder);
    archive.setJournal(m_journal.get());
    platform::Status opened = m_journal->begin();
    if (opened.ok()) opened = archive.open(archive::ArchiveWriter::kRecordFiles);
    if (!opened.ok()) {
        m_journal->undo();
        s.log.logEvent(shell::EventLog::Errors, opened.error().detail);
        memo(m_env.messages.text(258));
        return false;
    }
    // The stock as the file holds it now, under the writer lock: the card's litres go onto what other runs left.
    if (lowerStock) m_stock.reloadForChange();
    m_stockBefore = m_stock.table();
    for (const auto& entry : decoded.lines) {
        archive.appendRecord(entry.line);
        if (lowerStock && entry.lowersStock) m_stock.add(m_pumps.tank(entry.line.pump), -entry.line.centilitres());
    }
    for (const QString& raw : decoded.unfit) {
        // Kept on the card for a download that can store it; the other records are in the archive.
        const QString line = QStringLiteral("Rifornimento non memorizzato, fuori misura: ") + raw;
        memo(line);
        s.log.logEvent(shell::EventLog::Errors, line);
    }
    const auto closed = archive.close();
    if (!closed.ok()) s.log.logEvent(shell::EventLog::Errors, closed.error().detail);
    if (!closed.ok() || !decoded.unfit.isEmpty()) {
        // The card keeps its data, so its next download lowers the stock again: undo this one's change.
        m_journal->undo();
        memo(m_env.messages.text(258));
        if (lowerStock) m_stock.reload();
        // No record of the card is stored then; a file that failed is named with the system's reason.
        s.dialogs.messageBox(m_env.messages.text(258) + (closed.ok() ? QString() : QLatin1Char('\n') + closed.error().detail),
                             m_env.messages.text(kError), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return false;
    }
    return true;
}

void DataCardDownload::downloadKeMate3Card(bool driverTags) {
    const datacard::KeMate3Decoded decoded = datacard::decodeKeMate3(m_desk.readImage, driverTags);
    if (!store(decoded, true)) return;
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
        },
        false);
}

void DataCardDownload::downloadKeMateTotalsCard() {
    if (m_window.clearMemo) m_window.clearMemo();
    for (const QString& line : {QStringLiteral("KE-MATE"), QStringLiteral("---------"), m_env.messages.text(558),
                                QString(), m_env.messages.text(559)})
        memo(line);
    const datacard::KeMateTotals totals = datacard::decodeKeMateTotals(m_desk.readImage, m_env.services.clock.now());
    // The heading stays when a file does not open; the tag lines come with the archive lines.
    if (!store(totals.decoded, false)) return;
    for (const QString& line : totals.memo) memo(line);
    closeDownload([this] { box(kDownloaded); }, false);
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
        memo(QStringLiteral("Non ci sono dati da scaricare."));
        return;
    }
    storeCustomerCode(card);
    s.log.logEvent(shell::EventLog::General, QStringLiteral("Scarico dati da ") + edition + QStringLiteral("900"));
    memo(QStringLiteral("Scarico dati in corso..."));
    // Shown before the records take the archive: the folder's writer lock, held from there to the card's clear,
    // never waits on a person.
    s.dialogs.showMessage(QStringLiteral("write!"));
    if (!store(datacard::decodeSeries900(card), false)) return;
    memo(QStringLiteral("Dati scaricati correttamente."));
    m_desk.editImage[44] = 0;
    if (!prepareClear(false)) return;
    m_transfer.writeCard();
    const bool cleared = m_transfer.readCard() && m_desk.readImage[44] == 0 &&
                         m_desk.readImage[CardImage::kMemoryCardMarker] == 'A';
    endClear(cleared, false);
    if (!cleared)
        s.dialogs.messageBox(QStringLiteral("Errore nell'azzeramento dei dati - Recuperare la giacenza e il "
                                            "totalizzatore dagli EVENTI!."),
                             QStringLiteral("ERRORE"), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

bool DataCardDownload::prepareClear(bool lowerStock, bool rebuildLastKm) {
    const shell::Services& s = m_env.services;
    // The stock change waits beside giacenze.txt (or in the pending file) before the card lets go of its records.
    m_kept = lowerStock ? m_stock.stage(m_stockBefore, *m_journal) : tanks::TankStock::Kept{};
    platform::Status ready = !m_kept.saved.ok() && !m_kept.pending.ok() ? m_kept.pending : platform::success();
    // The last-km file follows the card's records in their change; a rewrite that fails is told and keeps them.
    m_lastKmWritten = platform::success();
    if (ready.ok() && rebuildLastKm) {
        const archive::LastKmFile lastKm(s.folder, s.log);
        ready = m_journal->keeping(lastKm.path());
        if (ready.ok()) m_lastKmWritten = lastKm.update();
    }
    if (ready.ok())
        ready = m_journal->decide(QStringLiteral("ATTENZIONE!!! Programma interrotto durante l'azzeramento della carta: i "
                                                 "rifornimenti scaricati sono conservati e le giacenze aggiornate. Se la "
                                                 "carta non e' stata azzerata, il prossimo scarico li riporterà una seconda "
                                                 "volta: controllare l'archivio e le giacenze."));
    if (ready.ok()) return true;
    // Without a safe place for the change the card is not cleared: it keeps its records, the files give them back.
    m_journal->undo();
    m_stock.staged(false);
    m_stock.restoreTable(m_stockBefore);
    s.log.logEvent(shell::EventLog::Errors, ready.error().detail);
    memo(m_env.messages.text(258));
    s.dialogs.messageBox(m_env.messages.text(258) + QLatin1Char('\n') + ready.error().detail, m_env.messages.text(kError),
                         platform::Dialogs::OkOnly, platform::Dialogs::Critical);
    return false;
}

void DataCardDownload::endClear(bool cleared, bool lowerStock) {
    // Not cleared, or not read back: the records stay (the card may have let go of them), the stock as it was.
    if (!cleared && lowerStock) {
        if (const QString prepared = m_stock.preparedPath(); !prepared.isEmpty()) m_journal->dropping(prepared);
        m_stock.staged(false);
        m_stock.restoreTable(m_stockBefore);
    }
    shell::tellFileFailure(m_env.services, m_journal->finish());
    if (cleared && lowerStock) m_stock.staged(true);
    m_journal.reset();
}

bool DataCardDownload::closeDownload(const std::function<void()>& notice, bool rebuildLastKm) {
    const shell::Services& s = m_env.services;
    m_desk.editImage[44] = 0;
    m_desk.editImage[CardImage::kCardState] = 0;
    // The totals card lowers no stock: its records go with the card's clear all the same.
    const bool lowerStock = m_stockBefore != m_stock.table();
    if (!prepareClear(lowerStock, rebuildLastKm)) return false;
    m_transfer.writeCard();
    const bool cleared = m_transfer.readCard() && m_desk.readImage[44] == 0;
    endClear(cleared, lowerStock);
    if (!cleared)
        s.dialogs.messageBox(m_env.messages.text(kClearFailed), m_env.messages.text(kError), platform::Dialogs::OkOnly,
                             platform::Dialogs::Critical);
    if (m_window.beep) m_window.beep();
    if (!m_lastKmWritten.ok())
        s.dialogs.showMessage(QStringLiteral("Impossibile scrivere il file ") + m_lastKmWritten.error().detail);
    if (cleared) {
        notice();
        // The card has let go of its records: a stock file that could not be written keeps the change.
        if (lowerStock && m_kept.toTell())
            s.dialogs.messageBox(m_kept.message(), m_env.messages.text(kError), platform::Dialogs::OkOnly,
                                 platform::Dialogs::Critical);
    }
    return cleared;
}

}  // namespace cards
