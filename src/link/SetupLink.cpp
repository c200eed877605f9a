#include "link/SetupLink.h"

#include "link/PortProbe.h"

#include "platform/AtomicFile.h"

#include <QtCore/QFile>

namespace comlink {

using platform::Dialogs;

namespace {

constexpr int kProbeTries = 10;
constexpr int kProbeWaitMs = 200;

}  // namespace

SetupLink::SetupLink(shell::Services& services, const messages::MessageTable& messages, platform::SerialPort& port,
                     ControllerProtocol& protocol, QObject* parent)
    : QObject(parent), m_services(services), m_messages(messages), m_port(port), m_protocol(protocol) {
    connect(&m_protocol, &ControllerProtocol::setupLinkRequested, this, [this] { run(); });
}

SetupLink::~SetupLink() = default;

bool SetupLink::run() {
    if (isRunning()) return false;
    // The all-sites cycle runs unattended: no box may wait for a user there.
    if (m_protocol.allSitesCycleRunning()) return false;
    if (m_protocol.modemCallActive()) {
        m_services.dialogs.showMessage(msg(154));
        return false;
    }
    if (m_services.dialogs.messageBox(msg(169), msg(170), Dialogs::OkCancel, Dialogs::Question) != Dialogs::Ok)
        return false;

    LinkSettings& settings = m_protocol.settings();
    const QString oldConnection = settings.connectionString;
    const int oldBaud = settings.linkBaud;
    const QString edition = settings.editionName;
    // Whatever state the caller left the link in, the port is the search's now.
    m_protocol.closeLink();
    PortProbe probe(PortProbe::Device::Controller, m_port, m_services.clock, m_services.end);
    m_probe = &probe;
    bool stopped = false;
    for (const int baud : {kSearchSpeed2400, kSearchSpeed19200}) {
        for (const QString& name : searchPortNames()) {
            emit reportLine(msg(171) + name);
            switch (attempt(name, baud)) {
            case Attempt::Found:
                found(name, baud);
                m_probe = nullptr;
                return true;
            case Attempt::NoReply:
                emit reportLine(edition + msg(165));
                break;
            case Attempt::Echo:
                emit reportLine(msg(174) + edition + msg(175));
                break;
            case Attempt::Unusable:
                emit reportLine(msg(176));
                break;
            case Attempt::Stopped:
                stopped = true;
                break;
            }
            if (stopped) break;
        }
        if (stopped) break;
    }
    probe.close();
    m_probe = nullptr;
    settings.connectionString = oldConnection;
    settings.linkBaud = oldBaud;
    if (!stopped)
        m_services.dialogs.messageBox(edition + msg(177) + edition + msg(178), msg(179), Dialogs::OkOnly,
                                      Dialogs::Warning);
    return false;
}

void SetupLink::cancel() {
    if (m_probe) m_probe->stop();
}

SetupLink::Attempt SetupLink::attempt(const QString& portName, int baudOrdinal) {
    // The link values name the port before it opens, as the link itself opens what they name.
    LinkSettings& settings = m_protocol.settings();
    m_probe->close();
    settings.linkBaud = baudOrdinal;
    settings.connectionString = portName;
    emit statusPanel(4, portName);
    if (!m_probe->open(portName, baudOrdinal).ok()) return m_probe->stopped() ? Attempt::Stopped : Attempt::Unusable;
    if (m_probe->stopped()) return Attempt::Stopped;

    // Call the controller's attention; a ready controller answers exactly CR LF and gets the rest of "/C".
    QByteArray probeReply;
    for (int i = 0; i < kProbeTries && probeReply.isEmpty(); ++i) {
        if (!m_probe->send("/")) return Attempt::Unusable;
        if (!m_probe->pause(kProbeWaitMs)) return Attempt::Stopped;
        probeReply = m_probe->takeReceived();
    }
    if (probeReply == "\r\n") {
        if (!m_probe->send("C")) return Attempt::Unusable;
        if (!m_probe->pause(kProbeWaitMs)) return Attempt::Stopped;
        if (!m_probe->send("\r")) return Attempt::Unusable;
    }
    return collectReply();
}

SetupLink::Attempt SetupLink::collectReply() {
    ReceiveBuffer& buffer = m_protocol.receiveBuffer();
    buffer.clear();
    const auto timedOut = [&buffer] {
        // A device that sends the command back starts with it.
        return buffer.bytes().startsWith("/C") ? Attempt::Echo : Attempt::NoReply;
    };
    for (;;) {
        if (!m_probe->waitForData(m_probe->readTimeoutMs())) {
            if (m_probe->stopped()) return Attempt::Stopped;
            if (m_probe->lineFailed()) return Attempt::Unusable;
            return timedOut();
        }
        const QByteArray chunk = m_probe->takeReceived();
        int counted = 0;
        for (const char c : chunk) {
            if (c == '*') {
                m_protocol.addReceivedChars(counted);
                return Attempt::Found;
            }
            // A device that keeps talking without "*" must not grow the buffer past its size: once it is
            // full the attempt ends as if the device had fallen silent.
            if (c != '\r' && c != '\n' && !buffer.appendSerial(c)) {
                m_protocol.addReceivedChars(counted);
                return timedOut();
            }
            ++counted;
        }
        m_protocol.addReceivedChars(counted);
    }
}

void SetupLink::found(const QString& portName, int baudOrdinal) {
    LinkSettings& settings = m_protocol.settings();
    const QString text = settings.editionName + msg(172) + portName;
    emit reportLine(text);
    m_services.log.logEvent(shell::EventLog::SerialPort, text);
    const auto stored = store(portName, baudOrdinal);
    if (!stored.ok()) reportLinkFileFailure(m_services, m_messages, stored.error());
    emit statusPanel(4, portName);
    settings.connectionString = portName;
    settings.linkBaud = baudOrdinal;
    m_services.dialogs.messageBox(settings.editionName + msg(164), msg(173), Dialogs::OkOnly, Dialogs::Information);
    emit portSelected(portName);
}

platform::Status SetupLink::store(const QString& portName, int baudOrdinal) const {
    // Line 2 has no line end: the start-up reads at most 8 characters of it, and "br19200" must be exact.
    // The CR before the CR LF is what the file has always held between the two lines.
    platform::AtomicFile file(m_services.folder.find(QStringLiteral("vireo.ser")));
    file.write(portName.toLatin1() + "\r\r\n" + (baudOrdinal == kSearchSpeed19200 ? "br19200" : "br2400"));
    const auto written = file.commit();
    if (!written.ok())
        return platform::failure(platform::Fault::WriteFailed, QStringLiteral("vireo.ser: ") + written.error().detail);
    // server.tcp is read after vireo.ser at start and would win. When vireo.ser could not be written it stays,
    // so the next start keeps a setting that worked.
    const QString tcp = m_services.folder.find(QStringLiteral("server.tcp"));
    QFile tcpFile(tcp);
    if (tcpFile.exists() && !tcpFile.remove())
        return platform::failure(platform::Fault::WriteFailed, QStringLiteral("server.tcp: ") + tcpFile.errorString());
    return platform::success();
}

}  // namespace comlink
