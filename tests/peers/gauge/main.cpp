// gauge-sim: a tank-level gauge on a pseudo-terminal, to try winvirfree's device terminal in its gauge mode
// without one. Prints the line's device at start and then every frame it receives; Ctrl-C ends it.

#include "GaugeSim.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>
#include <QtCore/QTime>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gauge-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated tank-level gauge on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption number(QStringLiteral("number"), QStringLiteral("The gauge's number, 1-9 (default 1)."),
                                    QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("The gauge's speed, 9600 or 2400 (default 9600)."),
                                  QStringLiteral("n"), QStringLiteral("9600"));
    const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("The present level in mm (default 850)."),
                                   QStringLiteral("mm"), QStringLiteral("850"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("The gauge answers nothing."));
    const QCommandLineOption cut(
        QStringLiteral("cut"),
        QStringLiteral("The reply to PAYLOAD goes out as its first N characters, without its \">\" (\"D:610\": a table "
                       "dump cut after row 60; \"R:100\": a parameter block cut short). May be repeated."),
        QStringLiteral("PAYLOAD:N"));
    parser.addOptions({number, baud, level, silent, cut});
    parser.process(app);

    // Declared before sim, which keeps the clock's address, so that it is destroyed after it.
    platform::SystemClock clock;
    peers::GaugeSim sim(clock);
    QTextStream out(stdout);
    if (!sim.isValid()) {
        out << "No pseudo-terminal could be opened." << Qt::endl;
        return 1;
    }
    // This also writes address 1015, so the gauge keeps the number through a reboot.
    sim.setNumber(parser.value(number).toInt());
    sim.setBaud(parser.value(baud).toInt());
    sim.setLevel(parser.value(level).toInt());
    sim.setSilent(parser.isSet(silent));
    for (const QString& c : parser.values(cut)) {
        // The last colon divides the argument, since payloads may hold colons too: "W:1015,005:4"
        // means the first 4 characters of the reply to "W:1015,005". With "D:610" the dump keeps
        // its head of 10 characters and 60 rows of 10.
        const qsizetype colon = c.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int characters = colon < 0 ? -1 : c.mid(colon + 1).toInt(&ok);
        // ok stays false when there is no colon. Negative counts are refused because setReplyCut()
        // would take them as removing a cut.
        if (!ok || characters < 0) {
            out << "--cut wants PAYLOAD:N, not " << c << Qt::endl;
            return 1;
        }
        sim.setReplyCut(c.left(colon).toLatin1(), characters);
    }
    // Frames the gauge does not answer are printed as well, and the speed beside them helps to
    // tell why. The captured locals live until exec() has returned.
    QObject::connect(&sim, &peers::GaugeSim::frameReceived, &app, [&](const QByteArray& frame) {
        out << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << QString::fromLatin1(frame)
            << "  (" << sim.lineBaud() << " baud)" << Qt::endl;
    });
    // Qt::endl flushes, so the device name appears at once even when the output goes to a pipe.
    out << "Serial: " << sim.deviceName() << "   (in winvirfree.ini, [Ports] COM1=" << sim.deviceName() << ")"
        << Qt::endl;
    // Replies leave from timers, so nothing is answered before this loop runs.
    return app.exec();
}
