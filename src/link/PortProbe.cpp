/*
 * Lets a device search write to one serial port after another and wait for answers while the event
 * loop keeps running. A search opens a port, sends, waits and then takes the bytes; the link's
 * signals fill the inbox or mark the line as failed. A failure lasts until the next open() or
 * close(), a stop for the object's whole life.
 */
#include "link/PortProbe.h"

namespace comlink {

QStringList searchPortNames() {
    QStringList names;
    for (int n = 1; n <= 9; ++n) names << QStringLiteral("COM%1").arg(n);
    return names;
}

void reportLinkFileFailure(shell::Services& services, const messages::MessageTable& messages,
                           const platform::Error& error) {
    services.log.logEvent(shell::EventLog::SerialPort, error.detail);
    services.dialogs.messageBox(messages.text(137) + QLatin1Char(' ') + error.detail, messages.text(3),
                                platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

PortProbe::PortProbe(Device device, platform::SerialPort& port, const platform::Clock& clock,
                     const platform::EndRequest& end, QObject* parent)
    : QObject(parent), m_clock(clock), m_end(end) {
    if (device == Device::Modem) m_link = std::make_unique<ModemLink>(port, clock);
    else m_link = std::make_unique<SerialLink>(port, clock);
    connect(m_link.get(), &Link::received, this, &PortProbe::onData);
    connect(m_link.get(), &Link::dropped, this, [this] {
        m_lineFailed = true;
        wake();
    });
}

// The carrier goes with this object and stops listening; the port itself stays as the search left it.
PortProbe::~PortProbe() = default;

platform::Status PortProbe::open(const QString& portName, int baudOrdinal) {
    // Also empties the inbox, so bytes from the previous port cannot pass for this one's answer.
    close();
    m_link->setTarget(portName, platform::baudFromOrdinal(baudOrdinal));
    return m_link->open();
}

void PortProbe::close() {
    m_link->close();
    m_inbox.clear();
    m_lineFailed = false;
}

bool PortProbe::send(QByteArrayView bytes) { return !m_lineFailed && m_link->send(bytes); }

bool PortProbe::pause(int ms) {
    run(ms, false);
    return !stopped();
}

bool PortProbe::waitForData(int ms) {
    // Bytes already waiting raise no new signal, so without this test the full time could pass.
    if (m_inbox.isEmpty() && !m_lineFailed) run(ms, true);
    return !m_inbox.isEmpty() && !stopped();
}

void PortProbe::run(int ms, bool wakeOnData) {
    if (stopped()) return;
    platform::WaitLoop loop(m_clock);
    // Handlers run inside the loop and may start another wait. Saving and restoring the outer loop
    // keeps m_waiting from pointing at one that has ended.
    platform::WaitLoop* const outer = std::exchange(m_waiting, &loop);
    const bool outerWake = std::exchange(m_wakeOnData, wakeOnData);
    loop.run(ms);
    m_waiting = outer;
    m_wakeOnData = outerWake;
}

QByteArray PortProbe::takeReceived() { return std::exchange(m_inbox, QByteArray()); }

void PortProbe::stop() {
    m_stopped = true;
    if (m_waiting) m_waiting->quit();
}

void PortProbe::onData(const QByteArray& bytes) {
    m_inbox += bytes;
    // During a pause() bytes are only collected and do not shorten it.
    if (m_wakeOnData) wake();
}

void PortProbe::wake() {
    if (m_waiting) m_waiting->quit();
}

}  // namespace comlink
