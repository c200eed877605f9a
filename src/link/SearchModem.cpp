/*
 * Looks for a modem by opening each candidate port at 2400 and then 19200 baud, resetting what is
 * there and letting the user accept or decline whatever answers OK. run() drives the loop and
 * passes each port to attempt(), which talks through command(); an accepted port goes to take(),
 * which stores it. The probe lives on run()'s stack, and m_probe points to it only during a
 * search: cancel() reaches it that way, and while it is set a second run() is refused. Each try
 * overwrites the modem values in the protocol's settings, and run() restores them unless a modem
 * is taken.
 */
#include "link/SearchModem.h"

#include "link/PortProbe.h"

#include "platform/AtomicFile.h"
#include "platform/Codec.h"

#include <QtCore/QRegularExpression>

namespace comlink {

using platform::Dialogs;

namespace {

constexpr int kResetWaitMs = 2000;
constexpr int kCommandWaitMs = 300;

}  // namespace

SearchModem::SearchModem(shell::Services& services, const messages::MessageTable& messages,
                         platform::SerialPort& port, ControllerProtocol& protocol, QObject* parent)
    : QObject(parent), m_services(services), m_messages(messages), m_port(port), m_protocol(protocol) {
    // Emitted from this object's thread, the signal runs the whole search inside the emit, so the
    // protocol finds the resulting modem values when it continues.
    connect(&m_protocol, &ControllerProtocol::modemSearchRequested, this, [this] { run(); });
}

SearchModem::~SearchModem() = default;

bool SearchModem::run() {
    if (isRunning()) return false;
    if (m_protocol.modemCallActive()) {
        m_services.dialogs.showMessage(msg(154));
        return false;
    }
    if (m_services.dialogs.messageBox(msg(180), msg(181), Dialogs::OkCancel, Dialogs::Question) != Dialogs::Ok)
        return false;
    emit reportCleared();

    LinkSettings& settings = m_protocol.settings();
    // A copy, not a reference: attempt() writes each port it tries into the live settings.
    const LinkSettings before = settings;
    // Whatever state the caller left the link in, the port is the search's now.
    m_protocol.closeLink();
    PortProbe probe(PortProbe::Device::Modem, m_port, m_services.clock, m_services.end);
    m_probe = &probe;
    bool stopped = false;
    for (const int baud : {kSearchSpeed2400, kSearchSpeed19200}) {
        emit reportLine(baud == kSearchSpeed2400 ? QStringLiteral("....2400 bps") : QStringLiteral("....19200 bps"));
        settings.modemBaud = baud;
        for (const QString& name : searchPortNames()) {
            emit reportLine(msg(171) + name);
            switch (attempt(name)) {
            case Attempt::Taken:
                // m_probe stays set while take() shows its box, so a request arriving meanwhile is
                // refused; it is cleared before the probe goes out of scope.
                take(name);
                m_probe = nullptr;
                return true;
            case Attempt::Declined:
                break;
            case Attempt::NoModem:
                emit reportLine(msg(186));
                break;
            case Attempt::Unusable:
                emit reportLine(msg(187));
                break;
            case Attempt::Stopped:
                // The break below leaves only the switch; the flag ends both loops.
                stopped = true;
                break;
            }
            if (stopped) break;
        }
        if (stopped) break;
    }
    settings.modemPort = before.modemPort;
    settings.modemInitString = before.modemInitString;
    settings.modemBaud = before.modemBaud;
    if (!stopped) m_services.dialogs.messageBox(msg(186), msg(179), Dialogs::OkOnly, Dialogs::Warning);
    probe.close();
    m_port.setDeviceName(settings.connectionString);
    m_probe = nullptr;
    return false;
}

// Only marks the probe as stopped; the search unwinds when its current step returns and attempt()
// answers Stopped.
void SearchModem::cancel() {
    if (m_probe) m_probe->stop();
}

SearchModem::Attempt SearchModem::attempt(const QString& portName) {
    // The modem values name the port before it opens, as the modem link opens what they name.
    LinkSettings& settings = m_protocol.settings();
    m_probe->close();
    settings.modemPort = portName;
    settings.modemInitString = QString::fromLatin1(kInitString);
    emit statusPanel(4, portName);
    if (!m_probe->open(portName, settings.modemBaud).ok())
        return m_probe->stopped() ? Attempt::Stopped : Attempt::Unusable;
    if (m_probe->stopped()) return Attempt::Stopped;

    // Reset twice: the first may meet a line still settling; only the second answer counts.
    QByteArray reply;
    // Each pass replaces reply, so a silent port takes about 2 x 2000 ms = 4 seconds and then
    // counts as NoModem.
    for (int i = 0; i < 2; ++i) {
        if (!command("ATZ\r\n", kResetWaitMs, &reply)) return m_probe->stopped() ? Attempt::Stopped : Attempt::Unusable;
    }
    // Searched for, not compared: echo may still be on, so the command and line ends can stand
    // before "OK".
    if (!reply.contains("OK")) return Attempt::NoModem;
    // Echo goes off so that the ATI answers below hold the modem's text without the command in
    // front.
    if (!command("ATe0\r\n", kCommandWaitMs)) return m_probe->stopped() ? Attempt::Stopped : Attempt::Unusable;

    emit reportCleared();
    const QString answered = msg(172) + portName;
    emit reportLine(answered);
    m_services.log.logEvent(shell::EventLog::SerialPort, answered);
    emit reportLine(msg(182));
    for (const char n : {'0', '1', '2'}) {
        QByteArray identification;
        const QByteArray ati = QByteArray("ATI") + n + "\r\n";
        if (!command(ati, kCommandWaitMs, &identification))
            return m_probe->stopped() ? Attempt::Stopped : Attempt::Unusable;
        // The reply is the modem's own text, a line at a time, as the report window shows lines.
        static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
        for (const QString& line : platform::cp1252::decode(identification).split(lineEnds, Qt::SkipEmptyParts))
            emit reportLine(line);
    }
    return m_services.dialogs.messageBox(msg(183), msg(184), Dialogs::OkCancel, Dialogs::Question) == Dialogs::Ok
               ? Attempt::Taken
               : Attempt::Declined;
}

// Waits the full time rather than for a particular answer. The received bytes are taken even when
// reply is null, so they cannot run into the next command's answer; reply stays untouched when
// sending or waiting fails.
bool SearchModem::command(QByteArrayView text, int ms, QByteArray* reply) {
    if (!m_probe->send(text)) return false;
    if (!m_probe->pause(ms)) return false;
    const QByteArray got = m_probe->takeReceived();
    if (reply) *reply = got;
    return !m_probe->lineFailed();
}

void SearchModem::take(const QString& portName) {
    // A failed write is reported but does not undo the choice: attempt() has already put the modem
    // into the settings.
    const auto stored = store(portName);
    if (!stored.ok()) reportLinkFileFailure(m_services, m_messages, stored.error());
    m_services.dialogs.messageBox(msg(185), msg(173), Dialogs::OkOnly, Dialogs::Information);
    emit portSelected(portName);
}

platform::Status SearchModem::store(const QString& portName) const {
    // Neither file has a line end. The start-up takes the first four characters of modem.ser as the port and
    // the rest as the set-up string.
    const auto write = [this](const char* name, const QByteArray& bytes) -> platform::Status {
        platform::AtomicFile file(m_services.folder.find(QString::fromLatin1(name)));
        file.write(bytes);
        const auto st = file.commit();
        if (st.ok()) return st;
        return platform::failure(platform::Fault::WriteFailed, QString::fromLatin1(name) + QLatin1String(": ") +
                                                                   st.error().detail);
    };
    // modem.bps alone would pair a new speed with the old port: it is written only after modem.ser.
    const auto ser = write("modem.ser", portName.toLatin1() + kInitString);
    if (!ser.ok()) return ser;
    return write("modem.bps", QByteArray::number(m_protocol.settings().modemBaud));
}

}  // namespace comlink
