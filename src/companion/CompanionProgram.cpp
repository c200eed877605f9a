/*
 * Carries the companion from start to exit: it clears up after an interrupted run, reads the
 * settings into the form's options, builds and shows the window, then hands control to the event
 * loop. The loop's result becomes the exit code, while an exception during the start gives 1 and
 * the loop is never entered.
 */
#include "companion/CompanionProgram.h"

#include "companion/CompanionSettings.h"
#include "companion/THttpTestForm.h"
#include "platform/IniFile.h"
#include "shell/LeftChanges.h"

#include <QtCore/QCoreApplication>

#include <exception>
#include <memory>

namespace companion {

int runCompanion(const shell::Services& services, const QStringList& arguments) {
    QCoreApplication::setApplicationName(QLatin1String(THttpTestForm::kTitle));
    // A download of an earlier run that a kill interrupted, ended before the archive files are read.
    shell::endLeftChanges(services);
    platform::IniFile ini(services.folder.find(QLatin1String(CompanionSettings::kFileName)));
    ini.load();
    FormOptions options;
    options.secondArgument = arguments.size() > 2 ? arguments.at(2) : QString();
    options.programFolder = QCoreApplication::applicationDirPath();
    options.hosts = online::OnlineHosts::fromIni(ini);
    options.secrets = online::OnlineSecrets::fromIni(ini);

    // Declared outside the try block so that the window outlives it and still exists while exec()
    // runs.
    std::unique_ptr<THttpTestForm> form;
    try {
        form = std::make_unique<THttpTestForm>(services, options);
        form->show();
        form->formShow();
        form->createAboutBox();
    } catch (const std::exception& e) {
        services.dialogs.messageBox(QString::fromLocal8Bit(e.what()), QLatin1String(THttpTestForm::kTitle),
                                    platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return 1;
    }
    return services.end.exec();
}

}  // namespace companion
