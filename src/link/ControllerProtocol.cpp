#include "link/ControllerProtocol.h"

#include "link/ConnectionString.h"
#include "link/LineErrors.h"

#include "platform/Codec.h"

#include <QtCore/QCoreApplication>

namespace comlink {

using platform::Fault;
using platform::Status;
using platform::failure;

namespace {

// Attention passes before a serial controller counts as not answering; over TCP there are two.
constexpr int kSerialPasses = 4;
constexpr int kTcpPasses = 2;
constexpr int kAttentionTries = 10;

QString decoded(QByteArrayView bytes) { return platform::cp1252::decode(bytes); }

}  // namespace

ControllerProtocol::ControllerProtocol(shell::Services& services, const messages::MessageTable& messages,
                                       platform::SerialPort& port, LinkSettings settings, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_messages(messages),
      m_port(port),
      m_settings(std::move(settings)),
      m_serial(port, services.clock),
      m_modem(port, services.clock),
      m_tcp(services.clock) {
    const QString arg = services.programArgument.toUpper();
    m_debug = arg == QLatin1String("DEBUG") || arg.startsWith(QLatin1Char('*'));
    connect(&m_serial, &Link::received, this, &ControllerProtocol::onSerialData);
    connect(&m_modem, &Link::received, this, &ControllerProtocol::onSerialData);
    connect(&m_tcp, &Link::received, this, &ControllerProtocol::onTcpData);
    connect(&m_serial, &Link::dropped, this, &ControllerProtocol::onLineError);
    connect(&m_modem, &Link::dropped, this, &ControllerProtocol::onLineError);
    connect(&m_tcp, &Link::dropped, this, [this] { m_tcpDropped = true; });
}

SerialLink& ControllerProtocol::serialLink() { return m_modemCall ? static_cast<SerialLink&>(m_modem) : m_serial; }

// ---- opening and closing -------------------------------------------------------------------------------

Status ControllerProtocol::openLink() {
    if (m_modemCall) return platform::success();
    const LinkAddress address = parseConnectionString(m_settings.connectionString);
    switch (address.kind) {
    case LinkAddress::Kind::NotConfigured:
        m_services.dialogs.messageBox(msg(138) + edition() + msg(139), msg(140), platform::Dialogs::OkOnly,
                                      platform::Dialogs::Information);
        m_services.log.logEvent(shell::EventLog::SerialPort, msg(141));
        emit setupLinkRequested();
        // Even when the wizard found a controller the link stays closed: the caller starts again.
        m_serial.close();
        return failure(Fault::NotConfigured, QStringLiteral("primo collegamento"), 141);
    case LinkAddress::Kind::Serial: {
        return openSerial(m_serial, address.device, m_settings.linkBaud);
    }
    case LinkAddress::Kind::Tcp: {
        if (m_settings.receiverEnabled) emit receiverLinksRequested(2);
        m_tcp.setTarget(address.host, address.port);
        auto st = m_tcp.open();
        if (!st.ok()) {
            // No error number comes from the socket layer here: the reason follows the message instead.
            showOrReport(msg(118) + st.error().detail);
            return failure(Fault::LinkDropped, st.error().detail, 118);
        }
        return platform::success();
    }
    case LinkAddress::Kind::None:
        break;
    }
    return failure(Fault::NotConfigured, m_settings.connectionString);
}

Status ControllerProtocol::openModemLink() {
    if (m_modemCall) {
        m_services.dialogs.showMessage(QStringLiteral("Il modem e' gia' attivo!"));
        return failure(Fault::Busy, QStringLiteral("chiamata modem in corso"));
    }
    if (m_settings.modemPort == QLatin1String("0")) {
        m_services.dialogs.messageBox(msg(142), msg(143), platform::Dialogs::OkOnly, platform::Dialogs::Information);
        m_services.log.logEvent(shell::EventLog::SerialPort, msg(144));
        emit modemSearchRequested();
        return failure(Fault::NotConfigured, QStringLiteral("primo collegamento via modem"), 144);
    }
    return openSerial(m_modem, m_settings.modemPort, m_settings.modemBaud);
}

Status ControllerProtocol::openSerial(SerialLink& link, const QString& portName, int baudOrdinal) {
    m_lineErrorShown = false;
    link.setTarget(portName, platform::baudFromOrdinal(baudOrdinal));
    auto st = link.open();
    if (!st.ok()) {
        m_services.log.logEvent(shell::EventLog::SerialPort, st.error().detail);
        return failure(Fault::OpenFailed, st.error().detail, 2);
    }
    return platform::success();
}

void ControllerProtocol::closeLink() {
    if (m_modemCall) return;
    if (m_settings.receiverEnabled) emit receiverLinksRequested(1);
    m_serial.close();
    m_modem.close();
    emit messagePanel(QString());
}

// ---- one exchange ---------------------------------------------------------------------------------------

Status ControllerProtocol::sendCommand(const QByteArray& command, const std::function<Status()>& beforeEnd) {
    m_beforeEnd = beforeEnd;
    const Status st = sendCommand(command);
    m_beforeEnd = nullptr;
    return st;
}

Status ControllerProtocol::commandEnds() { return m_beforeEnd ? m_beforeEnd() : platform::success(); }

Status ControllerProtocol::sendCommand(const QByteArray& command) {
    // The waits let window events run: a second exchange started from one of them would mix two replies.
    if (m_exchanging) return failure(Fault::Busy, QStringLiteral("e' in corso un altro scambio"));
    m_exchanging = true;
    m_cancelled = false;
    QCoreApplication::processEvents();
    const bool overTcp = m_settings.connectionString.left(3) == QLatin1String("TCP") && !m_modemCall;
    const Status st = overTcp ? sendTcp(command) : sendSerial(command);
    m_exchanging = false;
    return st;
}

Status ControllerProtocol::sendSerial(const QByteArray& command) {
    SerialLink& link = serialLink();
    const bool modem = link.kind() == Link::Kind::Modem;
    const auto write = [&link](QByteArrayView bytes) { return link.send(bytes); };
    const QString notOpen = m_port.deviceName() + QLatin1String(" non aperta");
    bool retried = false;  // one repetition per call, for a refusal or a read failure alike
    emit statusPanel(3, m_port.deviceName());
    m_buffer.clear();
    for (;;) {
        QByteArray attention;
        bool ready = false;
        for (int pass = 1; pass <= kSerialPasses && !ready; ++pass) {
            emit statusPanel(2, pass == 1 ? QStringLiteral("/") : QStringLiteral("(%1) /").arg(pass));
            if (!write("\r\n")) return writeFailed(notOpen);
            if (!pause(modem ? 2000 : 1000)) return cancelled();
            m_inbox.clear();
            if (!pause(500)) return cancelled();
            attention.clear();
            if (modem) {
                if (!write("/")) return writeFailed(notOpen);
                if (!pause(3000)) return cancelled();
                attention = takeInbox();
            } else {
                for (int i = 0; i < kAttentionTries && attention.isEmpty(); ++i) {
                    if (!write("/")) return writeFailed(notOpen);
                    if (!pause(500)) return cancelled();
                    attention += takeInbox();
                }
            }
            if (attention.contains("/A")) {
                const QString text = msg(228) + busyPumpText(attention);
                if (inAllSitesCycle()) {
                    emit reportLine(text);
                    return failure(Fault::Busy, text, 228);
                }
                emit messagePanel(text);
                if (!pause(1000)) return cancelled();
                pass = 0;  // from the first pass again, for as long as the controller dispenses
                continue;
            }
            ready = attention == "\r\n";
        }
        if (!ready) return notReady(attention, false);

        for (qsizetype i = 1; i < command.size(); ++i) {
            emit statusPanel(2, decoded(command.sliced(i, 1)));
            if (!write(command.sliced(i, 1))) return writeFailed(notOpen);
            if (!pause(modem ? 300 : 100)) return cancelled();
        }
        if (auto st = commandEnds(); !st.ok()) return st;
        if (!write("\r\n")) return writeFailed(notOpen);
        emit statusPanel(2, QString());
        if (command.size() > 1 && command[1] == 'I' && !pause(300)) return cancelled();

        switch (readSerialReply(link.readTimeoutMs())) {
        case ReadEnd::Cancelled:
            m_buffer.clear();
            return cancelled();
        case ReadEnd::Overflow:
            m_buffer.clear();
            m_services.dialogs.messageBox(msg(234), msg(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
            return failure(Fault::BadReply, QStringLiteral("risposta piu' lunga del buffer"), 234);
        case ReadEnd::TimedOut:
            m_buffer.clear();
            if (!retried) {
                retried = true;
                closeLink();
                if (!pause(500)) return cancelled();
                openLink();
                if (!pause(500)) return cancelled();
                continue;
            }
            if (inAllSitesCycle()) emit reportLine(edition() + msg(231));
            else m_services.dialogs.messageBox(msg(235), msg(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
            closeLink();
            // The unattended cycle goes on with its next site instead of asking the user for the link.
            if (!inAllSitesCycle()) emit setupLinkRequested();
            return failure(Fault::TimedOut, QStringLiteral("nessuna risposta"), 235);
        case ReadEnd::Star:
            break;
        }
        if (m_buffer.isRefusal()) {
            m_buffer.clear();
            if (retried) return failure(Fault::Refused, QString::fromLatin1(command));
            retried = true;
            m_inbox.clear();
            continue;
        }
        m_buffer.closeReply();
        emit messagePanel(msg(232) + edition() + msg(233));
        if (!pause(1000)) return cancelled();
        return platform::success();
    }
}

ControllerProtocol::ReadEnd ControllerProtocol::readSerialReply(int timeoutMs) {
    m_buffer.clear();
    for (;;) {
        if (m_inbox.isEmpty()) {
            waitForData(timeoutMs);
            if (stopped()) return ReadEnd::Cancelled;
            if (m_inbox.isEmpty()) return ReadEnd::TimedOut;
        }
        // The whole chunk is walked in memory: the per-character time-out only matters between chunks.
        const QByteArray chunk = takeInbox();
        int counted = 0;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const char c = chunk[i];
            if (c == '*') {
                m_inbox = chunk.sliced(i + 1);  // what follows stays for the next read, as on the wire
                addReceivedChars(counted);
                return ReadEnd::Star;
            }
            if (m_buffer.size() >= ReceiveBuffer::kSerialLimit) {
                addReceivedChars(counted);
                return ReadEnd::Overflow;
            }
            if (c != '\r' && c != '\n') m_buffer.appendSerial(c);
            ++counted;
        }
        addReceivedChars(counted);
    }
}

Status ControllerProtocol::sendTcp(const QByteArray& command) {
    const auto dropped = [this] {
        m_services.beeper.beep();
        emit reportLine(edition() + msg(231));
        return failure(Fault::LinkDropped, QStringLiteral("collegamento perso"), 231);
    };
    m_outcomeUnknown = false;
    if (!m_tcp.isOpen()) {
        // A connection that ended right after the previous exchange's whole reply fails this one, with its message.
        if (std::exchange(m_dropOwed, false)) return dropped();
        return failure(Fault::LinkDropped, QStringLiteral("non collegato"));
    }
    m_dropOwed = false;
    bool retried = false;
    m_tcpDropped = false;
    for (;;) {
        QByteArray attention;
        bool ready = false;
        for (int pass = 1; pass <= kTcpPasses && !ready; ++pass) {
            emit statusPanel(2, pass == 1 ? QStringLiteral("/") : QStringLiteral("(%1) /").arg(pass));
            m_buffer.clear();
            if (!m_tcp.send("/")) return dropped();
            trace(QStringLiteral(" -> /"));
            waitLanReply(true);
            if (stopped()) return cancelled();
            attention = m_buffer.bytes();
            if (attention.contains("/A")) {
                // No way out but cancel here, even in the all-sites cycle: the controller will be free soon.
                emit messagePanel(msg(228) + busyPumpText(attention));
                if (!pause(1000)) return cancelled();
                pass = 0;
                continue;
            }
            ready = attention == "\r" || attention == "\r\n";
        }
        if (!ready) return notReady(attention, true);

        trace(QStringLiteral(" -> ") + decoded(command.sliced(qMin<qsizetype>(1, command.size()))));
        for (qsizetype i = 1; i < command.size(); ++i) {
            emit statusPanel(2, decoded(command.sliced(i, 1)));
            if (!m_tcp.send(command.sliced(i, 1))) return dropped();
            if (!pause(100)) return cancelled();
        }
        trace(QStringLiteral(" -> cr+lf"));
        if (auto st = commandEnds(); !st.ok()) return st;
        if (!m_tcp.send("\r\n")) return dropped();
        emit statusPanel(2, QString());

        waitLanReply(false);
        if (stopped()) return cancelled();
        // A reply that filled the buffer lost its start there: what came after it is no reply. A download that
        // stored that tail as the whole record stream would clear the controller of the records dropped with it.
        if (m_tcpOverflowed) {
            m_buffer.clear();
            return failure(Fault::BadReply, QStringLiteral("risposta piu' lunga del buffer di ricezione"));
        }
        // A reply cut by the connection's end before its "*" is no reply: "$/C12" must not pass for a customer
        // code. The command went out whole, though, so the controller may have carried it out.
        if (m_tcpDropped && !m_buffer.endsWithStar()) {
            m_outcomeUnknown = true;
            return dropped();
        }
        if (m_buffer.isRefusal()) {
            m_buffer.clear();
            if (retried) return failure(Fault::Refused, QString::fromLatin1(command));
            retried = true;
            continue;
        }
        if (m_buffer.isEmpty()) {
            // Silence is not an answer: a caller must not read an empty reply as a value.
            m_services.beeper.beep();
            emit reportLine(edition() + msg(231));
            return failure(Fault::TimedOut, QStringLiteral("nessuna risposta"), 231);
        }
        // LAN modules and serial-to-TCP converters may close the connection right after a reply: the whole
        // answer stands, and the connection's end counts for the next exchange.
        if (m_tcpDropped) m_dropOwed = true;
        emit messagePanel(msg(232) + edition() + msg(233));
        m_buffer.stripLineEnds();
        return platform::success();
    }
}

bool ControllerProtocol::waitLanReply(bool firstDataOnly) {
    m_buffer.clear();
    m_tcpOverflowed = false;
    waitForData(m_settings.lanRxTimeoutMs);
    if (!firstDataOnly) {
        // The reply ends when the controller has been silent for a while.
        while (!stopped() && waitForData(m_settings.lanCharTimeoutMs)) {}
    }
    return m_buffer.isEmpty();
}

Status ControllerProtocol::notReady(const QByteArray& attention, bool overTcp) {
    const bool toReport = overTcp || inAllSitesCycle();
    if (attention == "/") {
        // Only the attention character came back: the line is there but the controller is off.
        m_services.beeper.beep();
        const QString text = msg(229) + edition() + msg(230);
        if (toReport) emit reportLine(text);
        else m_services.dialogs.showMessage(text);
        if (!overTcp) return failure(Fault::TimedOut, text, 229);
    }
    m_services.beeper.beep();
    const QString text = edition() + msg(231);
    if (toReport) emit reportLine(text);
    else m_services.dialogs.showMessage(text);
    return failure(Fault::TimedOut, text, 231);
}

Status ControllerProtocol::writeFailed(const QString& detail) {
    // The port is not open (the first run left it closed, or it vanished): say so and give up the exchange.
    m_buffer.clear();
    m_services.log.logEvent(shell::EventLog::SerialPort, detail);
    if (inAllSitesCycle()) emit reportLine(msg(2));
    else m_services.dialogs.messageBox(msg(2), msg(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
    return failure(Fault::WriteFailed, detail, 2);
}

Status ControllerProtocol::cancelled() {
    emit statusPanel(2, QString());
    emit messagePanel(QString());
    return failure(Fault::Cancelled, QStringLiteral("scambio annullato"));
}

QString ControllerProtocol::busyPumpText(QByteArrayView reply) {
    QString text;
    if (reply.size() != 52) return text;
    for (const qsizetype at : {14, 37}) {
        if (reply[at + 3] == '2')
            text += QLatin1String("Pompa ") + decoded(reply.sliced(at, 2)) + QLatin1String(": ") + decoded(reply.sliced(at + 5, 7));
    }
    return text;
}

// ---- data, waits and counters ---------------------------------------------------------------------------

void ControllerProtocol::onSerialData(const QByteArray& bytes) {
    m_inbox += bytes;
    if (m_waiting && m_wakeOnData) m_waiting->quit();
}

void ControllerProtocol::onTcpData(const QByteArray& bytes) {
    // TCP data always land in the receive buffer, in an exchange or not. A message box shown below lets the
    // event loop run, so bytes that come meanwhile queue up behind the ones being stored.
    m_tcpPending += bytes;
    if (m_storingTcp) return;
    m_storingTcp = true;
    while (!m_tcpPending.isEmpty()) {
        const QByteArray chunk = std::exchange(m_tcpPending, QByteArray());
        qsizetype at = 0;
        while (at < chunk.size()) {
            const qsizetype n = m_buffer.appendTcp(QByteArrayView(chunk).sliced(at));
            if (n < 1) break;  // cannot happen: the full mark lies below the limit
            at += n;
            if (m_buffer.size() > ReceiveBuffer::kTcpFullMark) {
                m_buffer.clear();
                m_tcpOverflowed = true;
                m_services.beeper.beep();
                m_services.dialogs.showMessage(QStringLiteral("Buffer di ricezione pieno."));
            } else if (m_debug) {
                // The new bytes only: a long reply that comes in many pieces is traced in time linear in its
                // length, and the trace holds each byte once.
                trace(QStringLiteral(" <- ") + decoded(QByteArrayView(chunk).sliced(at - n, n)));
            }
            addReceivedChars(static_cast<int>(n));
        }
    }
    m_storingTcp = false;
    if (m_waiting && m_wakeOnData) m_waiting->quit();
}

void ControllerProtocol::onLineError() {
    // Qt's serial port reports a failing line as one I/O error, and keeps reporting it while the device is
    // gone: one box per opening is enough.
    if (m_lineErrorShown) return;
    m_lineErrorShown = true;
    m_services.dialogs.messageBox(lineErrorText(LineError::IO), QString(), platform::Dialogs::OkOnly,
                                  platform::Dialogs::Critical);
}

bool ControllerProtocol::pause(int ms) {
    wait(ms, false);
    return !stopped();
}

bool ControllerProtocol::waitForData(int ms) { return wait(ms, true) && !stopped(); }

bool ControllerProtocol::wait(int ms, bool wakeOnData) {
    if (stopped()) return false;
    platform::WaitLoop loop(m_services.clock);
    platform::WaitLoop* const outer = std::exchange(m_waiting, &loop);
    const bool outerWake = std::exchange(m_wakeOnData, wakeOnData);
    const bool woken = loop.run(ms);
    m_waiting = outer;
    m_wakeOnData = outerWake;
    return woken;
}

bool ControllerProtocol::stopped() const { return m_cancelled || m_services.end.requested(); }

void ControllerProtocol::cancel() {
    m_cancelled = true;
    if (m_waiting) m_waiting->quit();
}

void ControllerProtocol::showOrReport(const QString& text, const QString& caption) {
    if (inAllSitesCycle()) emit reportLine(text);
    else if (caption.isEmpty()) m_services.dialogs.showMessage(text);
    else m_services.dialogs.messageBox(text, caption, platform::Dialogs::OkOnly, platform::Dialogs::Information);
}

QByteArray ControllerProtocol::takeInbox() { return std::exchange(m_inbox, QByteArray()); }

void ControllerProtocol::addReceivedChars(int n) {
    m_receivedChars += n;
    emit statusPanel(0, QStringLiteral("Caratteri ricevuti: ") + QString::number(m_receivedChars));
}

void ControllerProtocol::addChecksumErrors(int n) {
    m_checksumErrors += n;
    emit statusPanel(1, QStringLiteral("Errori nel CK: ") + QString::number(m_checksumErrors));
}

void ControllerProtocol::trace(const QString& what) {
    if (!m_debug) return;
    const QTime t = m_services.clock.now().time();
    emit traceLine(QString::number(t.second()) + QLatin1Char('.') + QString::number(t.msec()) + what);
}

}  // namespace comlink
