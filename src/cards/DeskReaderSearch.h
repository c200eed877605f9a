#pragma once

#include "cards/CardTransfer.h"
#include "cards/SmartCardKit.h"

#include "messages/MessageTable.h"
#include "platform/SerialPort.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace cards {

// Finding which desk reader is attached, in a fixed order (RF library reader, contactless USB reader, memory-card
// reader, serial ports), and opening the one the desk reader kind names.
class DeskReaderSearch {
public:
    // What the search needs of the main window and of the controller link.
    struct Window {
        std::function<bool()> modemCallActive;
        std::function<void()> closeLink;                        // the controller link's CloseLink
        std::function<void()> clearReport;                      // the report window's text
        std::function<void(const QString&)> reportLine;
        std::function<void()> hideReport;
        std::function<void(const QString&)> messagePanel;       // PanelMessaggi
        std::function<void(const QString&)> readerStatus;       // panel 4 of the status bar
        std::function<QStringList()> portNames;                 // ComboBoxDeviceName's items
        std::function<void(const QString&)> selectPort;
        std::function<void()> enableDeskButton;                 // SpeedButtonVirdesk
        std::function<QString()> readerKind;                    // DeskReaderKind
        std::function<void(const QString&)> setReaderKind;
    };

    DeskReaderSearch(DeskReaders readers, SmartCardKit& kit, CardTransfer& transfer, platform::SerialPort& port,
                     const shell::Services& services, const messages::MessageTable& messages, Window window);

    void searchDeskReader();
    // Opens or wakes the reader of the kind. A missing reader is told with a message; a serial port that does
    // not open is the caller's failure.
    platform::Status openDeskReader();

private:
    void progress(int message, const QString& tail = QString());
    void found(const QString& kind);
    bool searchChipDrive();
    bool scanPorts();

    DeskReaders m_readers;
    SmartCardKit& m_kit;
    CardTransfer& m_transfer;
    platform::SerialPort& m_port;
    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    Window m_window;
};

}  // namespace cards
