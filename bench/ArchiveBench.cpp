// How fast the archive takes a big batch of refuellings and gives them back parsed.
#include "archive/ArchiveRecordLine.h"
#include "archive/ArchiveWriter.h"
#include "archive/RecordReader.h"
#include "platform/WorkFolder.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// Builds record i from remainders of i, so a run is repeatable and every field stays in range: i =
// 100 gives 04:40 on 17 May 2024, and days stop at 28 so that each month has them.
archive::ArchiveRecordLine recordNo(int i) {
    return archive::ArchiveRecordLine{i % 10000, (i * 7) % 10000, i % 1000000, 1 + i % 99, (i % 999999) / 100.0,
                                      i % 24, i % 60, 2024, 1 + i % 12, 1 + i % 28, i % 256};
}
}  // namespace

static void BM_AppendAndReadBackSav(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const platform::WorkFolder folder(dir.path());
    double appendSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        // Each iteration starts without the file, because the check after reading expects exactly
        // `count` records.
        QFile::remove(folder.find("VIREO.SAV"));
        auto start = std::chrono::steady_clock::now();
        archive::ArchiveWriter writer(folder);
        if (!writer.open(archive::ArchiveWriter::Cumulative).ok()) state.SkipWithError("cannot open vireo.sav");
        for (int i = 0; i < count; ++i) writer.appendRecord(recordNo(i));
        // Closing falls before `mid`, so its cost counts as append time.
        if (!writer.close().ok()) state.SkipWithError("write failed");
        auto mid = std::chrono::steady_clock::now();

        archive::RecordReader reader;
        reader.open(folder.find("vireo.sav"));
        archive::RecordReader::Line line;
        qint64 parsed = 0, km = 0;
        while (reader.next(line)) {
            const auto r = archive::ArchiveRecordLine::parse(archive::ArchiveRecordLine::normalise(line.text));
            // A line that does not parse is left out of `parsed`, so it shows up in the comparison
            // with `count`.
            if (r.ok()) {
                ++parsed;
                km += r.value().km;
            }
        }
        // Keeps the compiler from dropping the sum, and the parsing behind it, as unused.
        benchmark::DoNotOptimize(km);
        if (parsed != count) state.SkipWithError("records lost");
        auto end = std::chrono::steady_clock::now();
        appendSeconds += std::chrono::duration<double>(mid - start).count();
        readSeconds += std::chrono::duration<double>(end - mid).count();
    }
    // The seconds add up over all iterations, so the records must too: 1,000,000 records in one
    // iteration with 2 s of appending give 500,000 per second.
    const double total = double(count) * double(state.iterations());
    state.counters["appended_per_s"] = benchmark::Counter(total / appendSeconds);
    state.counters["parsed_per_s"] = benchmark::Counter(total / readSeconds);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AppendAndReadBackSav)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
