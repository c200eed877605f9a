#pragma once

#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "messages/BuiltInMessages.h"

#include "TestServices.h"

namespace support {

// One computer running winvirfree over a working folder that other stations may share: its own logon and
// computer name, dialogs and event log writer, application context and main window. Timers run a thousand
// times faster than the program's time.
struct Station {
    Station(const TempWorkFolder& shared, const QString& user, const QString& computer)
        : system{user, computer, QStringLiteral(".")},
          log(shared.folder(), clock, system),
          services{shared.folder(), clock, dialogs, system, log, end, urls, beeper, ports, QString()},
          ctx(services),
          window(ctx) {
        for (const auto& m : messages::builtInMessages()) ctx.messages().set(m.number, QString::fromUtf16(m.text));
    }

    template <class W = QWidget>
    W* control(const char* name) {
        return window.findChild<W*>(QLatin1String(name));
    }

    FixedClock clock{QDateTime(QDate(2024, 12, 13), QTime(10, 15, 30)), 0.001};
    ScriptedDialogs dialogs;
    platform::SystemInfo system;
    shell::EventLog log;
    platform::EndRequest end;
    RecordingUrlOpener urls;
    RecordingBeeper beeper;
    platform::PortMap ports;
    shell::Services services;
    app::AppContext ctx;
    TFormComPort window;
};

}  // namespace support
