/*
 * Runs a private smart card service and a card peer as child processes and follows both by the
 * text they print. The constructor starts the service first, then the peer on the port the
 * service's reader was configured with. Handlers append each process's output to its own buffer,
 * and waitFor searches that buffer from a given offset while the event loop runs. Later remove and
 * insert send commands to the peer's standard input and wait for its reply in the same way.
 */
#include "PcscStation.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef WVF_MEMORYCARD_SIM
#error "WVF_MEMORYCARD_SIM names the memorycard-sim program"
#endif

namespace peers {

namespace {

constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr int kStartMs = 15000;
constexpr int kPortAttempts = 5;

// Two neighbouring free ports: the driver listens on one for each of its two slots.
quint16 freePortPair() {
    // Holding the first port while binding the second shows that both are free at once. They are
    // released on return, so another process can still take one before the daemon does;
    // startService retries for that case. 0 means that no pair was found in 20 tries.
    for (int i = 0; i < 20; ++i) {
        QTcpServer first;
        if (!first.listen(QHostAddress::Any, 0)) continue;
        const quint16 port = first.serverPort();
        if (port >= 65535) continue;
        QTcpServer second;
        if (second.listen(QHostAddress::Any, static_cast<quint16>(port + 1))) return port;
    }
    return 0;
}

int listeningSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name that fills sun_path completely is refused too, because the zeroed byte after it
    // serves as the terminator.
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return -1;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // Not closed on exec: the daemon inherits it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

QString PcscStation::socketPath() {
    // One socket for the whole test process: the client library takes the name once.
    static const QString path = QDir::tempPath() + QStringLiteral("/wvf-pcscd-%1.comm").arg(::getpid());
    return path;
}

PcscStation::PcscStation(Options options) : m_options(std::move(options)), m_socketPath(socketPath()) {
    // Set before the first early return, so the variable names this socket even when the station
    // fails to start.
    qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(m_socketPath));
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    if (startService() && m_options.withReader) m_peerReady = startPeer();
}

PcscStation::~PcscStation() {
    // The peer is stopped before the service. Both should be finished here: the output buffers are
    // declared after the processes and so are destroyed before them, and a late readyRead would
    // append to a dead buffer.
    for (QProcess* p : {m_sim.get(), m_pcscd.get()}) {
        if (!p || p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    if (m_listenFd >= 0) ::close(m_listenFd);
    ::unlink(QFile::encodeName(m_socketPath).constData());
}

bool PcscStation::waitFor(QProcess& process, QByteArray& output, const QByteArray& text, qsizetype from, int ms) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto check = [&] {
        if (output.indexOf(text, from) >= 0 || process.state() == QProcess::NotRunning) loop.quit();
    };
    // The handler that appends to `output` must be connected before this one. Qt calls slots in
    // connection order, so the check then sees the new text.
    const auto reading = QObject::connect(&process, &QProcess::readyRead, &loop, check);
    const auto ending = QObject::connect(&process, &QProcess::finished, &loop, check);
    // Text that has already arrived may bring no further signal, so the loop starts only if it is
    // still missing.
    if (output.indexOf(text, from) < 0 && process.state() != QProcess::NotRunning) {
        limit.start(ms);
        loop.exec();
    }
    QObject::disconnect(reading);
    QObject::disconnect(ending);
    return output.indexOf(text, from) >= 0;
}

bool PcscStation::startService() {
    QString pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"));
    if (pcscd.isEmpty())
        pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (pcscd.isEmpty()) {
        m_why = QStringLiteral("pcscd is not installed (Debian package pcscd)");
        return false;
    }
    if (!QFile::exists(QString::fromLatin1(kVpcdDriver))) {
        m_why = QStringLiteral("the virtual reader driver is not installed (Debian package vsmartcard-vpcd)");
        return false;
    }
    const QString configDir = m_dir.filePath(QStringLiteral("reader.conf.d"));
    QDir().mkpath(configDir);
    // Each round takes a new port pair and a new socket. Only the message "Could not initialize"
    // leads to another round; other failures return at once with the reason in m_why.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        m_port = freePortPair();
        QFile config(configDir + QStringLiteral("/vpcd"));
        if (m_port == 0 || !config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_why = QStringLiteral("no free TCP port for the virtual reader");
            return false;
        }
        // Without a reader the file is left empty. Otherwise both %2 marks receive the port: 40000
        // gives "/dev/null:40000" and "CHANNELID 40000".
        if (m_options.withReader)
            config.write(QStringLiteral("FRIENDLYNAME \"%1\"\nDEVICENAME /dev/null:%2\nLIBPATH %3\nCHANNELID %2\n")
                             .arg(m_options.readerName)
                             .arg(m_port)
                             .arg(QString::fromLatin1(kVpcdDriver))
                             .toUtf8());
        config.close();

        m_listenFd = listeningSocket(m_socketPath);
        if (m_listenFd < 0) {
            m_why = QStringLiteral("cannot make the service's socket %1").arg(m_socketPath);
            return false;
        }
        // The daemon takes a ready socket as descriptor 3, with LISTEN_FDS and LISTEN_PID naming it.
        m_pcscdOutput.clear();
        m_pcscd = std::make_unique<QProcess>();
        m_pcscd->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(m_pcscd.get(), &QProcess::readyRead, m_pcscd.get(),
                         [this] { m_pcscdOutput += m_pcscd->readAll(); });
        // In the script $0 is the daemon, $1 the configuration folder and $2 the socket's
        // descriptor number. LISTEN_PID must be the daemon's own process id; $$ is right because
        // exec replaces the shell without changing its id.
        m_pcscd->start(QStringLiteral("/bin/bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 3<&\"$2\"; export LISTEN_FDS=1 LISTEN_PID=$$; exec \"$0\" -f -i -c \"$1\""),
                        pcscd, configDir, QString::number(m_listenFd)});
        const bool up = waitFor(*m_pcscd, m_pcscdOutput, "daemon ready", 0, kStartMs);
        ::close(m_listenFd);
        // The daemon holds its own copy of the socket by now. The -1 keeps the destructor from
        // closing a descriptor number that may have been reused.
        m_listenFd = -1;
        if (up && !m_pcscdOutput.contains("Could not initialize")) {
            m_why.clear();
            return true;
        }
        m_why = QStringLiteral("pcscd did not start: ") + QString::fromLocal8Bit(m_pcscdOutput.right(600));
        m_pcscd->kill();
        m_pcscd->waitForFinished(2000);
        if (!m_pcscdOutput.contains("Could not initialize")) return false;  // not a port taken meanwhile
    }
    return false;
}

