#pragma once

#include "cards/CardTransfer.h"
#include "cards/DataCardRecord.h"
#include "cards/StoredCards.h"

#include "messages/MessageTable.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankStock.h"

#include <QtCore/QString>

#include <functional>
#include <utility>

namespace cards {

// The download of a data card into the refuelling archive and the tank stock: the choice by its download state,
// the controller's own format, and the closing sequence (clear the card, write, re-read).
//
// A card's records, the stock they lower, the last-km file, the records the archive line cannot hold and the
// card's line in StoredCards are one change, made whole before the card is written clear: whatever the clearing
// write and the re-read then do, and wherever a kill falls, each refuelling is once in the archive and once in the
// stock. A card not seen cleared keeps its line, so its next download, on any station of the folder, stores only
// what the controller added since and clears it.
class DataCardDownload {
public:
    struct Window {
        std::function<void()> clearMemo;                  // the report window's text
        std::function<void(const QString&)> memoLine;
        std::function<QString(const char* name)> fieldText;  // a card editor field as it shows the card
        std::function<void()> hideEditor;                 // PanelVirdesk
        std::function<void()> beep;
    };
    struct Env {
        const shell::Services& services;
        const messages::MessageTable& messages;
        std::function<QString()> editionName;
        std::function<QString()> readerKind;
        std::function<QString()> machineCode;
        std::function<void(const QString&)> setMachineCode;
    };

    DataCardDownload(CardDesk& desk, CardTransfer& transfer, tanks::TankStock& stock, const tanks::PumpAssignment& pumps,
                     Window window, Env env);

    // DownloadCardData: the read image's card, by its download state.
    void downloadCardData();
    // "Scarica Dati": the card the editor shows, by its customer code.
    void bitBtnScaricoDatiClick();
    // The flow-meter cards: KeMate3 records with vehicle or driver tags, and KeMate tag totals.
    void downloadKeMate3Card(bool driverTags);
    void downloadKeMateTotalsCard();
    // The 900-series memory card.
    void downloadSeries900Card();
    // The read image's data card holds nothing to download. When it is cleared and a line of StoredCards names its
    // very records, a download stored them and wrote the card clear but did not see it so (the card left before it
    // was read back, or the program was killed before the line went): the card is seen cleared now, and the line
    // leaves as that download's last step. A card not cleared, or cleared with other records, keeps the line.
    void forgetCardSeenCleared();
    // Records a data card carries that the archive line cannot hold: each appended, with the card and its bytes,
    // in the change that stores the others, for the user to find once the card is cleared.
    static constexpr const char* kUnfitFileName = "rifo_carta_scartati.txt";

private:
    enum class Stored { Now, Before, Failed };
    void controllerFormat();
    // The decoded lines into the archive files and the stock as one change, finished before the card is written:
    // Before when the card's records were stored by an earlier download (nothing written), Failed (nothing
    // stored, the card to be left as it is) when a file failed. `ownTimes`: each line carries the time the
    // controller gave its refuelling, so on a card not seen cleared each is stored only when the archive lacks it.
    Stored store(const datacard::Decoded& decoded, bool lowerStock, bool rebuildLastKm, bool ownTimes);
    // The records the line of a card not seen cleared marks as taken by its download (`taken`, by their marks;
    // `marks`: the card's, the lines' records first, then the unfit ones) taken out: as many of each as the line
    // counts, whatever the archive holds now. How many lines, how many unfit records.
    static platform::Result<std::pair<qsizetype, qsizetype>> dropTaken(QList<datacard::Decoded::Line>& lines,
                                                                       QStringList& unfit, const QStringList& marks,
                                                                       QHash<QString, int> taken);
    // For a line an earlier version wrote, which marks no record: the lines the archive holds (`archive::heldRecords`)
    // and the records rifo_carta_scartati.txt keeps for the card (`source`, as its lines name it) taken out, each
    // judged by itself. A read that fails is an error, nothing taken out.
    platform::Result<std::pair<qsizetype, qsizetype>> dropHeldOrKept(QList<datacard::Decoded::Line>& lines,
                                                                     QStringList& unfit, const QString& source) const;
    // Nothing of the card stored: told in the memo, the log and a box, with the file and the reason.
    void notStored(const QString& why);
    // The closing sequence; `notice` tells a confirmed clearing. False when the clearing was not confirmed.
    bool closeDownload(const std::function<void()>& notice);
    // A card seen cleared: its line leaves StoredCards.
    void forgetClearedCard();
    // The lines of `card` out of StoredCards, as a change of its own under the writer lock; `onlyItsRecords`: only
    // when one of them names the card's very records (read under the lock). A failure is logged.
    void forget(const StoredCards::Card& card, bool onlyItsRecords);
    void box(int message);
    void memo(const QString& line);
    // The card's customer code into VIREO.COD and made the machine code; a file not written is told, the code in force
    // stays.
    void storeCustomerCode(const CardImage& card);

    CardDesk& m_desk;
    CardTransfer& m_transfer;
    tanks::TankStock& m_stock;
    const tanks::PumpAssignment& m_pumps;
    Window m_window;
    Env m_env;
    StoredCards m_stored;
    StoredCards::Card m_card;  // the card whose line StoredCards holds, until it is seen cleared (no print: none)
    platform::Status m_lastKmWritten = platform::success();  // the rewrite of ultimadig.txt with the card's records
};

}  // namespace cards
