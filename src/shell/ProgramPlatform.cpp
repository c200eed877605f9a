#include "shell/ProgramPlatform.h"

#include "shell/LeftChanges.h"
#include "shell/Notices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTimer>

#include <csignal>

namespace shell {

namespace {
// Only the first argument counts; the rest are never looked at.
QString firstArgument(const QStringList& arguments) {
    return arguments.size() > 1 ? arguments.at(1) : QString();
}
}  // namespace

ProgramPlatform::ProgramPlatform(const QStringList& arguments, bool companion)
    : folder(platform::WorkFolder::current()),
      system(platform::SystemInfo::fromSystem()),
      log(folder, clock, system, companion),
      services{folder, clock, dialogs, system, log, end, urls, beeper, ports, firstArgument(arguments)} {
    // A write past the account's file-size limit is a failed write like a full disk's (EFBIG), told with its file and
    // its reason and its change taken back; the signal the system sends instead would kill the run with nothing said.
    std::signal(SIGXFSZ, SIG_IGN);
    dialogs.serve(services);
    // The pages earlier runs made to hand a browser an address with a credential go once the browser has had them.
    platform::UrlOpener::removeLeftPages();
    urls.tellFailuresBy([this](const platform::Status& st) { tellFileFailure(services, st); });
    writerLock = platform::WriterLock::install(
        {&clock, platform::WriterLock::kWaitMs,
         system.userName + QStringLiteral(" su ") + system.computerName + QStringLiteral(", ") +
             QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(" (processo ") +
             QString::number(QCoreApplication::applicationPid()) + QLatin1Char(')'),
         [this] { tellEndedLeftChanges(services); }, unattendedRun(services)});
    // Told from the event loop, not inside the step that logged: a log line never holds its caller up.
    log.onAppendFailed([this](const QString& why) {
        QTimer::singleShot(0, &end, [this, why] {
            dialogs.messageBox(QStringLiteral("Impossibile scrivere il registro eventi:\n") + why, QStringLiteral("Errore"),
                               platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        });
    });
}

void useProgramLanguage(const platform::WorkFolder& folder, const QString& overrideFile) {
    // Only a file at the name itself: a link there is refused (the message table tells it) and lends no language.
    const QFileInfo override(folder.find(overrideFile));
    const bool used = override.isFile() && !override.isSymLink() && override.size() > 0;
    platform::useQtLanguage(used ? QLocale::system() : QLocale(QLocale::Italian, QLocale::Italy));
}

}  // namespace shell