bool PcscStation::startPeer() {
    const QString cardFile = m_dir.filePath(QStringLiteral("card.bin"));
    if (!m_options.card.isEmpty()) {
        QFile f(cardFile);
        // Closing the file at the end of this block flushes it, so the image is on disk before the
        // peer starts.
        if (!f.open(QIODevice::WriteOnly) || f.write(m_options.card) != m_options.card.size()) return false;
    }
    m_sim = std::make_unique<QProcess>();
    m_sim->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(m_sim.get(), &QProcess::readyRead, m_sim.get(), [this] { m_simOutput += m_sim->readAll(); });
    QStringList arguments{QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--card"), cardFile};
    m_sim->start(QStringLiteral(WVF_MEMORYCARD_SIM), arguments + m_options.simArguments);
    // With no card in the reader there is no power-up to wait for, so the peer's "vpcd:" line
    // counts as ready.
    if (m_options.simArguments.contains(QStringLiteral("--no-card")))
        return waitFor(*m_sim, m_simOutput, "vpcd:", 0, kStartMs);
    return waitForPowerUp(0);
}

bool PcscStation::waitForPowerUp(qsizetype from) {
    // The service polls the reader, finds the card and powers it up; it is a card of the reader after its ATR.
    if (!waitFor(*m_sim, m_simOutput, "power 1", from, kStartMs)) return false;
    // The search starts at the "power 1" just found, so an "atr" printed before it does not count.
    return waitFor(*m_sim, m_simOutput, "atr", m_simOutput.indexOf("power 1", from), kStartMs);
}

QString PcscStation::peerLog() {
    // What the peer printed while the program held the event loop is still in the pipe.
    while (m_sim && m_sim->waitForReadyRead(100)) {
    }
    return QString::fromLocal8Bit(m_simOutput);
}

QByteArray PcscStation::card() const {
    QFile f(m_dir.filePath(QStringLiteral("card.bin")));
    // An image that cannot be opened gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool PcscStation::remove() {
    if (!m_sim) return false;
    // Taken before the command is sent, so a "removed" already in the buffer from an earlier call
    // cannot satisfy the wait.
    const qsizetype from = m_simOutput.size();
    m_sim->write("remove\n");
    return waitFor(*m_sim, m_simOutput, "removed", from, kStartMs);
}

bool PcscStation::insert() {
    if (!m_sim) return false;
    // Drains the pipe first. A "power 1" from an earlier insertion that was still unread would
    // otherwise land after `from` and pass for the new one.
    peerLog();
    const qsizetype from = m_simOutput.size();
    m_sim->write("insert\n");
    return waitForPowerUp(from);
}

}  // namespace peers
