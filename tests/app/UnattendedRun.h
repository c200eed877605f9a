#pragma once

// winvirfree started as a scheduler starts it: a separate process without a display over a working folder, with
// one argument, left to end by itself.
#include "TempWorkFolder.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtTest/QSignalSpy>

#include <functional>

namespace support {

struct UnattendedRun {
    bool ended = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray standardError;
};

// The program's environment and working folder over `folder`, without a display.
inline void prepareProgram(QProcess& program, const TempWorkFolder& folder,
                           const std::function<void(QProcessEnvironment&)>& adjust = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", folder.file("config"));
    // The single-instance lock lives in the account's own folder, in the session's runtime folder or else in the
    // temporary folder: another run of the program on this machine (another test, another checkout) must not
    // refuse this one.
    env.insert("TMPDIR", folder.path());
    env.remove("XDG_RUNTIME_DIR");
    env.insert("XDG_CACHE_HOME", folder.file("cache"));
    if (adjust) adjust(env);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
}

// Waits up to `limitMs` of real time, pumping this process's events (its peers answer meanwhile); a run that has
// not ended by then is killed.
// `adjust` changes the program's environment beyond that; `inChild` runs in the program's process just before it
// starts (a limit of its own, say).
inline UnattendedRun runUnattended(const TempWorkFolder& folder, const QString& argument, int limitMs,
                                   const std::function<void(QProcessEnvironment&)>& adjust = {},
                                   const std::function<void()>& inChild = {}) {
    QProcess program;
    prepareProgram(program, folder, adjust);
    if (inChild) program.setChildProcessModifier(inChild);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(QStringLiteral(WVF_WINVIRFREE), {argument});
    UnattendedRun run;
    run.ended = finished.wait(limitMs);
    if (!run.ended) {
        program.kill();
        program.waitForFinished();
    }
    run.exitStatus = program.exitStatus();
    run.exitCode = program.exitCode();
    run.standardError = program.readAllStandardError();
    return run;
}

}  // namespace support
