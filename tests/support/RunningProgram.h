#pragma once

// The whole winvirfree program over a temporary folder, for tests that drive its real windows. Header only: the
// support library sits below the program, and only test executables that link `app_windows` include this.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "shell/ProgramSettings.h"

#include "TestServices.h"

#include <QtCore/QDir>
#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

namespace support {

// A settings file recording this version, so the start-up is a normal one (no first-run notice, no end
// request), with `extra` lines ("Key=value\r\n") in section Data.
inline void writeKnownVersionSettings(const TempWorkFolder& tmp, const QByteArray& extra = {}) {
    tmp.write(QStringLiteral("winvirfree.ini"),
              QByteArray("[Data]\r\nCurrentVertion=") + shell::ProgramSettings::kVersion + "\r\n" + extra);
}

// A settings line for a program that downloads from the simulated controller over TCP on a fast clock: a reply's
// first byte is awaited up to 200,000 program ms. The simulator answers at once, so this is a limit against a hang
// only, which a loaded machine never races (the program's own 3,000 ms last 150 ms at a twentieth). A download
// takes this value from the settings when it starts.
inline constexpr char kReplyLimitSetting[] = "LanRXtimeoutMilli=200000\r\n";

// A control of a window by its documented name; a missing one fails the test.
template <class W = QWidget>
W* control(const QWidget& form, const char* name) {
    auto* w = form.findChild<W*>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

struct RunningProgram {
    // The program as started with `argument` on its command line: the context takes its own copy of the services,
    // so the argument is in place before the context is built, as in the program's entry.
    explicit RunningProgram(const QString& argument = {}) : ctx(withArgument(t, argument)) {}

    TestServices t;
    app::AppContext ctx;

    // Starts the program as usual: a settings file of this version whose temporary folder lies in the working
    // folder, plus `extraSettings`; then every window is created and the start-up runs.
    void start(const QByteArray& extraSettings = {}) {
        writeKnownVersionSettings(t.tmp, "LocalTmpFiles=" + (t.tmp.path() + "/tmp/").toUtf8() + "\r\n" + extraSettings);
        QDir(t.tmp.path()).mkpath(QStringLiteral("tmp"));
        EXPECT_TRUE(ctx.createWindows(app::AppContext::programWindows()));
    }
    // The first argument set after the context was built, as a test of one mode sets it: the context's copy and the
    // services whose argument the box guard reads take it alike.
    void setArgument(const QString& argument) {
        t.services.programArgument = argument;
        ctx.services().programArgument = argument;
    }
    TFormComPort& main() { return *ctx.windows().formComPort; }
    template <class W = QWidget>
    W* find(const char* name) { return control<W>(main(), name); }
    void click(const char* name) { find<QAbstractButton>(name)->click(); }

private:
    static const shell::Services& withArgument(TestServices& services, const QString& argument) {
        services.services.programArgument = argument;
        return services.services;
    }
};

}  // namespace support
