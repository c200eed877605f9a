// The memory a user's report takes in the whole program: winvirfree's windows over a million-record vireo.sav
// (and a million-line vireo.sap), the history panel's report button clicked, the report window shown, painted and
// sent to its last line. Prints the program's resident memory idle before the click and its peak up to the
// painted end, each report in a process of its own so that one's freed memory never hides another's peak.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "archive/TFormReport.h"
#include "platform/Clock.h"
#include "shell/EventLog.h"
#include "shell/ProgramSettings.h"

#include "ReportInputs.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QListView>

#include <cstdio>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kRecords = 1000000;

// Lets the event loop run for `ms`: the windows show and paint what is pending.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Services {
    explicit Services(const QString& root) : folder(root) {}
    platform::WorkFolder folder;
    const platform::SystemClock clock;
    bench::SilentDialogs dialogs;
    const platform::SystemInfo system{QStringLiteral("bench"), QStringLiteral("BENCH"), QStringLiteral(".")};
    const shell::EventLog log{folder, clock, system};
    platform::EndRequest end;
    platform::UrlOpener urls;
    platform::Beeper beeper;
    platform::PortMap ports;
    const shell::Services services{folder, clock, dialogs, system, log, end, urls, beeper, ports, QString()};
};

// The buttons a user clicks for each report, in the history panel.
struct Report {
    const char* name;
    std::vector<const char*> clicks;
};
const Report kReports[] = {
    {"chronological", {"BitBtnCronol"}},
    {"averages", {"BitBtnMedie"}},
    {"daily_totals", {"BitBtnCaricoescarico", "BitBtnCaricoescaricook"}},
    {"pass_device_averages", {"BitBtnMedieVirPass"}},
};

template <class W = QWidget>
W* control(const QWidget& form, const char* name) {
    auto* w = form.findChild<W*>(QLatin1String(name));
    if (!w) std::fprintf(stderr, "no control %s\n", name);
    return w;
}

// One report in this process over the prepared folder: "name idle_MiB peak_MiB click_to_painted_ms lines".
int runOne(const QString& root, const Report& report) {
    Services s(root);
    app::AppContext ctx(s.services);
    if (!ctx.createWindows(app::AppContext::programWindows())) return 1;
    QWidget& main = *ctx.windows().formComPort;
    main.show();
    settle(300);
    control<QAbstractButton>(main, "SpeedButtonStorico")->click();
    control<QDateEdit>(main, "DateTimePickerStoricoDal")->setDate(QDate(2024, 1, 1));
    control<QDateEdit>(main, "DateTimePickerStoricoAl")->setDate(QDate(2024, 12, 31));
    settle(300);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    const double idle = bench::residentMiB("VmRSS:");
    bench::resetPeak();

    QElapsedTimer clock;
    clock.start();
    for (const char* name : report.clicks) control<QAbstractButton>(main, name)->click();
    QWidget* window = ctx.windows().formReport;
    auto* memo = window ? control<QListView>(*window, "Memo") : nullptr;
    if (!memo) return 1;
    settle(50);
    window->repaint();
    memo->scrollToBottom();
    memo->setCurrentIndex(memo->model()->index(memo->model()->rowCount() - 1, 0));
    memo->viewport()->repaint();
    const qint64 painted = clock.elapsed();
    settle(200);
    const double peak = bench::residentMiB("VmHWM:");
    std::printf("%-22s idle %7.1f MiB  peak %7.1f MiB  added %7.1f MiB  click to painted end %6lld ms  %d lines%s\n",
                report.name, idle, peak, peak - idle, static_cast<long long>(painted), memo->model()->rowCount(),
                window->isVisible() ? "" : "  (window not shown)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 3) {
        for (const Report& r : kReports)
            if (args[2] == QLatin1String(r.name)) return runOne(args[1], r);
        return 2;
    }

    QTemporaryDir dir;
    const platform::WorkFolder folder(dir.path());
    bench::writeCumulativeArchive(folder, kRecords);
    bench::writeExtendedArchive(folder, kRecords);
    QFile ini(dir.filePath(QStringLiteral("winvirfree.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QByteArray("[Data]\r\nCurrentVertion=") + shell::ProgramSettings::kVersion + "\r\nLocalTmpFiles=" +
              dir.path().toUtf8() + "/\r\nVirPassButton=SI\r\n");
    ini.close();
    std::printf("whole program, %d records / extended lines, report window shown and painted to its end\n", kRecords);
    std::fflush(stdout);
    for (const Report& r : kReports) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QApplication::applicationFilePath(), {dir.path(), QLatin1String(r.name)});
        child.waitForFinished(-1);
    }
    return 0;
}
