// What a start of winvirfree costs over a working folder where every file the start reads is at its bound (the
// settings, the message files, the pump tables, the stock and its pending changes, the last readings, the UID list,
// the name lists, the deadlines, the sites, the old tank register it converts), filled with one-character lines
// (the most lines a file of that size can hold), with short lines each unlike the others (none shares the text of
// another), with one long line a file, and with lines ended by a CR alone: the whole program's
// windows created, the start-up run, the main window shown. Each start runs in a process of its own and prints its
// peak resident memory and its processor time, beside the same figures for a clean start (an empty folder) and for
// a plain read of the same files (each read whole and split into lines), the reference: a start should cost memory
// in proportion to the files, not many times them.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "archive/LastKmFile.h"
#include "cards/UidList.h"
#include "maintenance/MaintenanceFiles.h"
#include "messages/MessageFile.h"
#include "platform/IniFile.h"
#include "platform/Clock.h"
#include "shell/EventLog.h"
#include "shell/ProgramSettings.h"
#include "shell/StartupFiles.h"
#include "link/ConnectionList.h"
#include "tanks/TankStock.h"

#include "BenchSupport.h"
#include "ProgramServices.h"
#include "ReportInputs.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

using bench::settle;
using Services = bench::ProgramServices;

// The files a start reads, each one byte short of its bound.
std::vector<std::pair<QString, qint64>> filesAtBounds() {
    std::vector<std::pair<QString, qint64>> files;
    const auto add = [&](const char* name, qint64 bound) { files.emplace_back(QLatin1String(name), bound - 1); };
    for (const char* name : {"auto.txt", "auti.txt", "listapompe.txt", "commesse.txt", "us.lmt"})
        add(name, shell::kRegistryLargestFile);
    add("scadenze.txt", maintenance::files::kDeadlinesLargestFile);
    add(comlink::ConnectionList::kFileName, comlink::ConnectionList::kLargestFile);
    add("winvirfree.ini", platform::IniFile::kLargestFile);
    for (const char* name : {"italiano.lin", "linguadef.txt"}) add(name, messages::kLargestMessageFile);
    for (const char* name : {"pompe.txt", "prodotti.txt", "scartaPompe.txt", "sondeliv.txt"})
        add(name, shell::kPumpTableLargestFile);
    add(tanks::TankStock::kFileName, tanks::TankStock::kLargestFile);
    add(tanks::TankStock::kPendingFileName, tanks::TankStock::kPendingLargestFile);
    add("ultimadig.txt", archive::LastKmFile::kLargestFile);
    add(cards::UidList::kFileName, cards::UidList::kLargestFile);
    add("storicocisterne.txt", shell::kTankRegisterLargestFile);
    return files;
}

enum class Lines { None, Same, Distinct, Long, CrOnly };

void writeFolder(const QString& root, Lines lines) {
    // The settings the start needs come first; at the bounds the rest of the file is filled like every other.
    const QByteArray settings = QByteArray("[Data]\r\nCurrentVertion=") + shell::ProgramSettings::kVersion +
                                "\r\nLocalTmpFiles=" + root.toUtf8() + "/\r\nUIDlist=SI\r\n";
    if (lines == Lines::None) {
        QFile ini(root + QStringLiteral("/winvirfree.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(settings);
        return;
    }
    for (const auto& [name, size] : filesAtBounds()) {
        QByteArray bytes = name == QLatin1String("winvirfree.ini") ? settings : QByteArray();
        bytes.reserve(size + 16);
        // One character a line, short lines each unlike the others (no line shares another's text), one line the
        // whole file long, or short lines ended by a CR alone.
        if (lines == Lines::Long) bytes += QByteArray(size - bytes.size(), 'x');
        for (qint64 n = 0; bytes.size() < size; ++n) {
            if (lines == Lines::Same) bytes += "x\r\n";
            else bytes += QByteArray::number(n, 36) + (lines == Lines::CrOnly ? "\r" : "\r\n");
        }
        bytes.truncate(size);
        QFile f(root + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
}

void report(const char* what) {
    std::printf("%-34s peak %7.1f MiB  cpu %6.2f s\n", what, bench::residentMiB("VmHWM:"), bench::cpuSeconds());
}

int startProgram(const QString& root, const char* what) {
    {
        Services s(root);
        app::AppContext ctx(s.services);
        if (!ctx.createWindows(app::AppContext::programWindows())) return 1;
        ctx.windows().formComPort->show();
        settle(300);
        report(what);
    }
    return 0;
}

// The reference: every file read whole and split into its lines, as any reader of it must at least do.
int plainRead(const QString& root) {
    qsizetype lines = 0;
    for (const auto& [name, size] : filesAtBounds()) {
        QFile f(root + u'/' + name);
        if (!f.open(QIODevice::ReadOnly)) return 1;
        const QByteArray bytes = f.readAll();
        lines += bytes.count('\n');
    }
    report(qPrintable(QStringLiteral("plain read (%1 lines)").arg(lines)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 3) {
        if (args[2] == QLatin1String("clean")) return startProgram(args[1], "clean start");
        if (args[2] == QLatin1String("bounds")) return startProgram(args[1], "start over files at their bounds");
        if (args[2] == QLatin1String("distinct")) return startProgram(args[1], "the same, short distinct lines");
        if (args[2] == QLatin1String("long")) return startProgram(args[1], "the same, one long line a file");
        if (args[2] == QLatin1String("cr")) return startProgram(args[1], "the same, lines ended by a CR alone");
        if (args[2] == QLatin1String("plain")) return plainRead(args[1]);
        return 2;
    }
    QTemporaryDir clean;
    QTemporaryDir full;
    QTemporaryDir distinct;
    QTemporaryDir longLines;
    QTemporaryDir crOnly;
    writeFolder(clean.path(), Lines::None);
    writeFolder(full.path(), Lines::Same);
    writeFolder(distinct.path(), Lines::Distinct);
    writeFolder(longLines.path(), Lines::Long);
    writeFolder(crOnly.path(), Lines::CrOnly);
    std::printf("winvirfree started over every file it reads at its bound (one-character lines)\n");
    std::fflush(stdout);
    const std::pair<QString, const char*> runs[] = {{clean.path(), "clean"},        {full.path(), "plain"},
                                                    {full.path(), "bounds"},        {distinct.path(), "distinct"},
                                                    {longLines.path(), "long"},     {crOnly.path(), "cr"}};
    for (const auto& [root, what] : runs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QApplication::applicationFilePath(), {root, QLatin1String(what)});
        child.waitForFinished(-1);
    }
    return 0;
}
