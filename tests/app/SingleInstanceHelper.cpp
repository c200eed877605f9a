// A second winvirfree started while the test holds the guard: it runs the program's own entry over the
// working folder and the logon name given as arguments, and prints every box it would have shown.
#include "app/SingleInstanceGuard.h"
#include "platform/FieldText.h"
#include "platform/System.h"

#include "TestServices.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::fixNumericLocale();
    platform::keepFieldsOnOneLine();
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) return 2;
    QDir::setCurrent(args[1]);

    platform::WorkFolder folder(args[1]);
    support::FixedClock clock;
    support::ScriptedDialogs dialogs;
    platform::SystemInfo system{args[2], QStringLiteral("UFFICIO1"), QStringLiteral(".")};
    shell::EventLog log(folder, clock, system);
    platform::EndRequest end;
    support::RecordingUrlOpener urls;
    support::RecordingBeeper beeper;
    platform::PortMap ports;
    const shell::Services services{folder, clock, dialogs, system, log, end, urls, beeper, ports, QString()};

    const int rc = app::runProgram(services);
    for (const QString& text : dialogs.texts()) std::printf("%s\n", text.toUtf8().constData());
    return rc;
}
