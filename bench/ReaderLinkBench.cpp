// 1,000 reads of three card blocks from a desk reader on a pseudo-terminal paced at 115200 baud: how the
// elapsed time compares with the time the bytes take on the wire, and how little processor time the library's
// waits cost (they sleep in poll(), never spin).
#include "ReaderCore.h"
#include "ScriptedReader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_ThreeBlockReadsOverSerial(benchmark::State& state) {
    constexpr int kBaud = 115200;
    const int reads = int(state.range(0));
    for (auto _ : state) {
        peers::ScriptedReader reader;
        reader.line().setBaud(kBaud);
        reader.setDefault(peers::ScriptedReader::reply(0, QByteArray(4 + 48, '\x5A')));
        setenv("RFLINK01_COM1", reader.line().deviceName().toLocal8Bit().constData(), 1);
        rflink::ReaderCore& core = rflink::ReaderCore::instance();
        core.reset();
        const unsigned char ports[] = {1, 0};
        if (!core.openPorts(1, ports, kBaud)) {
            state.SkipWithError("port did not open");
            break;
        }
        // MF_HLRead: mode 1, three blocks from block 4, the card's UID.
        const std::uint8_t request[] = {0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44};
        const double cpu0 = bench::cpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        int failures = 0;
        for (int i = 0; i < reads; ++i)
            if (core.command(1, 0x90, request, sizeof request) != rflink::ReaderCore::kReplied) ++failures;
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        const double cpu = bench::cpuSeconds() - cpu0;
        if (failures > 0) {
            state.SkipWithError("a read failed");
            break;
        }
        // The reply's 59 bytes at 10 bits a byte (the pseudo-terminal carries the 15-byte request at once).
        const double wire = reads * 59.0 * 10.0 / kBaud;
        state.SetIterationTime(seconds);
        state.counters["wire_s"] = wire;
        state.counters["elapsed_s"] = seconds;
        state.counters["elapsed_per_wire"] = seconds / wire;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_per_elapsed"] = cpu / seconds;
        core.reset();
    }
}
BENCHMARK(BM_ThreeBlockReadsOverSerial)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::runInApplication<QCoreApplication>(argc, argv); }
