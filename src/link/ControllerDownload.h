#pragma once

#include "link/ControllerProtocol.h"
#include "link/ControllerRecord.h"

#include "archive/ReportState.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankStock.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {
class ChangeJournal;
}

namespace comlink {

// "Acquisizione Dati": the download of a controller's refuellings into the archive files. It reads the
// customer code ("/C" twice) and the stocks and totalisers ("/I" twice), takes the records ("/Y"), writes each
// to the archive files, lowers the tank stocks, and clears the controller ("/X" and the code) only when the
// record stream came whole. giacenze.txt is rewritten only when the controller confirmed the clear; otherwise
// the stock in memory is read back from it, so records that come again never lower the stock twice.
class ControllerDownload : public QObject {
    Q_OBJECT
public:
    // The settings the download reads when it starts.
    struct Options {
        bool uidList = false;                        // UIDlist "SI": card UIDs get numbers from the UID list
        bool calibrationX10 = false;                 // autotaraturaX10 "SI"
        QString decimalSeparator = QStringLiteral(".");  // for the stock and totaliser lines of the report
    };
    // Records the archive line cannot hold (litres past its field, a day that never was), kept apart as the
    // controller sent them (archive::UnfitRecords).
    static constexpr const char* kUnfitFileName = "rifo_centralina_scartati.txt";
    // The records kept apart by the batch of each controller not seen cleared (one line each, as in kUnfitFileName,
    // the controller named by its customer code and its link): a batch of that controller judges the records it
    // keeps apart against them alone, so one sent again is kept once and a new equal one is kept too. A batch takes
    // its controller's lines out when the controller confirms its clear, and so does a download that finds the
    // controller holding no record (its clear took, the answer was lost). A controller's lines are at most one
    // batch's records kept apart; this holds many controllers with room to spare.
    static constexpr const char* kUnclearedFileName = "centraline_da_azzerare.txt";
    static constexpr qint64 kLargestUnclearedFile = 4 << 20;

    struct Outcome {
        int good = 0;
        int bad = 0;
        bool streamWhole = false;  // the record stream ended with "$/K" (the all-sites cycle's flag)
        bool cleared = false;      // the controller confirmed the clear
    };

    ControllerDownload(shell::Services& services, const messages::MessageTable& messages, ControllerProtocol& protocol,
                       archive::ReportState& report, tanks::TankStock& stock, const tanks::PumpAssignment& pumps,
                       QObject* parent = nullptr);

    void setOptions(std::function<Options()> read) { m_readOptions = std::move(read); }
    // The UID list's number for a card UID (0: none); the cards subsystem owns the list.
    void setUidNumber(std::function<int(std::uint32_t)> lookup) { m_uidNumber = std::move(lookup); }
    // True while the all-sites cycle runs: failures then go to the report window instead of boxes.
    void setAllSitesCycleCheck(std::function<bool()> check) { m_inAllSitesCycle = std::move(check); }

    // The whole download, on the event loop (the window stays alive during the waits).
    Outcome run();
    bool isRunning() const { return m_running; }

signals:
    // SpeedButtonAcquisizione: disabled for the whole download.
    void acquisitionEnabled(bool on);
    void messagePanel(const QString& text);
    // ComboBoxDeviceName: disabled while the serial port is in use.
    void deviceChoiceEnabled(bool on);
    // The customer code as the controller gave it (MachineCode).
    void machineCodeRead(int code);
    void setupLinkRequested();
    // In the all-sites cycle, after the port is closed and two seconds passed: the cycle dials the next site.
    void allSitesStepDone(bool lastSiteDownloaded);
    // The batch could not take the folder's data files: another run held them past the limit.
    void writerLockBusy();

private:
    Outcome sequence();
    // What a start tells when a kill came while the controller was being cleared.
    static QString clearInterruptedText();
    // What tells, once, the records this download kept apart: how many for each reason.
    static QString keptApartText(const std::vector<const char*>& why);
    bool exchange(const QByteArray& command);
    QByteArray reply() const { return m_protocol.receiveBuffer().bytes(); }
    // The controller answered it holds no record: its lines in kUnclearedFileName go, in `journal`'s change (`begun`:
    // how its start went).
    void letGoOfUncleared(platform::ChangeJournal& journal, const platform::Status& begun, const QString& path,
                          const QString& heldBy);
    QByteArray clearController(int code, bool zeroForm, const std::function<platform::Status()>& beforeEnd);
    bool storeRecords(const QByteArray& stream, const ControllerInfoReply& info, Outcome& out);
    void endSteps(const Outcome& out);

    QString msg(int n) const { return m_messages.text(n); }
    // A file that could not be written outside the batch (VIREO.COD, ultimadig.txt): logged and told, the download goes on.
    void fileNotWritten(const QString& detail);
    void reportLine(const QString& text);
    // A batch not stored: in the all-sites cycle a report line (and, in a run nobody attends, a notice for the next
    // start with a user); otherwise a box.
    void notStored(const QString& text);
    void box(int text, int caption, platform::Dialogs::Icon icon = platform::Dialogs::Information);
    void logEvent(int category, const QString& text) const { m_services.log.logEvent(category, text); }
    QString numberText(double v) const;

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    ControllerProtocol& m_protocol;
    archive::ReportState& m_report;
    tanks::TankStock& m_stock;
    const tanks::PumpAssignment& m_pumps;
    std::function<Options()> m_readOptions;
    std::function<int(std::uint32_t)> m_uidNumber;
    std::function<bool()> m_inAllSitesCycle;

    // State of the running download.
    Options m_options;
    bool m_running = false;
    bool m_cycle = false;
    bool m_scarico = false;
    bool m_debug = false;
    bool m_stockLowered = false;
    bool m_stockSaved = false;
    bool m_clearUnknown = false;  // the clear's reply was cut: the controller may have cleared
    int m_protocolWizards = 0;
    QString m_site;  // the link the controller is reached by, as the site lock names it
};

}  // namespace comlink
