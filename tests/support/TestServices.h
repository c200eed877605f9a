#pragma once

#include "shell/BoxGuard.h"
#include "shell/Notices.h"
#include "shell/Services.h"

#include "FixedClock.h"
#include "ScriptedDialogs.h"
#include "TempWorkFolder.h"

#include "platform/PrivateFolder.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace support {

// Records what the program hands the desktop's handler, instead of starting it: what the handler's command line
// would hold. Its private pages go with it (no browser reads them).
class RecordingUrlOpener final : public platform::UrlOpener {
public:
    ~RecordingUrlOpener() override {
        for (const QString& o : std::as_const(opened))
            if (o.startsWith(platform::privateFolderPath())) QFile::remove(o);
    }
    bool launch(const QString& urlOrPath) override {
        opened.append(urlOrPath);
        return true;
    }
    // Where each opening takes the browser: a private page's forward address in place of the page.
    QStringList reached() const;
    // Whether `opened` names a page only this account can read: a file of this account with mode 0600 in its own
    // folder (mode 0700).
    static bool isPrivatePage(const QString& opened) {
        struct stat page {}, folder {};
        const QString in = platform::privateFolderPath();
        return opened.startsWith(in) && ::lstat(QFile::encodeName(opened).constData(), &page) == 0 &&
               ::lstat(QFile::encodeName(in).constData(), &folder) == 0 && S_ISREG(page.st_mode) &&
               (page.st_mode & 07777) == 0600 && page.st_uid == ::getuid() && S_ISDIR(folder.st_mode) &&
               (folder.st_mode & 07777) == 0700 && folder.st_uid == ::getuid();
    }
    QStringList opened;
};

// Counts the beeps instead of sounding them.
class RecordingBeeper final : public platform::Beeper {
public:
    void beep() override {
        ++beeps;
        if (then) then();
    }
    int beeps = 0;
    std::function<void()> then;  // for tests that check what a beep comes between
};

// Everything a form or logic object borrows from the program, over a temporary working folder:
// scripted dialogs behind the program's box guard, a fixed clock (13/12/2024 10:15:30), user "mario" on "UFFICIO1".
// A box that reaches the scripted dialogs in a run that nobody attends fails the test.
inline QStringList RecordingUrlOpener::reached() const {
    static const QRegularExpression forward(QStringLiteral("http-equiv=\"refresh\" content=\"0; url=([^\"]*)\""));
    QStringList out;
    for (const QString& o : opened) {
        QFile page(o);
        QRegularExpressionMatch m;
        if (o.startsWith(platform::privateFolderPath()) && page.open(QIODevice::ReadOnly))
            m = forward.match(QString::fromUtf8(page.readAll()));
        out << (m.hasMatch() ? m.captured(1)
                                   .replace(QLatin1String("&quot;"), QLatin1String("\""))
                                   .replace(QLatin1String("&lt;"), QLatin1String("<"))
                                   .replace(QLatin1String("&gt;"), QLatin1String(">"))
                                   .replace(QLatin1String("&amp;"), QLatin1String("&"))
                             : o);
    }
    return out;
}

struct TestServices {
    TestServices() {
        guard.serve(services);
        urls.tellFailuresBy([this](const platform::Status& st) { shell::tellFileFailure(services, st); });
        dialogs.failWhen([this] { return shell::unattendedRun(services); });
    }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    TempWorkFolder tmp;
    FixedClock clock;
    ScriptedDialogs dialogs;
    shell::BoxGuard guard{dialogs};
    platform::SystemInfo system{QStringLiteral("mario"), QStringLiteral("UFFICIO1"), QStringLiteral(".")};
    shell::EventLog log{tmp.folder(), clock, system};
    platform::EndRequest end;
    RecordingUrlOpener urls;
    RecordingBeeper beeper;
    platform::PortMap ports;
    shell::Services services{tmp.folder(), clock, guard, system, log, end, urls, beeper, ports, QString()};
};

}  // namespace support
