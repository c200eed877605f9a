/*
 * Keeps one TCP connection to the controller and hands its bytes on through the link's signals.
 * setTarget only stores an address; open acts on it, running a local event loop until the socket
 * connects, fails or the limit passes. The drop flag is shared by open, close and the disconnect
 * handler, so a disconnection is reported at most once per connection, and not when this class
 * closed it.
 */
#include "link/TcpLink.h"

namespace comlink {

TcpLink::TcpLink(const platform::Clock& clock, QObject* parent) : Link(parent), m_clock(clock) {
    connect(&m_socket, &platform::TcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket.readAvailable();
        if (!bytes.isEmpty()) emit received(bytes);
    });
    connect(&m_socket, &platform::TcpSocket::disconnected, this, [this] {
        if (m_dropReported) return;
        m_dropReported = true;
        emit dropped(platform::failure(platform::Fault::LinkDropped, m_connectedHost));
    });
}

void TcpLink::setTarget(const QString& host, quint16 port) {
    m_host = host;
    m_port = port;
}

platform::Status TcpLink::open() {
    if (m_socket.isConnected()) {
        if (m_host == m_connectedHost && m_port == m_connectedPort) return platform::success();
        // Another controller is meant now: its records must not come from the one still connected.
        m_dropReported = true;
        m_socket.close();
    }
    platform::WaitLoop loop(m_clock);
    QString why;
    const auto onConnected = connect(&m_socket, &platform::TcpSocket::connected, this, [&] { loop.quit(); });
    const auto onFailed = connect(&m_socket, &platform::TcpSocket::failed, this, [&](const QString& w) {
        why = w;
        loop.quit();
    });
    m_dropReported = false;
    m_socket.connectToHost(m_host, m_port);
    if (!m_socket.isConnected()) loop.run(kConnectLimitMs);
    // Both handlers capture the local loop and text by reference, so they must go before open
    // returns.
    disconnect(onConnected);
    disconnect(onFailed);
    if (!m_socket.isConnected()) {
        m_socket.close();
        m_dropReported = true;
        return platform::failure(platform::Fault::OpenFailed, why.isEmpty() ? QStringLiteral("tempo scaduto") : why);
    }
    // Recorded only on success, so the reuse test above compares with the address really
    // connected.
    m_connectedHost = m_host;
    m_connectedPort = m_port;
    return platform::success();
}

void TcpLink::close() {
    m_dropReported = true;
    m_socket.close();
}

}  // namespace comlink
