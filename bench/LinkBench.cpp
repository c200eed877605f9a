// One "/Y" download of 500 records over a pseudo-terminal paced at 19200 baud: how the elapsed time compares
// with the time the bytes take on the wire, and how little processor time the waiting costs.
#include "link/ControllerProtocol.h"

#include "ControllerSim.h"
#include "TestServices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>


namespace {

void BM_DownloadOverSerial(benchmark::State& state) {
    constexpr int kBaud = 19200;
    for (auto _ : state) {
        support::TestServices services;   // real-time clock scale: the controller's pacing is real
        peers::ControllerSim sim(services.clock);
        sim.setBaud(kBaud);
        for (int i = 0; i < state.range(0); ++i) {
            peers::ControllerSim::Record r;
            r.vehicle = i % 10000;
            r.pulses = 1000 + i;
            r.km = 100000 + i;
            sim.addRecord(r);
        }
        services.ports.set("COM1", sim.deviceName());
        messages::MessageTable table;
        platform::SerialPort port(services.ports);
        comlink::LinkSettings settings;
        settings.connectionString = "COM1";
        settings.linkBaud = 17;
        comlink::ControllerProtocol protocol(services.services, table, port, settings);
        qint64 receivedChars = 0;
        QObject::connect(&protocol, &comlink::ControllerProtocol::statusPanel, [&](int n, const QString& t) {
            if (n == 0) receivedChars = t.section(' ', -1).toLongLong();
        });

        const double cpu0 = bench::cpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        const bool ok = protocol.openLink().ok() && protocol.sendCommand("/Y").ok();
        protocol.closeLink();
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        const double cpu = bench::cpuSeconds() - cpu0;
        if (!ok || !protocol.receiveBuffer().bytes().endsWith("$/K*")) {
            state.SkipWithError("download failed");
            break;
        }
        // Bytes on the wire: what the controller saw and what it sent (the ready answer and the "*" included).
        const qint64 bytes = sim.received().size() + receivedChars + 3;
        const double wire = bytes * 10.0 / kBaud;
        state.SetIterationTime(seconds);
        state.counters["wire_s"] = wire;
        state.counters["elapsed_s"] = seconds;
        state.counters["elapsed_per_wire"] = seconds / wire;
        state.counters["cpu_s"] = cpu;
        state.counters["bytes"] = static_cast<double>(bytes);
    }
}
BENCHMARK(BM_DownloadOverSerial)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::runInApplication<QCoreApplication>(argc, argv); }
