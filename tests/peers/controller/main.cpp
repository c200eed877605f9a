// controller-sim: a simulated Vireo controller to try winvirfree without one. It serves a pseudo-terminal
// (the serial cable) and a loopback TCP port, holds a few sample refuellings, and prints every command it gets.

#include "ControllerSim.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTextStream>

namespace {

// The function-local static is built on first use, so all output goes through one stream and one
// buffer. The buffer is why messages end in Qt::endl, which flushes it.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

void say(const QString& line) {
    out() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << line << Qt::endl;
}

// Latin-1 maps each byte to exactly one character, so no byte is lost or merged on screen. Line
// ends become visible text: the bytes "A\r\n" print as A<CR><LF>.
QString shown(const QByteArray& bytes) {
    QString s = QString::fromLatin1(bytes);
    s.replace(QLatin1Char('\r'), QStringLiteral("<CR>")).replace(QLatin1Char('\n'), QStringLiteral("<LF>"));
    return s;
}

// Sample refuellings of the last days: vehicles 1-9, pumps 1 and 2, 20-69 litres at 100 pulses a litre.
enum class Form { Plain, Uid, Extended };

// Builds the same data on each call except for the times, which count from three days before the
// call in steps of 2437 s (40 min 37 s). Three days hold 106 such steps, so from the 108th record
// on the times lie in the future. A count of zero or less gives an empty list.
QList<QByteArray> sampleRecords(int count, Form form, bool badChecksum) {
    QList<QByteArray> records;
    const QDateTime start = QDateTime::currentDateTime().addDays(-3);
    for (int i = 0; i < count; ++i) {
        const QDateTime when = start.addSecs(qint64(i) * 2437);
        peers::ControllerSim::Record r;
        r.year = when.date().year() % 100;
        r.month = when.date().month();
        r.day = when.date().day();
        r.hour = when.time().hour();
        r.minute = when.time().minute();
        r.vehicle = 1 + i % 9;
        r.km = 120000 + i * 137;
        r.pump = 1 + i % 2;
        // The first term gives whole litres and the second a fraction below one litre. For i = 3
        // this is (20 + 21) * 100 + 39 = 4139 pulses, or 41.39 litres; the result stays within
        // 2000 to 6999.
        r.pulses = (20 + (i * 7) % 50) * 100 + (i * 13) % 100;
        r.flags = 0x20;  // driver card used
        r.driver = 1 + i % 4;
        // The third byte carries the record index, so the UIDs differ for the first 256 records
        // and then repeat.
        if (form == Form::Uid) r.uid = std::array<int, 4>{0x04, 0xA1, i & 0xFF, 0x7E};
        if (form == Form::Extended) {
            r.flags |= 0x01;  // km from the odometer of the block
            // This is the same reading as r.km in thousandths: 120000 becomes 120000000 for the
            // first record. The 32-bit product wraps from i = 30475 on.
            peers::ControllerSim::putBigEndian(r.extended, 16, 4, quint32(120000 + i * 137) * 1000);
        }
        // This has to follow the lines that fill the fields, because the checksum is computed from
        // the record. Adding one under the mask gives a byte that differs from the computed one,
        // 0xFF turning into 0x00. With fewer than two records nothing is spoiled.
        if (badChecksum && i == 1) r.checksum = (peers::ControllerSim::checksumOf(r) + 1) & 0xFF;
        records.append(peers::ControllerSim::formatRecord(r));
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("controller-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated Vireo controller on a pseudo-terminal and a TCP port."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (1024-9999; default: a free one)."),
                                  QStringLiteral("n"));
    const QCommandLineOption code(QStringLiteral("code"), QStringLiteral("Customer code (default 42)."),
                                  QStringLiteral("n"), QStringLiteral("42"));
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Sample refuellings held (default 5)."),
                                     QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption uid(QStringLiteral("uid"), QStringLiteral("Sample refuellings carry a card UID."));
    const QCommandLineOption extended(QStringLiteral("extended"),
                                      QStringLiteral("Sample refuellings are extended records."));
    const QCommandLineOption badChecksum(QStringLiteral("bad-checksum"),
                                         QStringLiteral("The second sample refuelling has a wrong checksum."));
    const QCommandLineOption refuse(QStringLiteral("refuse"), QStringLiteral("Refuse the first n commands (\"$/?\")."),
                                    QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Answer nothing."));
    const QCommandLineOption echo(QStringLiteral("echo"), QStringLiteral("Only echo what comes (a loop-back plug)."));
    const QCommandLineOption cut(QStringLiteral("cut"), QStringLiteral("End the record stream without \"$/K\"."));
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"),
                                       QStringLiteral("Drop the link after n bytes sent."), QStringLiteral("n"));
    const QCommandLineOption busy(QStringLiteral("busy"),
                                  QStringLiteral("Answer the first n attentions as busy (pump 1 dispensing)."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Pace the output at this line speed (default: no pacing)."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption refill(QStringLiteral("refill"),
                                    QStringLiteral("Hold new sample refuellings after each clear."));
    parser.addOptions({port, code, records, uid, extended, badChecksum, busy, refuse, silent, echo, cut, dropAfter,
                       baud, refill});
    // On --help or an option it does not know, process() prints its text and ends the program, so
    // the simulator is set up only after valid options.
    parser.process(app);

    peers::ControllerSim sim;
    if (parser.isSet(port) && !sim.listenOn(static_cast<quint16>(parser.value(port).toUInt()))) {
        out() << "TCP port " << parser.value(port) << " is not free." << Qt::endl;
        return 1;
    }
    if (!sim.isValid()) {
        out() << "Could not open a pseudo-terminal or a TCP port." << Qt::endl;
        return 1;
    }
    const int recordCount = parser.value(records).toInt();
    // When both options are given, --extended wins over --uid, and the records then carry no UID
    // from sampleRecords().
    const Form form = parser.isSet(extended) ? Form::Extended : parser.isSet(uid) ? Form::Uid : Form::Plain;
    const bool bad = parser.isSet(badChecksum);
    sim.setCustomerCode(parser.value(code).toInt());
    sim.holdRecords(sampleRecords(recordCount, form, bad));
    sim.setBaud(parser.value(baud).toInt());
    // The default of 0 skips the call, so the simulator's busy state is touched only when --busy
    // asks for it.
    if (const int n = parser.value(busy).toInt(); n != 0)
        sim.setBusy(n, {1, '2', 1234}, {2, '0', 0});
    sim.setRefusals(parser.value(refuse).toInt());
    sim.setSilent(parser.isSet(silent));
    sim.setEchoOnly(parser.isSet(echo));
    sim.setCutBeforeEnd(parser.isSet(cut));
    // This option has no default value, so isSet() decides whether a byte limit exists at all.
    if (parser.isSet(dropAfter)) sim.dropAfterBytes(parser.value(dropAfter).toLongLong());
    // Fields named in tenths take the reading times ten: 1234 is 123.4 cm of level, 152 is 15.2
    // degrees and 12 is 1.2 cm of water.
    peers::ControllerSim::Probe probe;
    probe.levelTenthsCm = 1234;
    probe.litres = 8500;
    probe.temperatureTenths = 152;
    probe.waterTenthsCm = 12;
    sim.setProbe(1, probe);

    out() << "Simulated controller, customer code " << sim.customerCode() << ", " << recordCount
          << " refuellings held.\n"
          << "  Serial: " << sim.deviceName() << "   (winvirfree.ini: [Ports] COM3=" << sim.deviceName()
          << ", and vireo.ser: COM3 / br19200)\n"
          << "  TCP:    " << sim.tcpConnectionString() << "   (server.tcp)\n"
          << "Ctrl-C ends it." << Qt::endl;

    // Last clear count already reported. The handlers below hold it and the other locals by
    // reference, which works because main() stays in app.exec() while they run.
    int clearsSeen = 0;
    QObject::connect(&sim, &peers::ControllerSim::commandReceived, &app, [&](const QByteArray& command) {
        say(QStringLiteral("command %1").arg(shown(command)));
        if (command.startsWith("/X")) {
            // The clear is decided when the reply is made, right after this signal.
            QMetaObject::invokeMethod(&app, [&] {
                // An unchanged count means the command cleared nothing. This lambda runs later
                // from the event loop, so it must not use the command parameter, whose reference
                // may no longer be valid by then.
                if (sim.clearCount() == clearsSeen) {
                    say(QStringLiteral("  wrong customer code: records kept"));
                    return;
                }
                clearsSeen = sim.clearCount();
                say(QStringLiteral("  records cleared"));
                // The records are generated anew, so their times count from the moment of this
                // clear; the form and the bad checksum option stay as chosen at the start.
                if (parser.isSet(refill)) sim.holdRecords(sampleRecords(recordCount, form, bad));
            }, Qt::QueuedConnection);
        }
    });
    QObject::connect(&sim, &peers::ControllerSim::linkDropped, &app, [] { say(QStringLiteral("link dropped")); });

    return app.exec();
}
