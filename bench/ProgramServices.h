#pragma once

// What the benches that build the whole program's windows share: the services a run lends its windows (on the
// system clock, with boxes that answer nothing) and a pause that lets the event loop show and paint what is pending.
#include "platform/Clock.h"
#include "shell/EventLog.h"
#include "shell/Services.h"

#include "ReportInputs.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace bench {

inline void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct ProgramServices {
    explicit ProgramServices(const QString& root) : folder(root) {}
    platform::WorkFolder folder;
    const platform::SystemClock clock;
    SilentDialogs dialogs;
    const platform::SystemInfo system{QStringLiteral("bench"), QStringLiteral("BENCH"), QStringLiteral(".")};
    const shell::EventLog log{folder, clock, system};
    platform::EndRequest end;
    platform::UrlOpener urls;
    platform::Beeper beeper;
    platform::PortMap ports;
    const shell::Services services{folder, clock, dialogs, system, log, end, urls, beeper, ports, QString()};
};

}  // namespace bench
