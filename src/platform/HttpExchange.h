#pragma once

#include "platform/Http.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>

namespace platform {

// One HTTP/1.1 request on a connection of its own ("Connection: close"), sent exactly once. Qt's network layer
// sends a request again by itself when the connection closes before the answer begins; for a request that
// changes something at the service that would carry the change out twice. Here a dropped connection is the
// failure it is.
// Through an HTTP proxy the request names the whole URL; a proxy that asks for credentials gets them once, on a
// new connection, as Basic authentication (the request has not gone on when the proxy answers 407), and only
// when the settings hold some. A SOCKS proxy carries the connection.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url;
        QByteArray body;
        QByteArray contentType;
        QByteArray userAgent;
    };
    HttpExchange(Request request, QNetworkProxy proxy, QObject* parent = nullptr);

    // Connects and sends from the event loop, so `finished` never comes before the caller listens.
    void start();
    // Ends the exchange as a failure ("Operation canceled"), unless it has finished.
    void abort();
    bool isFinished() const { return m_finished; }
    // The status, the body and, for a transport failure, why; a status of 300 and up is the caller's to judge.
    const HttpReply& reply() const { return m_reply; }

signals:
    void finished();

private:
    void connectToPeer();
    void sendRequest();
    void readAnswer();
    void connectionEnded();
    // True when the answer is whole.
    bool parseHead();
    bool parseBody();
    void finish(HttpReply::Outcome outcome, const QString& error);

    Request m_request;
    QNetworkProxy m_proxy;
    bool m_viaHttpProxy = false;
    bool m_sentCredentials = false;
    QTcpSocket* m_socket = nullptr;

    QByteArray m_in;
    bool m_headDone = false;
    bool m_chunked = false;
    qint64 m_length = -1;     // the body's announced length, -1 when it runs to the connection's end
    qsizetype m_at = 0;       // where the next chunk begins in m_in, past the head
    QByteArray m_challenge;   // the proxy's Proxy-Authenticate
    HttpReply m_reply;
    bool m_started = false;
    bool m_finished = false;
};

}  // namespace platform
