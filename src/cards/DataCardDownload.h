#pragma once

#include "cards/CardTransfer.h"
#include "cards/DataCardRecord.h"

#include "messages/MessageTable.h"
#include "platform/ChangeJournal.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankStock.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace cards {

// The download of a data card into the refuelling archive and the tank stock: the choice by its download state,
// the controller's own format, and the closing sequence (clear the card, write, re-read, then keep or undo the
// stock change).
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
    // The closing sequence; `notice` tells a confirmed clearing. False when the clearing failed.
    bool closeDownload(const std::function<void()>& notice, bool rebuildLastKm);

private:
    void controllerFormat();
    // The decoded lines into the archive files and the stock; false (nothing cleared, the stock as it was)
    // when a file failed or a record could not be stored.
    bool store(const datacard::Decoded& decoded, bool lowerStock);
    void box(int message);
    void memo(const QString& line);
    // The card's customer code into VIREO.COD and made the machine code; a file not written is told, the code in force
    // stays.
    void storeCustomerCode(const CardImage& card);

    CardDesk& m_desk;
    CardTransfer& m_transfer;
    tanks::TankStock& m_stock;
    tanks::TankStock::Table m_stockBefore{};  // the stock before the card's records lowered it
    // The card's records and stock change, one change until the card is cleared: a kill before the card is
    // written gives every file back (the card still holds its records), after it keeps the records.
    std::unique_ptr<platform::ChangeJournal> m_journal;
    tanks::TankStock::Kept m_kept;
    platform::Status m_lastKmWritten = platform::success();  // the rewrite of ultimadig.txt with the card's records
    bool prepareClear(bool lowerStock, bool rebuildLastKm = false);
    void endClear(bool cleared, bool lowerStock);
    const tanks::PumpAssignment& m_pumps;
    Window m_window;
    Env m_env;
};

}  // namespace cards
