// memorycard-sim: a memory card (1024 bytes, two-byte PIN) in the virtual reader of the PC/SC service
// (vsmartcard's vpcd driver). It connects to the driver's TCP port, which is inserting the card; closing the
// connection is taking it out. Each message on that connection is a two-byte big-endian length and its bytes; a
// one-byte message from the driver is a control (0 power off, 1 power on, 2 reset, 4 send the ATR), anything else
// a command APDU, answered with the response APDU. Lines on standard input: "remove" and "insert".
#include "MemoryCard.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <cstdio>
#include <optional>
#include <unistd.h>

using peers::MemoryCard;

namespace {

// Flushed line by line because stdout is block-buffered when it is a pipe; a process waiting there
// for "inserted" or "removed" would otherwise see nothing until the buffer fills.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Ties the card's contents to the connection that stands for its presence. m_inserted is what
// insert() and remove() asked for, the socket state is what holds at the moment; the reconnecting
// code works where the two differ.
class Slot : public QObject {
public:
    Slot(QString host, quint16 port, MemoryCard card, QString file, int pullAtWrite, int garbleAtWrite)
        : m_host(std::move(host)), m_port(port), m_card(std::move(card)), m_file(std::move(file)),
          m_pullAtWrite(pullAtWrite), m_garbleAtWrite(garbleAtWrite) {
        connect(&m_socket, &QTcpSocket::readyRead, this, &Slot::readFrames);
        connect(&m_socket, &QTcpSocket::connected, this, [this] { say(QStringLiteral("inserted")); });
        // Reached through remove() as well as when the driver closes the connection. The card
        // loses power in both cases, but remove() has cleared m_inserted by then, so that path
        // does not reconnect.
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            m_card.powerCycle();
            say(QStringLiteral("removed"));
            if (m_inserted) retry();  // the driver went away, not the user: come back when it is there again
        });
        // A connection attempt that fails never gets as far as disconnected, so it is repeated
        // from here. An error on a connection that is still up is left to the disconnected
        // handler.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_inserted) retry();
        });
    }

    void insert() {
        m_inserted = true;
        if (m_socket.state() == QAbstractSocket::UnconnectedState) m_socket.connectToHost(m_host, m_port);
    }
    void remove() {
        // Cleared before abort(), which can emit disconnected while it runs: the handler would
        // still read true and schedule a reconnect.
        m_inserted = false;
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            m_socket.abort();  // says so when it is gone
            return;
        }
        // No connection was up, so the disconnected handler will not speak. An attempt under way
        // is dropped, and the power loss and the "removed" line are done here instead.
        m_socket.abort();
        m_card.powerCycle();
        say(QStringLiteral("removed"));
    }

