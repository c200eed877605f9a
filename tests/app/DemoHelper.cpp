// Stands in for winvirfree in a copy of the build tree, so that the test runs scripts/run-demo unchanged: the
// program's own entry over the folder the script prepared, with a hand that clicks "Acquisizione Dati" once the
// main window is shown and then asks the program to end. Prints what it saw and every box it would have shown.
#include "app/SingleInstanceGuard.h"
#include "app/TFormComPort.h"
#include "platform/FieldText.h"
#include "platform/System.h"

#include "TestServices.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::fixNumericLocale();
    platform::keepFieldsOnOneLine();
    const QStringList args = QApplication::arguments();

    const platform::WorkFolder folder = platform::WorkFolder::current();
    platform::SystemClock clock;
    support::ScriptedDialogs dialogs;
    const platform::SystemInfo system = platform::SystemInfo::fromSystem();
    shell::EventLog log(folder, clock, system);
    platform::EndRequest end;
    support::RecordingUrlOpener urls;
    support::RecordingBeeper beeper;
    platform::PortMap ports;
    const shell::Services services{folder, clock, dialogs, system, log, end, urls, beeper, ports,
                                   args.size() > 1 ? args.at(1) : QString()};

    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<TFormComPort*>(w);
            if (!main || !main->isVisible()) continue;
            std::printf("Main window shown\n");
            if (auto* button = main->findChild<QAbstractButton*>(QStringLiteral("SpeedButtonAcquisizione"))) button->click();
        }
        end.request();
    });
    const int rc = app::runProgram(services);
    for (const QString& text : dialogs.texts()) std::printf("Box: %s\n", text.toUtf8().constData());
    return rc;
}
