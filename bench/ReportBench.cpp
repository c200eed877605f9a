// A history report (chronological, no filters) and a tank-history report over a million-record vireo.sav, and
// the pass-device averages over a 200,000-line vireo.sap, each against a plain read of the same file in the same
// run.
#include "archive/ArchiveRecordLine.h"
#include "archive/ArchiveWriter.h"
#include "archive/RecordReader.h"
#include "reports/HistoryReport.h"
#include "reports/TankHistoryReport.h"
#include "reports/VirPassReport.h"
#include "archive/ExtendedRecordLine.h"
#include "platform/TextFile.h"
#include "shell/EventLog.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace {

class SilentDialogs final : public platform::Dialogs {
public:
    int messageBox(const QString&, const QString&, Buttons, Icon, int) override { return Cancel; }
    std::optional<QString> inputQuery(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

struct Archive {
    QTemporaryDir dir;
    platform::WorkFolder folder{dir.path()};
    explicit Archive(int count) {
        archive::ArchiveWriter writer(folder);
        writer.open(archive::ArchiveWriter::Cumulative);
        for (int i = 0; i < count; ++i) {
            // A year of refuellings in date order, as the controllers deliver them.
            const int day = i * 365 / count;
            const QDate date = QDate(2024, 1, 1).addDays(day);
            writer.appendRecord(archive::ArchiveRecordLine{i % 500, 1 + i % 2000, i % 1000000, 1 + i % 8, 10 + (i % 5000) / 100.0,
                                                           (i / 60) % 24, i % 60, date.year(), date.month(), date.day(), 0});
        }
        writer.close();
    }
};

// Extended lines of 2,000 vehicles whose devices count on, a year in date order.
void writeExtendedArchive(const platform::WorkFolder& folder, int count) {
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 245);
    for (int i = 0; i < count; ++i) {
        const int day = i * 365 / count;
        const QDate date = QDate(2024, 1, 1).addDays(day);
        const archive::ArchiveRecordLine r{i % 500, 1 + i % 2000, i % 1000000, 1 + i % 8, 10 + (i % 5000) / 100.0,
                                           (i / 60) % 24, i % 60, date.year(), date.month(), date.day(), 0};
        archive::ExtendedFields f;
        f.layout = 1;
        f.odometer = std::uint32_t(i) * 50;
        f.engineSeconds = std::uint32_t(i) * 2;
        f.stoppedSeconds = std::uint32_t(i) / 2;
        f.uphillMetres = std::uint32_t(i) * 5;
        f.averageAcceleration = std::uint16_t(i % 300);
        bytes += archive::lines::extendedLine(r, f).toLatin1() + "\r\n";
    }
    QFile out(folder.root() + QStringLiteral("/vireo.sap"));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
}

double plainRead(const QString& path) {
    const auto start = std::chrono::steady_clock::now();
    archive::RecordReader reader;
    reader.open(path);
    archive::RecordReader::Line line;
    qint64 chars = 0;
    while (reader.next(line)) chars += line.text.size();
    benchmark::DoNotOptimize(chars);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory of the process in MiB: now ("VmRSS") or its peak since the last reset ("VmHWM").
double residentMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The program around a report: services, settings and tables over the generated archive's folder.
struct Program {
    explicit Program(int count) : a(count) { settings.localTmpFiles = a.dir.path() + QLatin1Char('/'); }
    Archive a;
    const platform::SystemClock clock;
    SilentDialogs dialogs;
    const platform::SystemInfo system{QStringLiteral("bench"), QStringLiteral("BENCH"), QStringLiteral(".")};
    const shell::EventLog log{a.folder, clock, system};
    platform::EndRequest end;
    platform::UrlOpener urls;
    platform::Beeper beeper;
    platform::PortMap ports;
    const shell::Services services{a.folder, clock, dialogs, system, log, end, urls, beeper, ports, QString()};
    messages::MessageTable messages;
    shell::ProgramSettings settings{a.folder.find("winvirfree.ini"), QString()};
    tanks::PumpAssignment pumps{a.folder};
    const reports::NameListLookups lookups{{}, {}, {}, {}};
    archive::ReportState report;
    reports::ReportEnvironment env{services, messages, settings, pumps, lookups, report};
};

// Times `report` against a plain read of the archive, one of each per iteration.
void timeAgainstPlainRead(benchmark::State& state, Program& p, int count, const std::function<bool()>& report,
                          const char* file = "vireo.sav") {
    double reportSeconds = 0, readSeconds = 0, heldMiB = 0, peakMiB = 0;
    for (auto _ : state) {
        p.report.lines.clear();
        readSeconds += plainRead(p.a.folder.find(QLatin1String(file)));
        const double before = residentMiB("VmRSS:");
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const bool ran = report();
        p.report.lines.flush();  // the window's model holds every line, as after a real report
        reportSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heldMiB = std::max(heldMiB, residentMiB("VmRSS:") - before);
        peakMiB = std::max(peakMiB, residentMiB("VmHWM:") - before);
        if (!ran) state.SkipWithError("report did not run");
    }
    state.counters["report_s"] = reportSeconds / double(state.iterations());
    state.counters["plain_read_s"] = readSeconds / double(state.iterations());
    state.counters["ratio"] = reportSeconds / readSeconds;
    state.counters["lines_held_MiB"] = heldMiB;
    state.counters["peak_added_MiB"] = peakMiB;
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

static void BM_ChronologicalReportAgainstPlainRead(benchmark::State& state) {
    const int count = int(state.range(0));
    Program p(count);
    reports::ReportRequest request;
    request.fromDate = QDate(2024, 1, 1);
    request.toDate = QDate(2024, 12, 31);
    request.toTime = QTime(23, 59);
    timeAgainstPlainRead(state, p, count, [&] { return reports::HistoryReport(p.env).run(request).ran; });

    // The window over the million lines, as the report window shows them: painted, sent to the end, a line
    // chosen there.
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&p.report.lines);
    view.resize(1000, 700);
    auto start = std::chrono::steady_clock::now();
    view.show();
    QApplication::processEvents();
    state.counters["window_shown_ms"] = 1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    view.scrollToBottom();
    view.setCurrentIndex(p.report.lines.index(p.report.lines.size() - 1));
    view.repaint();
    QApplication::processEvents();
    state.counters["window_to_end_ms"] = 1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
BENCHMARK(BM_ChronologicalReportAgainstPlainRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every pump of the generated archive draws from the tank, so every record enters the merge.
static void BM_TankReportAgainstPlainRead(benchmark::State& state) {
    const int count = int(state.range(0));
    Program p(count);
    for (int pump = 1; pump <= 8; ++pump) p.pumps.setTank(pump, 1);
    reports::TankHistoryRequest request;
    request.fromDate = QDate(2023, 12, 31);
    request.fromTime = QTime(23, 0);
    request.toDate = QDate(2024, 12, 31);
    request.toTime = QTime(23, 59);
    request.reportFrom = QDate(2024, 1, 1);
    request.reportTo = QDate(2024, 12, 31);
    request.tank = 1;
    request.referenceIndex = 0;
    request.registerLines = {QStringLiteral("01,20231231,23,00,S,500000.00,00000,inizio"),
                             QStringLiteral("01,20240601,12,00,A,100000.00,00000,carico")};
    timeAgainstPlainRead(state, p, count, [&] { return reports::TankHistoryReport(p.env).run(request).ran; });
}
BENCHMARK(BM_TankReportAgainstPlainRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_VirPassReportAgainstPlainRead(benchmark::State& state) {
    const int count = int(state.range(0));
    Program p(1);
    writeExtendedArchive(p.a.folder, count);
    reports::ReportRequest request;
    request.averages = true;
    request.chronological = false;
    request.fromDate = QDate(2024, 1, 1);
    request.toDate = QDate(2024, 12, 31);
    request.toTime = QTime(23, 59);
    timeAgainstPlainRead(
        state, p, count,
        [&] { return reports::VirPassReport(p.env, QStringLiteral("www.virpass.example")).run(request).ran; },
        "vireo.sap");
}
BENCHMARK(BM_VirPassReportAgainstPlainRead)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runInApplication<QApplication>(argc, argv);
}
