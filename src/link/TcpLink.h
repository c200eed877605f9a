#pragma once

#include "link/Link.h"

#include "platform/Clock.h"
#include "platform/Net.h"

namespace comlink {

// The controller over TCP: a LAN module or a serial-to-TCP server. The connection outlives an exchange:
// closing the link after a command keeps it, and the next open to the same address reuses it.
class TcpLink final : public Link {
    Q_OBJECT
public:
    explicit TcpLink(const platform::Clock& clock, QObject* parent = nullptr);

    void setTarget(const QString& host, quint16 port);
    Kind kind() const override { return Kind::Tcp; }
    // Connects (the event loop runs meanwhile) unless already connected to the same address.
    platform::Status open() override;
    void close() override;
    bool isOpen() const override { return m_socket.isConnected(); }
    bool send(QByteArrayView bytes) override { return m_socket.send(bytes); }

    // Longest wait for a connection to be made.
    static constexpr int kConnectLimitMs = 30000;

private:
    platform::TcpSocket m_socket;
    const platform::Clock& m_clock;
    QString m_host;
    quint16 m_port = 0;
    QString m_connectedHost;
    quint16 m_connectedPort = 0;
    bool m_dropReported = false;
};

}  // namespace comlink
