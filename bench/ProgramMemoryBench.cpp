// The memory a user's report takes in the whole program: winvirfree's windows over a million-record vireo.sav
// (and a million-line vireo.sap), the report's button clicked (in the history panel, or in the tank register
// window reached from the tanks window), the report window shown, painted and sent to its last line. Prints the
// program's resident memory idle before the click and its peak up to the painted end, each report in a process of
// its own so that one's freed memory never hides another's peak.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "archive/TFormReport.h"
#include "tanks/TFormCisterne.h"
#include "tanks/TFormStoricoCisterne.h"
#include "platform/Clock.h"
#include "shell/EventLog.h"
#include "shell/ProgramSettings.h"

#include "ProgramServices.h"
#include "ReportInputs.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QListView>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kRecords = 1000000;

using bench::settle;
using Services = bench::ProgramServices;

template <class W = QWidget>
W* control(const QWidget& form, const char* name) {
    auto* w = form.findChild<W*>(QLatin1String(name));
    if (!w) std::fprintf(stderr, "no control %s\n", name);
    return w;
}

// Clicks a button as a user can: shown and enabled.
bool click(const QWidget& form, const char* name) {
    auto* b = control<QAbstractButton>(form, name);
    if (!b || !b->isVisible() || !b->isEnabled()) {
        std::fprintf(stderr, "cannot click %s\n", name);
        return false;
    }
    b->click();
    return true;
}

// A report: what a user does before it (windows opened, the period chosen), giving the window whose buttons run
// it, and those buttons.
struct Report {
    const char* name;
    QWidget* (*prepare)(app::AppContext&);
    std::vector<const char*> clicks;
};

// The main window's history panel over the archive's year.
QWidget* historyPanel(app::AppContext& ctx) {
    QWidget& main = *ctx.windows().formComPort;
    if (!click(main, "SpeedButtonStorico")) return nullptr;
    control<QDateEdit>(main, "DateTimePickerStoricoDal")->setDate(QDate(2024, 1, 1));
    control<QDateEdit>(main, "DateTimePickerStoricoAl")->setDate(QDate(2024, 12, 31));
    return &main;
}

// The register of tank 1 (every pump draws from it), reached from the tanks window, its report period the
// archive's year.
QWidget* tankRegister(app::AppContext& ctx) {
    if (!click(*ctx.windows().formComPort, "SpeedButtonCisterne")) return nullptr;
    settle(200);
    if (!ctx.windows().formCisterne || !click(*ctx.windows().formCisterne, "BitBtnStoricoCisterne")) return nullptr;
    settle(200);
    QWidget* reg = ctx.windows().formStoricoCisterne;
    if (!reg || !reg->isVisible()) return nullptr;
    if (control<QComboBox>(*reg, "ComboBoxListaCisterne")->currentText() != QLatin1String("01,Gasolio")) {
        std::fprintf(stderr, "the register does not show tank 1\n");
        return nullptr;
    }
    control<QDateEdit>(*reg, "ComboDatePickerReportDa")->setDate(QDate(2024, 1, 1));
    control<QDateEdit>(*reg, "ComboDatePickerReportA")->setDate(QDate(2024, 12, 31));
    return reg;
}

const Report kReports[] = {
    {"chronological", historyPanel, {"BitBtnCronol"}},
    {"averages", historyPanel, {"BitBtnMedie"}},
    {"daily_totals", historyPanel, {"BitBtnCaricoescarico", "BitBtnCaricoescaricook"}},
    {"pass_device_averages", historyPanel, {"BitBtnMedieVirPass"}},
    {"tank_history", tankRegister, {"BitBtnReportCisterne"}},
};

// One report in this process over the prepared folder: "name idle_MiB peak_MiB click_to_painted_ms lines".
int runOne(const QString& root, const Report& report) {
    Services s(root);
    app::AppContext ctx(s.services);
    if (!ctx.createWindows(app::AppContext::programWindows())) return 1;
    QWidget& main = *ctx.windows().formComPort;
    main.show();
    settle(300);
    const QWidget* from = report.prepare(ctx);
    if (!from) return 1;
    settle(300);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    const double idle = bench::residentMiB("VmRSS:");
    bench::resetPeak();

    QElapsedTimer clock;
    clock.start();
    for (const char* name : report.clicks)
        if (!click(*from, name)) return 1;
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
              dir.path().toUtf8() + "/\r\nVirPassButton=SI\r\nInfoStoricoCisterne=NO\r\n");
    ini.close();
    // Every pump of the archive draws from tank 1, whose register has a level check before the year and a
    // delivery within it.
    QByteArray pumps;
    for (int p = 1; p <= 99; ++p) pumps += QString::asprintf("%02d,%02d\r\n", p, p <= 8 ? 1 : p).toLatin1();
    const std::pair<const char*, QByteArray> files[] = {
        {"pompe.txt", pumps},
        {"listacisterne.txt", "01,Gasolio\r\n02,Benzina\r\n"},
        {"storicomovimenti.txt",
         "01,20231231,23,00,S,500000.00,00000,inizio\r\n01,20240601,12,00,A,100000.00,00000,carico\r\n"},
    };
    for (const auto& [name, bytes] : files) {
        QFile f(dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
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
