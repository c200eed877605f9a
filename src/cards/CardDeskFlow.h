#pragma once

#include "cards/CardTransfer.h"
#include "cards/DeskReaderSearch.h"
#include "cards/SmartCardKit.h"
#include "cards/UidList.h"

#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace cards {

// Where a data card read for a download goes, by its customer code (a factory card 99/99 under the template's).
enum class DataCardRoute { ControllerFormat, Series900, NotValid };
DataCardRoute dataCardRoute(int hi, int lo);
// Whether a data card's download state (byte 44) says it holds data to download.
bool hasDataToDownload(int downloadState);
// The next card or holder number of a series; none after 9999, the highest number a card holds.
std::optional<int> nextInSeries(int n);
// virdesk.sec's first line compared with the typed code: the line without its line end.
bool accessCodeMatches(const QByteArray& fileBytes, const QString& typed);

// The card desk on the main window: opening it (access code, reader set-up and first run, template and write
// state, first read, the data-card encoding and download dispatch), the report of a failed read, and the read,
// write and series-write buttons.
class CardDeskFlow {
public:
    // What the flow needs of the main window.
    struct Window {
        std::function<void(const QString&)> messagePanel;          // PanelMessaggi, repainted at once
        std::function<void(bool)> enableDeskButton;                // SpeedButtonVirdesk
        std::function<void(bool)> enableReadButton;                // ButtonLeggiCarta
        std::function<void(bool)> enableWriteButton;               // ButtonScriviCarta
        std::function<void(bool)> showWriteEnabled;                // its caption (47 / 50) and the buttons it governs
        std::function<void(bool)> showEditor;                      // PanelVirdesk
        std::function<void()> setEditorClock;                      // the date and time pickers to now
        std::function<void()> focusReadButton;
        std::function<bool()> fillCardEditor;
        std::function<void()> closeLink;
        std::function<void(const QString&)> setSerialDeviceName;   // the serial port component's device name
        std::function<void(const QString&)> readerStatus;          // panel 4 of the status bar
        std::function<QString()> vehicleNumberText;                // MaskEditNumeroAutomezzoWrite
        std::function<QString()> limitWriteText;                   // MaskEditLimitaWrite
        std::function<QString()> limitReadText;                    // MaskEditLimitaRead
        std::function<void(int card, int holder)> showSeriesNumbers;  // the number edits of the next card
        std::function<QString()> uidText;                          // LabelUID
        std::function<void()> beep;
    };
    // The data-card downloads, by the card's format.
    struct Downloads {
        std::function<void()> controllerFormat;
        std::function<void()> series900;
        // A data card read for a download that holds nothing to download: the end of an earlier download that
        // wrote it clear without seeing it so.
        std::function<void()> nothingToDownload;
    };
    struct Env {
        const shell::Services& services;
        const messages::MessageTable& messages;
        std::function<QString()> editionName;
        std::function<QString()> userLevel;
        std::function<QString()> readerKind;
        std::function<void(const QString&)> setReaderKind;
    };

    CardDeskFlow(CardDesk& desk, CardTransfer& transfer, DeskReaderSearch& search, DeskReaders readers,
                 SmartCardKit& kit, UidList& uids, Window window, Env env);

    Downloads downloads;

    // "Vir DeskTop": the access code of virdesk.sec when there is one, then the opening without download.
    void speedButtonVirdeskClick();
    void openCardDesk(bool download);
    // The reader that virdesk.ser names: the kind taken and the reader opened; a reader that does not open says so
    // (message 41) and the reader is searched for. False, with nothing done, when virdesk.ser cannot be read.
    bool openReaderOfFile();
    void reportDeskReadFailure(bool fromReadButton);
    void setWriteEnabled(bool on);

    void buttonLeggiCartaClick();
    void buttonScriviCartaClick();
    void buttonScriviContinuaClick();
    void bitBtnVirdeskEsciClick();
    void speedButtonUidClick();

private:
    // The first run, without virdesk.ser: false when the user did not go on.
    bool firstRun();
    void encodeDataCard();
    void dispatchDownload();
    void panel(int message);
    void clearPanel();
    void box(int message, int caption);
    QString text(int n) const { return m_env.messages.text(n); }

    CardDesk& m_desk;
    CardTransfer& m_transfer;
    DeskReaderSearch& m_search;
    DeskReaders m_readers;
    SmartCardKit& m_kit;
    UidList& m_uids;
    Window m_window;
    Env m_env;
};

}  // namespace cards
