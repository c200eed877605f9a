// How fast a big archive streams through the line reader.
#include "platform/TextFile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_ReadArchiveLines(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/vireo.sav";
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray line = "00001 00042 0012345 01 0012350 1015 20241213 000\r\n";
        for (int i = 0; i < state.range(0); ++i) f.write(line);
    }
    for (auto _ : state) {
        platform::TextReader r(path);
        QString line;
        qint64 n = 0;
        while (r.readLine(line)) n += line.size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadArchiveLines)->Arg(100000);

BENCHMARK_MAIN();
