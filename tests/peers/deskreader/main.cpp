// deskreader-sim: a simulated desk RFID reader with one MIFARE Classic 1K card, to try the reader library (and
// winvirfree's card programming) without a reader. It serves a pseudo-terminal (RS232) and a Unix-domain socket
// (USB), prints both at start and then every request with its answer; Ctrl-C ends it.
#include "DeskReaderSim.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTextStream>
#include <QtCore/QTime>

#include <cstdio>

using peers::DeskReaderSim;

namespace {

// Called from the main thread and, as the observer, from the reader's thread. The flush makes each
// line appear at once even when the output goes to a pipe or a file.
void say(const QString& line) {
    const QString text = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + line;
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("deskreader-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated desk RFID reader with a MIFARE Classic 1K card, on a pseudo-terminal and a socket."));
    parser.addHelpOption();
    const QCommandLineOption card(QStringLiteral("card"),
                                  QStringLiteral("Card image file: 1024 bytes, blocks 0-63; writes go back into it."),
                                  QStringLiteral("file"));
    const QCommandLineOption uid(QStringLiteral("uid"), QStringLiteral("UID of a blank card (8 hex digits)."),
                                 QStringLiteral("hex"), QStringLiteral("DEADBEEF"));
    const QCommandLineOption noCard(QStringLiteral("no-card"), QStringLiteral("Start with the field empty."));
    const QCommandLineOption fail(QStringLiteral("fail"), QStringLiteral("Answer the first n requests with a failing status."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({card, uid, noCard, fail});
    // Ends the program itself for --help or an unknown option.
    parser.process(app);

    DeskReaderSim::Card start = DeskReaderSim::Card::blank(QByteArray::fromHex(parser.value(uid).toLatin1()));
    const QString imagePath = parser.value(card);
    if (!imagePath.isEmpty()) {
        QFile f(imagePath);
        std::optional<DeskReaderSim::Card> fromFile;
        // A file that cannot be opened and one of the wrong size both leave `fromFile` empty and
        // end in the same message.
        if (f.open(QIODevice::ReadOnly)) fromFile = DeskReaderSim::Card::fromImage(f.readAll());
        if (!fromFile) {
            say(QStringLiteral("%1: not a 1024-byte card image").arg(imagePath));
            return 1;
        }
        // The image replaces the blank card, so --uid has no effect together with --card.
        start = *fromFile;
    }
    DeskReaderSim sim(start);
    if (!sim.isValid()) {
        say(QStringLiteral("cannot open a pseudo-terminal or the socket"));
        return 1;
    }
    if (parser.isSet(noCard)) sim.takeCardAway();
    // Text that is not a number converts to 0, which fails no request.
    sim.failNext(parser.value(fail).toInt());
    // Both observers are in place before the paths are printed, so a host that takes its path from
    // this output finds its requests logged and its writes saved.
    sim.setObserver(say);
    if (!imagePath.isEmpty()) {
        sim.setCardObserver([imagePath](const DeskReaderSim::Card& c) {
            // The new image replaces the old file only at commit(), so a failed write leaves the
            // previous image as it was. The whole card is written after each change, on the
            // reader's thread.
            QSaveFile out(imagePath);
            if (!out.open(QIODevice::WriteOnly) || out.write(c.blocks) != c.blocks.size() || !out.commit())
                say(QStringLiteral("%1: the card image could not be written").arg(imagePath));
        });
    }
    // A single arg() fills both places marked %1.
    say(QStringLiteral("Serial: %1   (RFLINK01_COMn=%1)").arg(sim.deviceName()));
    say(QStringLiteral("USB:    RFLINK01_USB=%1").arg(sim.usbSpec()));
    say(QStringLiteral("Card:   %1").arg(parser.isSet(noCard) ? QStringLiteral("none")
                                                               : QString::fromLatin1(start.uid.toHex().toUpper())));
    // The reader answers on its own thread; this loop keeps main from returning, which would
    // destroy `sim`.
    return app.exec();
}
