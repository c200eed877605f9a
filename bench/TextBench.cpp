// How fast a big archive streams through the line readers, against counting its line ends with memchr (what
// `wc -l` does) over the same file in the same run; both in processor time.
#include "archive/RecordReader.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int kLines = 1000000;

struct Archive {
    QTemporaryDir dir;
    QString path = dir.path() + "/vireo.sav";
    Archive() {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray line = "0001,0042,012345,01,0012.35,10,15,20241213,000\r\n";
        QByteArray block;
        for (int i = 0; i < 1000; ++i) block += line;
        for (int i = 0; i < kLines / 1000; ++i) f.write(block);
    }
};

// The reference: line ends counted in 64 KiB reads.
double countLineEnds(const QString& path) {
    const double start = bench::cpuSeconds();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    static char buf[64 * 1024];
    qint64 n = 0, got = 0;
    while ((got = f.read(buf, sizeof buf)) > 0)
        for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(buf + got - p)))); ++p) ++n;
    benchmark::DoNotOptimize(n);
    return bench::cpuSeconds() - start;
}

template <class Read>
void againstLineCount(benchmark::State& state, Read read) {
    Archive a;
    double readerSeconds = 0, countSeconds = 0;
    for (auto _ : state) {
        countSeconds += countLineEnds(a.path);
        const double start = bench::cpuSeconds();
        benchmark::DoNotOptimize(read(a.path));
        readerSeconds += bench::cpuSeconds() - start;
    }
    state.counters["lines_per_s"] = double(kLines) * double(state.iterations()) / readerSeconds;
    state.counters["wc_lines_per_s"] = double(kLines) * double(state.iterations()) / countSeconds;
    state.counters["ratio"] = readerSeconds / countSeconds;
}

}  // namespace

static void BM_TextReaderAgainstLineCount(benchmark::State& state) {
    againstLineCount(state, [](const QString& path) {
        platform::TextReader r(path);
        QString line;
        qint64 n = 0;
        while (r.readLine(line)) n += line.size();
        return n;
    });
}
BENCHMARK(BM_TextReaderAgainstLineCount)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_RecordReaderAgainstLineCount(benchmark::State& state) {
    againstLineCount(state, [](const QString& path) {
        archive::RecordReader r;
        r.open(path);
        archive::RecordReader::Line line;
        qint64 n = 0;
        while (r.next(line)) n += line.text.size();
        return n;
    });
}
BENCHMARK(BM_RecordReaderAgainstLineCount)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole-file read as lines over the same archive (a bound above its size): each line decoded on its own, no
// copy of the whole text; its memory is the bytes and the list.
static void BM_WholeReadLinesAgainstLineCount(benchmark::State& state) {
    againstLineCount(state, [](const QString& path) {
        const auto lines = platform::text::readLines(path, qint64(1) << 30);
        return lines.ok() ? lines.value().size() : -1;
    });
}
BENCHMARK(BM_WholeReadLinesAgainstLineCount)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
