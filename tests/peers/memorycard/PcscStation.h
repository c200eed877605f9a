#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace peers {

// A private PC/SC service for a test: its own pcscd, started in the foreground on a socket of its own (handed to
// it ready-made, as a service manager would, since the daemon takes its socket path from its build), with one
// virtual reader of the vpcd driver on free TCP ports, and memorycard-sim holding a card in that reader.
// PCSCLITE_CSOCK_NAME of this process names the socket, the same for every station of the process (the client
// library reads it once). Several test processes at once each have their own socket and ports.
class PcscStation {
public:
    struct Options {
        QString readerName = QStringLiteral("Virtual Memory Reader");
        QByteArray card;          // the card's 1024 bytes; empty: a blank card with PIN b7e4
        QStringList simArguments; // more memorycard-sim options ("--family", "acs", "--pull-at-write", "3")
        bool withReader = true;   // false: the service lists no reader at all
    };

    // The service's socket for this test process (nothing listens on it while no station runs).
    static QString socketPath();

    explicit PcscStation(Options options);
    ~PcscStation();
    PcscStation(const PcscStation&) = delete;
    PcscStation& operator=(const PcscStation&) = delete;

    // False, with the reason, when the service could not be started here.
    bool ready() const { return m_why.isEmpty(); }
    const QString& whyNot() const { return m_why; }
    // The card peer is up (and its card in the reader unless it started with "--no-card").
    bool peerReady() const { return m_peerReady; }

    // The card's memory as the peer last stored it.
    QByteArray card() const;
    // Takes the card out of the reader, or puts it back; true once the peer says it is done.
    bool remove();
    bool insert();
    // Everything the peer printed.
    QString peerLog();
    // Everything the service printed.
    QString serviceLog() const { return QString::fromLocal8Bit(m_pcscdOutput); }

private:
    bool startService();
    bool startPeer();
    bool waitForPowerUp(qsizetype from);
    // Waits, running the event loop, until `process` has printed `text` (counting from `from`).
    bool waitFor(QProcess& process, QByteArray& output, const QByteArray& text, qsizetype from, int ms);

    Options m_options;
    QTemporaryDir m_dir;
    QString m_socketPath;
    quint16 m_port = 0;
    int m_listenFd = -1;
    std::unique_ptr<QProcess> m_pcscd;
    std::unique_ptr<QProcess> m_sim;
    QByteArray m_pcscdOutput;
    QByteArray m_simOutput;
    QString m_why;
    bool m_peerReady = false;
};

}  // namespace peers
