#include "shell/Notices.h"

#include "platform/TextFile.h"

#include <QtCore/QFile>

namespace shell {

namespace {

constexpr const char* kUnattendedWords[] = {"TELEFONA", "SCARICO", "SONDE", "NOFORM", "COMANDO", "AGGDATA"};

}  // namespace

bool unattendedRun(const Services& services) {
    const QString word = services.programArgument.toUpper();
    for (const char* w : kUnattendedWords)
        if (word == QLatin1String(w)) return true;
    return false;
}

void tell(const Services& services, const QString& text, const QString& caption, platform::Dialogs::Icon icon) {
    if (!unattendedRun(services)) {
        services.dialogs.messageBox(text, caption, platform::Dialogs::OkOnly, icon);
        return;
    }
    services.log.logEvent(EventLog::Errors, QStringLiteral("Avviso al prossimo avvio: ") + text);
    const QString stamped = services.clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss ")) +
                            services.programArgument.toUpper() + QStringLiteral(":\n") + text + QStringLiteral("\n\n");
    const auto kept = platform::text::append(services.folder.find(QLatin1String(kLeftNoticesFile)), stamped);
    if (!kept.ok()) services.log.logEvent(EventLog::Errors, kept.error().detail);
}

void showOrLog(const Services& services, const QString& text, const QString& caption, platform::Dialogs::Icon icon) {
    if (unattendedRun(services)) services.log.logEvent(EventLog::Errors, text);
    else services.dialogs.messageBox(text, caption, platform::Dialogs::OkOnly, icon);
}

void tellFileFailure(const Services& services, const platform::Status& done) {
    if (done.ok()) return;
    const platform::Error& e = done.error();
    services.log.logEvent(EventLog::Errors, e.detail);
    tell(services, e.fault == platform::Fault::ReadFailed ? platform::unreadMessage(e)
                                                          : QStringLiteral("Impossibile scrivere il file ") + e.detail);
}

void FileFailures::note(const Services& services, const platform::Status& done) {
    if (done.ok()) return;
    if (m_first.ok()) m_first = done;
    else services.log.logEvent(EventLog::Errors, done.error().detail);
}

void FileFailures::tellFirst(const Services& services) {
    tellFileFailure(services, m_first);
    m_first = platform::success();
}

void showLeftNotices(const Services& services) {
    if (unattendedRun(services)) return;
    const QString path = services.folder.find(QLatin1String(kLeftNoticesFile));
    if (!QFile::exists(path)) return;
    const auto read = platform::text::readAll(path);
    if (!read.ok()) {
        // Left in place: the notices are still there for a start that can read them.
        services.log.logEvent(EventLog::Errors, read.error().detail);
        services.dialogs.showMessage(platform::unreadMessage(read.error()));
        return;
    }
    services.dialogs.showMessage(QStringLiteral("ATTENZIONE!!! Avvisi delle esecuzioni automatiche:\n\n") +
                                 read.value().trimmed());
    QFile file(path);
    if (!file.remove()) {
        const QString why = QLatin1String(kLeftNoticesFile) + QStringLiteral(": non rimosso (") + file.errorString() +
                            QLatin1Char(')');
        services.log.logEvent(EventLog::Errors, why);
        services.dialogs.showMessage(why);
    }
}

}  // namespace shell
