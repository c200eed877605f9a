#pragma once

#include "shell/BoxGuard.h"
#include "shell/Notices.h"
#include "shell/Services.h"

#include "FixedClock.h"
#include "ScriptedDialogs.h"
#include "TempWorkFolder.h"

#include <QtCore/QStringList>

#include <functional>

namespace support {

// Records the addresses and documents the program asks to open, instead of opening them.
class RecordingUrlOpener final : public platform::UrlOpener {
public:
    bool open(const QString& urlOrPath) override {
        opened.append(urlOrPath);
        return true;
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
struct TestServices {
    TestServices() {
        guard.serve(services);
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
