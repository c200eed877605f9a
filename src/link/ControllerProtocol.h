#pragma once

#include "link/LinkSettings.h"
#include "link/ReceiveBuffer.h"
#include "link/SerialLink.h"
#include "link/TcpLink.h"

#include "messages/MessageTable.h"
#include "platform/Result.h"
#include "platform/SerialPort.h"
#include "shell/Services.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <functional>
#include <QtCore/QString>

#include <functional>

namespace comlink {

// The controller's character protocol over whichever carrier `ConnectionString` names: wake it with CR LF,
// call its attention with "/", wait for its ready answer, send the command a character at a time, read the
// reply up to "*" into the receive buffer. It owns the carriers, the receive buffer and the link counters,
// and tells the window what to show through its signals. Every wait lets the event loop run; a wait can be
// ended by cancel() (closing the window) or by the program's end request.
class ControllerProtocol : public QObject {
    Q_OBJECT
public:
    ControllerProtocol(shell::Services& services, const messages::MessageTable& messages,
                       platform::SerialPort& port, LinkSettings settings, QObject* parent = nullptr);

    LinkSettings& settings() { return m_settings; }
    const LinkSettings& settings() const { return m_settings; }
    // A modem data call to a site is connected: it is the link, open and close leave it alone.
    void setModemCallActive(bool on) { m_modemCall = on; }
    bool modemCallActive() const { return m_modemCall; }
    // Asked before a failure is shown: true while the all-sites cycle runs unattended, so the failure goes
    // to the report window instead of a message box.
    void setAllSitesCycleCheck(std::function<bool()> check) { m_inAllSitesCycle = std::move(check); }
    bool allSitesCycleRunning() const { return inAllSitesCycle(); }

    // Opens the link that ConnectionString names. Failures:
    //   OpenFailed (message 2): the serial port could not be opened; the caller shows message 2 and runs the
    //     set-up wizard.
    //   LinkDropped (message 118): the TCP connection failed; message 118 has been shown already.
    //   NotConfigured: first run (the notice was shown and the wizard requested) or a text naming no link.
    platform::Status openLink();
    // Opens the modem's port, or asks for the modem search when no modem is configured yet.
    platform::Status openModemLink();
    // Closes the serial port (a TCP connection stays for the next exchange) and empties the message panel.
    void closeLink();
    // The dialogue with the modem on the port that openModemLink() opened: bytes sent as they are, and every
    // byte the modem sent since the previous take.
    bool sendToModem(QByteArrayView bytes) { return m_modem.send(bytes); }
    QByteArray takeModemBytes() { return takeInbox(); }

    // One exchange. Success when a reply closed by "*" came and was not the refusal "/?": the reply is then in
    // receiveBuffer(), and the caller compares it with the acknowledgement it expects. Every failure has been
    // shown (or written to the report in the all-sites cycle), except a second refusal, a cancel and a TCP
    // link that is not connected. A reply longer than the receive buffer fails on either carrier with
    // Fault::BadReply, the buffer empty: none of it is a reply.
    platform::Status sendCommand(const QByteArray& command);
    // The same, with `beforeEnd` run just before the line end that makes the controller carry the command out:
    // a caller notes there what a kill from then on must keep. When it fails the line end is not sent.
    platform::Status sendCommand(const QByteArray& command, const std::function<platform::Status()>& beforeEnd);
    // The last exchange sent its whole command over TCP and the connection ended before the reply's closing
    // "*": the controller may have carried the command out without the program knowing.
    bool outcomeUnknown() const { return m_outcomeUnknown; }

    ReceiveBuffer& receiveBuffer() { return m_buffer; }
    const ReceiveBuffer& receiveBuffer() const { return m_buffer; }

    void addReceivedChars(int n);
    void addChecksumErrors(int n);

    // Ends the running exchange at its next wait, the endless busy retry included.
    void cancel();

    // The pumps dispensing, from a 52-character busy answer: "Pompa 01: 0012.34" for each pump in state "2";
    // empty for any other answer.
    static QString busyPumpText(QByteArrayView attentionReply);

signals:
    void reportLine(const QString& line);
    // The DEBUG trace of the TCP exchange, for the report window's text.
    void traceLine(const QString& line);
    // Status bar panels: 0 received characters, 1 checksum errors, 2 exchange progress, 3 link address.
    void statusPanel(int panel, const QString& text);
    void messagePanel(const QString& text);
    void setupLinkRequested();
    void modemSearchRequested();
    // The online receiver's LAN links: 2 closes them before a TCP link opens, 1 sets them up again.
    void receiverLinksRequested(int mode);

private:
    enum class ReadEnd { Star, Overflow, TimedOut, Cancelled };

    SerialLink& serialLink();
    platform::Status sendSerial(const QByteArray& command);
    platform::Status commandEnds();
    platform::Status sendTcp(const QByteArray& command);
    ReadEnd readSerialReply(int timeoutMs);
    bool waitLanReply(bool firstDataOnly);
    void onSerialData(const QByteArray& bytes);
    void onTcpData(const QByteArray& bytes);
    void onLineError();

    // Lets `ms` of program time pass; false when the exchange was cancelled meanwhile.
    bool pause(int ms);
    // Waits at most `ms` for new bytes; true when they came.
    bool waitForData(int ms);
    // Runs the event loop for `ms`; true when it was ended early (new bytes, with wakeOnData, or a cancel).
    bool wait(int ms, bool wakeOnData);
    platform::Status openSerial(SerialLink& link, const QString& portName, int baudOrdinal);
    bool stopped() const;
    QByteArray takeInbox();

    bool inAllSitesCycle() const { return m_inAllSitesCycle && m_inAllSitesCycle(); }
    QString msg(int n) const { return m_messages.text(n); }
    QString edition() const { return m_settings.editionName; }
    void showOrReport(const QString& text, const QString& caption = QString());
    platform::Status notReady(const QByteArray& attention, bool overTcp);
    platform::Status writeFailed(const QString& detail);
    platform::Status cancelled();
    void trace(const QString& what);

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    platform::SerialPort& m_port;
    LinkSettings m_settings;
    SerialLink m_serial;
    ModemLink m_modem;
    TcpLink m_tcp;
    ReceiveBuffer m_buffer;
    QByteArray m_inbox;        // serial bytes not yet read by the exchange
    QByteArray m_tcpPending;   // TCP bytes that came while earlier ones were being stored
    bool m_storingTcp = false;
    bool m_tcpDropped = false;
    bool m_tcpOverflowed = false;  // the TCP text of this wait filled the buffer and was dropped
    bool m_dropOwed = false;  // the connection ended right after a whole reply: the next exchange fails
    bool m_outcomeUnknown = false;
    std::function<platform::Status()> m_beforeEnd;  // of the exchange running, see sendCommand
    bool m_exchanging = false;
    bool m_modemCall = false;
    bool m_debug = false;
    bool m_cancelled = false;
    bool m_lineErrorShown = false;
    platform::WaitLoop* m_waiting = nullptr;
    bool m_wakeOnData = false;
    int m_receivedChars = 0;
    int m_checksumErrors = 0;
    std::function<bool()> m_inAllSitesCycle;
};

}  // namespace comlink
