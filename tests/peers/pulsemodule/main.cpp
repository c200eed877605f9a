// pulsemodule-sim: pulse I/O modules on a pseudo-terminal, to try the device terminal's "Configurazione zb-io"
// panel without them. Prints the line's device at start and then every frame it receives; Ctrl-C ends it.

#include "PulseModuleSim.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>
#include <QtCore/QTime>

// Turns the command line into the setup of one simulated line, then hands control to the event
// loop, which carries both the modules' answers and the printing of frames. The modules are added
// before an error is set on one of them. If the simulator has no pseudo-terminal, the program ends
// with 1 before any module exists.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pulsemodule-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated pulse I/O modules on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption modules(QStringLiteral("modules"),
                                     QStringLiteral("Numbers of the modules on the line, comma-separated (default 1)."),
                                     QStringLiteral("list"), QStringLiteral("1"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("The modules' speed (default 2400; 0: any)."),
                                  QStringLiteral("n"), QStringLiteral("2400"));
    const QCommandLineOption error(QStringLiteral("error"),
                                   QStringLiteral("This module starts with an error to clear (\"ERR4\")."),
                                   QStringLiteral("n"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("No module answers."));
    parser.addOptions({modules, baud, error, silent});
    // process() ends the program itself for --help or an unknown option, so the code below sees
    // only options that parsed.
    parser.process(app);

    platform::SystemClock clock;
    peers::PulseModuleSim sim(clock);
    QTextStream out(stdout);
    if (!sim.isValid()) {
        out << "No pseudo-terminal could be opened." << Qt::endl;
        return 1;
    }
    // Empty entries are dropped and blanks trimmed: "1,, 3" adds modules 1 and 3.
    for (const QString& n : parser.value(modules).split(QLatin1Char(','), Qt::SkipEmptyParts)) sim.addModule(n.trimmed().toInt());
    // Text that is not a number converts to 0, which means any speed.
    sim.setBaud(parser.value(baud).toInt());
    if (parser.isSet(error)) sim.setError(parser.value(error).toInt(), true);
    sim.setSilent(parser.isSet(silent));
    // The lambda holds out and sim by reference; both are locals of main and live until exec() has
    // returned.
    QObject::connect(&sim, &peers::PulseModuleSim::frameReceived, &app, [&](const QByteArray& frame) {
        out << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << QString::fromLatin1(frame)
            << "  (" << sim.lineBaud() << " baud)" << Qt::endl;
    });
    // Qt::endl flushes, so the device name is visible before exec() blocks.
    out << "Serial: " << sim.deviceName() << "   (in winvirfree.ini, [Ports] COM1=" << sim.deviceName() << ")"
        << Qt::endl;
    return app.exec();
}
