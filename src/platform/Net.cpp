/*
 * Wraps Qt's TCP and UDP sockets so that the rest of the program deals in bytes, strings and
 * Status values. Each wrapper owns one Qt socket as its child, connects to its signals on
 * construction and re-emits them as its own. Received TCP bytes stay in the Qt socket until a read
 * call takes them, whereas a datagram travels whole inside the signal.
 */
#include "platform/Net.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

namespace platform {

TcpSocket::TcpSocket(QObject* parent) : QObject(parent), m_socket(new QTcpSocket(this)) { wire(); }

// Qt hands over an accepted socket as a child of its server. Making it a child of this object lets
// it outlive the server and go with the wrapper.
TcpSocket::TcpSocket(QTcpSocket* accepted, QObject* parent) : QObject(parent), m_socket(accepted) {
    m_socket->setParent(this);
    wire();
}

TcpSocket::~TcpSocket() = default;

void TcpSocket::wire() {
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        // The option needs the connection's socket, so it is applied once the connection stands.
        if (m_lowDelay) m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Emitted after the option is set, so that even the first bytes a receiver writes go out
        // without delay.
        emit connected();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpSocket::disconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocket::readyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;  // reported as disconnected
        emit failed(m_socket->errorString());
    });
}

void TcpSocket::connectToHost(const QString& host, quint16 port) { m_socket->connectToHost(host, port); }

void TcpSocket::close() {
    // Ends the connection or a running attempt at once and discards bytes not yet sent, where
    // disconnectFromHost would first write them.
    m_socket->abort();
}

bool TcpSocket::isConnected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

bool TcpSocket::isConnecting() const {
    const auto st = m_socket->state();
    return st == QAbstractSocket::HostLookupState || st == QAbstractSocket::ConnectingState;
}

void TcpSocket::setLowDelay(bool on) {
    m_lowDelay = on;
    // An accepted socket was connected before wire ran, so its option is set here; without a
    // connection the flag waits for the connected handler.
    if (isConnected()) m_socket->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
}

bool TcpSocket::send(QByteArrayView bytes) {
    if (!isConnected()) return false;
    // The write only queues the bytes: true means taken for sending, not received by the peer.
    return m_socket->write(bytes.data(), bytes.size()) == bytes.size();
}

QByteArray TcpSocket::readAvailable() { return m_socket->readAll(); }

QByteArray TcpSocket::read(qint64 most) { return most > 0 ? m_socket->read(most) : QByteArray(); }

qint64 TcpSocket::bytesAvailable() const { return m_socket->bytesAvailable(); }

void TcpSocket::setReadLimit(qint64 bytes) { m_socket->setReadBufferSize(bytes); }

QString TcpSocket::peerAddress() const { return m_socket->peerAddress().toString(); }

TcpServer::TcpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection()) emit accepted(new TcpSocket(s, nullptr));
    });
}

Status TcpServer::listen(quint16 port, bool loopbackOnly) {
    // LocalHost is the IPv4 loopback alone, while Any takes IPv4 and IPv6.
    if (!m_server->listen(loopbackOnly ? QHostAddress::LocalHost : QHostAddress::Any, port))
        return failure(Fault::OpenFailed, m_server->errorString());
    return success();
}

quint16 TcpServer::port() const { return m_server->serverPort(); }

void TcpServer::close() { m_server->close(); }

UdpSocket::UdpSocket(QObject* parent) : QObject(parent), m_socket(new QUdpSocket(this)) {
    connect(m_socket, &QUdpSocket::readyRead, this, [this] {
        // Qt announces no further datagram while one is left unread, so the queue is emptied each
        // time.
        while (m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket->receiveDatagram();
            emit received(d.data(), d.senderAddress().toString(), static_cast<quint16>(d.senderPort()));
        }
    });
}

Status UdpSocket::bind(quint16 port, bool broadcast) {
    const auto mode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    // Without broadcast the socket sits on the loopback and hears this machine only.
    if (!m_socket->bind(broadcast ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost), port, mode))
        return failure(Fault::OpenFailed, m_socket->errorString());
    return success();
}

quint16 UdpSocket::port() const { return m_socket->localPort(); }

bool UdpSocket::sendTo(QByteArrayView bytes, const QString& host, quint16 port) {
    // The host must be a numeric address, as QHostAddress looks up no names.
    return m_socket->writeDatagram(bytes.data(), bytes.size(), QHostAddress(host), port) == bytes.size();
}

void UdpSocket::close() { m_socket->close(); }

}  // namespace platform