private:
    void retry() {
        // Both conditions are tested again after the 200 ms: remove() may have come meanwhile, or
        // another pending retry may have started connecting. Several timers at once therefore do
        // no harm.
        QTimer::singleShot(200, this, [this] {
            if (m_inserted && m_socket.state() == QAbstractSocket::UnconnectedState) m_socket.connectToHost(m_host, m_port);
        });
    }

    void send(const QByteArray& payload) {
        QByteArray frame;
        // High byte first: a payload of 600 bytes gets the prefix 02 58, since 2 * 256 + 88 = 600.
        // Two bytes can express at most 65535.
        frame.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF)).append(payload);
        m_socket.write(frame);
    }

    void readFrames() {
        // TCP keeps no message boundaries. One read may bring half a frame or several, so an
        // incomplete one stays in m_buffer until the next readyRead.
        m_buffer += m_socket.readAll();
        while (m_buffer.size() >= 2) {
            // The casts keep bytes from 0x80 up positive where char is signed; 00 90 has to give
            // 144.
            const int length = (quint8(m_buffer[0]) << 8) | quint8(m_buffer[1]);
            if (m_buffer.size() < 2 + length) return;
            const QByteArray payload = m_buffer.mid(2, length);
            // Taken off before handle() runs, because handle() empties m_buffer itself when the
            // card is pulled.
            m_buffer.remove(0, 2 + length);
            if (!handle(payload)) return;
        }
    }

    // False when the card was taken out.
    bool handle(const QByteArray& payload) {
        if (payload.size() == 1) {
            switch (payload[0]) {
            case 0: case 1: case 2:
                m_card.powerCycle();
                say(QStringLiteral("power %1").arg(int(payload[0])));
                return true;
            case 4:
                send(MemoryCard::atr());
                say(QStringLiteral("atr"));
                return true;
            default:
                return true;
            }
        }
        const bool isWrite = payload.size() > 1 && (quint8(payload[1]) == 0xD6 || quint8(payload[1]) == 0xD0);
        // The increment sits in the condition, so a write is counted before both fault tests. The
        // first write is number 1, which is why the default 0 never matches. If both options name
        // the same write, the pull wins.
        if (isWrite && ++m_writes == m_pullAtWrite) {
            say(QStringLiteral("> %1 (card taken out)").arg(QString::fromLatin1(payload.toHex(' '))));
            // Commands already received behind this one were meant for the card that is now out.
            m_buffer.clear();
            remove();
            return false;
        }
        if (isWrite && m_writes == m_garbleAtWrite) {
            // Longer than any answer of a memory card: the exchange fails on its way to the program.
            say(QStringLiteral("> %1 (answer garbled)").arg(QString::fromLatin1(payload.toHex(' '))));
            // m_card.answer() is not called, so the write does not change the memory. A repeated
            // command counts as the next write and is answered normally.
            send(QByteArray(600, char(0x90)));
            return true;
        }
        const int before = m_card.updates();
        const QByteArray counter = m_card.memory().mid(MemoryCard::kCounterAt, 1);
        const QByteArray answer = m_card.answer(payload);
        say(QStringLiteral("> %1").arg(QString::fromLatin1(payload.toHex(' '))));
        say(QStringLiteral("< %1").arg(QString::fromLatin1(answer.toHex(' '))));
        // The counter byte is compared as well, so a change of it is stored whether or not
        // updates() counts it. Saving comes before the answer, so the driver hears of a change
        // after the attempt to store it.
        if (m_card.updates() != before || m_card.memory().mid(MemoryCard::kCounterAt, 1) != counter) save();
        send(answer);
        return true;
    }

    void save() {
        if (m_file.isEmpty()) return;
        // QSaveFile writes to a temporary file and replaces the image in commit(), so a failed
        // write leaves the previous image whole.
        QSaveFile out(m_file);
        if (!out.open(QIODevice::WriteOnly) || out.write(m_card.memory()) != MemoryCard::kSize || !out.commit())
            say(QStringLiteral("%1: the card image could not be written").arg(m_file));
    }

    QString m_host;
    quint16 m_port;
    MemoryCard m_card;
    QString m_file;
    int m_pullAtWrite;
    int m_garbleAtWrite;
    // Not reset by insert() or remove(): the count runs over the whole process, so each of the two
    // faults strikes at most once.
    int m_writes = 0;
    bool m_inserted = false;
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("memorycard-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A memory card with a PIN in the virtual reader of the PC/SC service (vpcd)."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The vpcd reader's TCP port."),
                                  QStringLiteral("n"), QStringLiteral("35963"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("The host of the PC/SC service."),
                                  QStringLiteral("name"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption card(QStringLiteral("card"),
                                  QStringLiteral("Card image file: 1024 bytes (1021 error counter, 1022-1023 PIN); "
                                                 "changes go back into it."),
                                  QStringLiteral("file"));
    const QCommandLineOption pin(QStringLiteral("pin"), QStringLiteral("PIN of a card made without a file."),
                                 QStringLiteral("hex"), QStringLiteral("b7e4"));
    const QCommandLineOption family(QStringLiteral("family"),
                                    QStringLiteral("Reader family whose commands the card answers: storage or acs."),
                                    QStringLiteral("name"), QStringLiteral("storage"));
    const QCommandLineOption protect(QStringLiteral("protect"), QStringLiteral("Bytes 0 to n-1 are write-protected."),
                                     QStringLiteral("n"), QStringLiteral("32"));
    const QCommandLineOption pull(QStringLiteral("pull-at-write"),
                                  QStringLiteral("Take the card out when the n-th write command comes."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption garble(QStringLiteral("garble-at-write"),
                                    QStringLiteral("Answer the n-th write command with a garbled answer, the card left in."),
                                    QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption noCard(QStringLiteral("no-card"), QStringLiteral("Start with the card out."));
    parser.addOptions({port, host, card, pin, family, protect, pull, garble, noCard});
    parser.process(app);

    QByteArray memory(MemoryCard::kSize, '\0');
    memory[MemoryCard::kCounterAt] = char(0xFF);
    memory.replace(MemoryCard::kPinAt, 2, QByteArray::fromHex(parser.value(pin).toLatin1()).left(2));
    const QString file = parser.value(card);
    // An existing image replaces the whole default memory, the PIN option included. A name without
    // a file starts from the defaults, and the first save() creates it.
    if (!file.isEmpty() && QFile::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || (memory = f.readAll()).size() != MemoryCard::kSize) {
            say(QStringLiteral("%1: not a 1024-byte card image").arg(file));
            return 1;
        }
    }
    const auto kind = parser.value(family) == QLatin1String("acs") ? MemoryCard::Family::Acs : MemoryCard::Family::Storage;
    Slot slot(parser.value(host), static_cast<quint16>(parser.value(port).toUInt()),
              MemoryCard(kind, memory, parser.value(protect).toInt()), file, parser.value(pull).toInt(),
              parser.value(garble).toInt());

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            // At end of file the descriptor stays readable, so an enabled notifier would fire
            // without pause.
            input.setEnabled(false);  // standard input closed: the card stays as it is
            return;
        }
        const QByteArray words = QByteArray(line, static_cast<int>(n));
        // One read can hold several commands: "remove" and "insert" sent together are carried out
        // in that order. trimmed() also takes off a carriage return.
        for (const QByteArray& word : words.split('\n')) {
            if (word.trimmed() == "remove") slot.remove();
            if (word.trimmed() == "insert") slot.insert();
        }
    });
    say(QStringLiteral("vpcd: %1:%2").arg(parser.value(host), parser.value(port)));
    if (!parser.isSet(noCard)) slot.insert();
    return app.exec();
}
