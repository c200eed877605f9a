/*
 * Finds the attached desk reader and opens the one the current kind names. The search asks the
 * user first, then tries the RF library, the contactless USB reader, the memory-card kit and the
 * serial ports, stopping at the first that answers. A find is written to the reader kind file and
 * handed to the window, whose kind is the state that the search and openDeskReader share. The
 * serial scan leans on this: it sets each port name as the kind, then opens it through
 * openDeskReader.
 */
#include "cards/DeskReaderSearch.h"

#include "cards/DeskFiles.h"
#include "shell/Notices.h"

#include <exception>

namespace cards {

namespace {

// Numbers of texts in the message table, except the last constant, which counts waits of 100 ms.
constexpr int kChipDriveSearching = 91;
constexpr int kAskSearch = 132;
constexpr int kAskSearchCaption = 133;
constexpr int kFound = 134;
constexpr int kContactlessMissing = 135;
constexpr int kReaderMissing = 145;
constexpr int kKitMissing = 147;
constexpr int kModemUp = 154;
constexpr int kTryingPort = 171;
constexpr int kDetected = 173;
constexpr int kDetectedCaption = 179;
constexpr int kPortFailed = 187;
constexpr int kChipDriveAbsent = 188;
constexpr int kChipDriveFound = 189;
constexpr int kFoundOnPort = 190;
constexpr int kSerialFound = 191;
constexpr int kSerialAbsent = 192;
constexpr int kNothingFound = 193;
constexpr int kChipDriveWakeRounds = 10;

// The status is looked for in the first line alone and compared whole; an empty answer matches no
// status.
bool statusIs(const QStringList& lines, const char* status) {
    return !lines.isEmpty() && lines.first() == QLatin1String(status);
}

}  // namespace

// The window's readerKind and setReaderKind are called without a test and must be given; its other
// functions may be left empty. The kit's callback holds this object's address, so the object must
// outlive the searches the kit runs.
DeskReaderSearch::DeskReaderSearch(DeskReaders readers, SmartCardKit& kit, CardTransfer& transfer,
                                   platform::SerialPort& port, const shell::Services& services,
                                   const messages::MessageTable& messages, Window window)
    : m_readers(readers), m_kit(kit), m_transfer(transfer), m_port(port), m_services(services),
      m_messages(messages), m_window(std::move(window)) {
    // The kit's own search of the serial ports keeps its notice on the panel.
    m_kit.onDeviceSearch = [this](int, int) {
        if (m_window.messagePanel) m_window.messagePanel(m_messages.text(kChipDriveSearching));
    };
}

void DeskReaderSearch::progress(int message, const QString& tail) {
    if (m_window.reportLine) m_window.reportLine(m_messages.text(message) + tail);
}

// A kind file that cannot be written is told to the user, but the kind still takes effect in the
// window.
void DeskReaderSearch::found(const QString& kind) {
    shell::tellFileFailure(m_services, desk::writeReaderKind(m_services.folder, kind));
    m_window.setReaderKind(kind);
    if (m_window.hideReport) m_window.hideReport();
}

void DeskReaderSearch::searchDeskReader() {
    platform::Dialogs& dialogs = m_services.dialogs;
    if (m_window.modemCallActive && m_window.modemCallActive()) {
        dialogs.showMessage(m_messages.text(kModemUp));
        return;
    }
    const int answer = dialogs.messageBox(m_messages.text(kAskSearch), m_messages.text(kAskSearchCaption),
                                          platform::Dialogs::OkCancel, platform::Dialogs::Question);
    if (answer == platform::Dialogs::Ok) {
        if (m_window.clearReport) m_window.clearReport();
        bool done = false;
        try {
            done = m_readers.rf.openRfDeskLibrary();
        } catch (...) {
            // An exception from the RF library counts as no such reader, so the search goes on to
            // the next one.
            done = false;
        }
        if (done) {
            dialogs.showMessage(m_messages.text(kFound));
            found(QStringLiteral("VirDeskRF"));
        } else if (m_readers.rfLink.isPresent()) {
            dialogs.showMessage(m_messages.text(kFound));
            found(QStringLiteral("VirDeskCL"));
            done = true;
        } else {
            progress(kContactlessMissing);
            // The ports are scanned only when the memory-card reader was not found.
            done = searchChipDrive() || scanPorts();
        }
    }
    // Reached after Cancel as well as after a search, whatever its result.
    if (m_window.enableDeskButton) m_window.enableDeskButton();
}

bool DeskReaderSearch::searchChipDrive() {
    if (!m_kit.activate()) {
        progress(kKitMissing);
        return false;
    }
    // The kit's own search of the ports is started only when it does not already report a valid
    // device.
    if (!statusIs(m_kit.deviceInfo(), "Status=valid")) {
        progress(kChipDriveSearching);
        if (m_window.messagePanel) m_window.messagePanel(m_messages.text(kChipDriveSearching));
        if (!m_kit.textCommand(QStringLiteral("Device,SearchComPort"), QString()).ok()) {
            progress(kChipDriveAbsent);
            return false;
        }
    }
    // One error is not taken as final: the kit is asked again after a second, and only a second
    // error means the reader is absent.
    if (statusIs(m_kit.cardInfo(), "Status=error")) {
        platform::Wait(m_services.clock, 1000);
        if (statusIs(m_kit.cardInfo(), "Status=error")) {
            progress(kChipDriveAbsent);
            return false;
        }
    }
    if (m_window.messagePanel) m_window.messagePanel(QString());
    m_services.log.logEvent(shell::EventLog::SerialPort, QStringLiteral("ChipDrive rilevato."));
    found(QStringLiteral("CHIPDRIVE"));
    m_services.dialogs.messageBox(m_messages.text(kChipDriveFound), m_messages.text(kDetected),
                                  platform::Dialogs::OkOnly, platform::Dialogs::Information);
    return true;
}

bool DeskReaderSearch::scanPorts() {
    if (m_window.closeLink) m_window.closeLink();
    // Kept because every port tried below overwrites the kind.
    const QString before = m_window.readerKind();
    const QStringList ports = m_window.portNames ? m_window.portNames() : QStringList();
    // Two passes over the whole list, so a reader that missed its first turn gets another: three
    // silent ports make six tries. With no port names neither pass does anything and the closing
    // message follows.
    for (int round = 0; round < 2; ++round) {
        for (const QString& name : ports) {
            progress(kTryingPort, name);
            m_port.close();
            // Must come before openDeskReader, which takes the name of the port to open from the
            // window's kind.
            m_window.setReaderKind(name);
            if (m_window.readerStatus) m_window.readerStatus(name);
            if (!openDeskReader().ok()) {
                progress(kPortFailed);
                continue;
            }
            // A port that opens proves little, as another device may sit on it: it is accepted
            // only when a card is read through it.
            if (m_transfer.readCard()) {
                const QString text = m_messages.text(kFoundOnPort) + name;
                progress(kFoundOnPort, name);
                m_services.log.logEvent(shell::EventLog::SerialPort, text);
                // The kind is already this port's name, so only the file is left to write; the
                // report window stays open with the list of tries.
                shell::tellFileFailure(m_services, desk::writeReaderKind(m_services.folder, name));
                m_services.dialogs.messageBox(m_messages.text(kSerialFound), m_messages.text(kDetected),
                                              platform::Dialogs::OkOnly, platform::Dialogs::Information);
                if (m_window.selectPort) m_window.selectPort(name);
                return true;
            }
            progress(kSerialAbsent);
            if (m_window.closeLink) m_window.closeLink();
        }
    }
    // Nothing answered: the kind stays what it was, not the last port tried.
    m_window.setReaderKind(before);
    m_services.dialogs.messageBox(m_messages.text(kNothingFound), m_messages.text(kDetectedCaption),
                                  platform::Dialogs::OkOnly, platform::Dialogs::Warning);
    return false;
}

platform::Status DeskReaderSearch::openDeskReader() {
    // During a modem call no reader is opened or woken, and the caller gets success.
    if (m_window.modemCallActive && m_window.modemCallActive()) return platform::success();
    const QString kind = m_window.readerKind();
    switch (desk::readerFamily(kind)) {
    case desk::ReaderFamily::RfLibrary:
        // The message box is all that reports a missing reader here; the status stays success, as
        // for the USB reader and the kit below. Only the serial branch can return a failure, which
        // scanPorts needs to pass on to the next port.
        if (!m_readers.rf.openRfDeskLibrary()) m_services.dialogs.showMessage(m_messages.text(kReaderMissing));
        return platform::success();
    case desk::ReaderFamily::ContactlessUsb:
        if (!m_readers.rfLink.isPresent()) m_services.dialogs.showMessage(m_messages.text(kReaderMissing));
        return platform::success();
    case desk::ReaderFamily::ChipDrive:
        if (!m_kit.activate()) {
            m_services.dialogs.showMessage(m_messages.text(kKitMissing));
            return platform::success();
        }
        // The kit may still be starting: let it settle for up to a second, the window alive meanwhile.
        for (int i = 0; i < kChipDriveWakeRounds && statusIs(m_kit.cardInfo(), "Status=wait"); ++i)
            platform::Wait(m_services.clock, 100);
        return platform::success();
    case desk::ReaderFamily::Serial:
        return m_readers.serial.open(kind);
    }
    return platform::success();
}

}  // namespace cards
