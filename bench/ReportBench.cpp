// The reports over a million-record vireo.sav (chronological, averages, daily totals, tank history) and the
// pass-device averages over a million-line vireo.sap, each against a reference of the same run that reads the same
// file and writes the same bytes.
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
#include "ReportInputs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::SilentDialogs;

struct Archive {
    QTemporaryDir dir;
    platform::WorkFolder folder{dir.path()};
    explicit Archive(int count) { bench::writeCumulativeArchive(folder, count); }
};

// The unavoidable part of reading a report's input: every byte of the file, in blocks, with its lines counted.
void readInput(const QString& path) {
    std::FILE* in = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!in) return;
    std::vector<char> block(64 * 1024);
    qint64 lines = 0;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;)
        lines += std::count(block.data(), block.data() + n, '\n');
    std::fclose(in);
    benchmark::DoNotOptimize(lines);
}

using bench::residentMiB;
using bench::resetPeak;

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

// The generated archive's whole year, every record selected.
reports::ReportRequest yearRequest() {
    reports::ReportRequest request;
    request.fromDate = QDate(2024, 1, 1);
    request.toDate = QDate(2024, 12, 31);
    request.toTime = QTime(23, 59);
    return request;
}

// Every file a report of this bench may write; the reference copies those that the report left.
const QStringList kFiles{QStringLiteral("report.csv"), QStringLiteral("reportOnline.csv"), QStringLiteral("vireo.toxls")};

// What a report left behind: its output files' bytes and its window's lines as the window keeps them (UTF-8,
// without their trailing blanks).
struct Outputs {
    std::vector<std::pair<std::string, QByteArray>> files;  // the file's path, its bytes
    std::vector<QByteArray> lines;
    size_t fileBytes = 0, textBytes = 0;
};

Outputs capture(const Program& p, const QStringList& files) {
    Outputs o;
    for (const QString& name : files) {
        QFile f(p.a.dir.path() + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        o.files.emplace_back(QFile::encodeName(f.fileName()).toStdString(), f.readAll());
        o.fileBytes += size_t(o.files.back().second.size());
    }
    const auto& lines = p.report.lines;
    o.lines.reserve(size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        QString text = lines.line(i);
        qsizetype n = text.size();
        while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
        text.truncate(n);
        o.lines.push_back(text.toUtf8());
        o.textBytes += size_t(o.lines.back().size());
    }
    return o;
}

// The reference for a report: the unavoidable work of one. It reads the same input, writes byte-identical copies
// of the report's files row by row through the C library's buffered streams, over the report's own files as the
// report replaces them (so both pay the same for the file system), and gathers the window's text in memory.
double reference(const QString& input, const Outputs& o) {
    const auto start = std::chrono::steady_clock::now();
    readInput(input);
    for (const auto& [path, bytes] : o.files) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) continue;
        const char* at = bytes.constData();
        const char* const end = at + bytes.size();
        while (at < end) {
            const char* nl = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
            const char* next = nl ? nl + 1 : end;
            std::fwrite(at, 1, size_t(next - at), out);
            at = next;
        }
        std::fclose(out);
    }
    std::string text;
    text.reserve(o.textBytes);
    for (const QByteArray& line : o.lines) text.append(line.constData(), size_t(line.size()));
    benchmark::DoNotOptimize(text.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times `report` against its reference, one of each per iteration; the reference's copies come from a run of the
// report before the timing.
void timeAgainstReference(benchmark::State& state, Program& p, int count, const std::function<bool()>& report,
                          const QStringList& files, const char* input = "vireo.sav") {
    const QString inputPath = p.a.folder.find(QLatin1String(input));
    p.report.lines.clear();
    if (!report()) {
        state.SkipWithError("report did not run");
        return;
    }
    p.report.lines.flush();
    const Outputs outputs = capture(p, files);
    p.report.lines.clear();

    // Processor time as well as elapsed time: on a busy machine the elapsed times wait for the processor, the
    // processor times do not.
    double reportSeconds = 0, referenceSeconds = 0, reportCpu = 0, referenceCpu = 0, heldMiB = 0, peakMiB = 0;
    for (auto _ : state) {
        p.report.lines.clear();
        double cpu = bench::cpuSeconds();
        referenceSeconds += reference(inputPath, outputs);
        referenceCpu += bench::cpuSeconds() - cpu;
        const double before = residentMiB("VmRSS:");
        resetPeak();
        cpu = bench::cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool ran = report();
        p.report.lines.flush();  // the window's model holds every line, as after a real report
        reportSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reportCpu += bench::cpuSeconds() - cpu;
        heldMiB = std::max(heldMiB, residentMiB("VmRSS:") - before);
        peakMiB = std::max(peakMiB, residentMiB("VmHWM:") - before);
        if (!ran) state.SkipWithError("report did not run");
    }
    state.counters["report_s"] = reportSeconds / double(state.iterations());
    state.counters["reference_s"] = referenceSeconds / double(state.iterations());
    state.counters["ratio"] = reportSeconds / referenceSeconds;
    state.counters["report_cpu_s"] = reportCpu / double(state.iterations());
    state.counters["reference_cpu_s"] = referenceCpu / double(state.iterations());
    state.counters["cpu_ratio"] = reportCpu / referenceCpu;
    state.counters["files_MB"] = double(outputs.fileBytes) / 1e6;
    state.counters["text_MB"] = double(outputs.textBytes) / 1e6;
    state.counters["lines_held_MiB"] = heldMiB;
    state.counters["peak_added_MiB"] = peakMiB;
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

static void BM_ChronologicalReportAgainstReference(benchmark::State& state) {
    const int count = int(state.range(0));
    Program p(count);
    reports::ReportRequest request = yearRequest();
    timeAgainstReference(state, p, count, [&] { return reports::HistoryReport(p.env).run(request).ran; }, kFiles);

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
BENCHMARK(BM_ChronologicalReportAgainstReference)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_AveragesReportAgainstReference(benchmark::State& state) {
    const int count = int(state.range(0));
    Program p(count);
    reports::ReportRequest request = yearRequest();
    request.averages = true;
    request.chronological = false;
    timeAgainstReference(state, p, count, [&] { return reports::HistoryReport(p.env).run(request).ran; }, kFiles);
}
BENCHMARK(BM_AveragesReportAgainstReference)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_DailyTotalsAgainstReference(benchmark::State& state) {
    const int count = int(state.range(0));
    Program p(count);
    reports::ReportRequest request = yearRequest();
    request.loadUnload = true;
    request.startTotaliser = QStringLiteral("00123456");
    timeAgainstReference(state, p, count, [&] { return reports::HistoryReport(p.env).run(request).ran; }, kFiles);
}
BENCHMARK(BM_DailyTotalsAgainstReference)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every pump of the generated archive draws from the tank, so every record enters the merge.
static void BM_TankReportAgainstReference(benchmark::State& state) {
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
    timeAgainstReference(state, p, count, [&] { return reports::TankHistoryReport(p.env).run(request).ran; }, kFiles);
}
BENCHMARK(BM_TankReportAgainstReference)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_VirPassReportAgainstReference(benchmark::State& state) {
    const int count = int(state.range(0));
    Program p(1);
    bench::writeExtendedArchive(p.a.folder, count);
    reports::ReportRequest request = yearRequest();
    request.averages = true;
    request.chronological = false;
    timeAgainstReference(
        state, p, count,
        [&] { return reports::VirPassReport(p.env, QStringLiteral("www.virpass.example")).run(request).ran; }, kFiles,
        "vireo.sap");
}
BENCHMARK(BM_VirPassReportAgainstReference)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runInApplication<QApplication>(argc, argv);
}
