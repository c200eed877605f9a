// The controller download: a whole "Acquisizione Dati" from the simulated controller over loopback TCP
// (records per second, processor time), and the decoding and writing of 1,000,000 records held in
// memory into the seven archive files (records per second).
#include "link/ControllerDownload.h"

#include "archive/ArchiveWriter.h"

#include "ControllerSim.h"
#include "TestServices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <vector>


namespace {

peers::ControllerSim::Record sample(int i) {
    peers::ControllerSim::Record r;
    r.day = 1 + i % 28;
    r.hour = i % 24;
    r.minute = i % 60;
    r.vehicle = i % 10000;
    r.pump = 1 + i % 2;
    r.pulses = 1000 + i % 100000;
    r.km = 100000 + i;
    r.flags = 0x20;
    r.driver = i % 50;
    return r;
}

// Second argument: the controller's line speed behind a serial-to-TCP converter, so the reply comes in many small
// pieces (0: as fast as loopback takes it, a few large pieces). Paced runs go at five times program speed.
void BM_DownloadOverTcp(benchmark::State& state) {
    const int count = int(state.range(0));
    const int baud = int(state.range(1));
    for (auto _ : state) {
        support::TestServices services;  // real program time: the exchange's own pauses count
        if (baud > 0) services.clock.setScale(0.2);
        services.dialogs.answer(platform::Dialogs::Ok);
        peers::ControllerSim sim(services.clock);
        sim.setBaud(baud);
        sim.setCustomerCode(42);
        for (int i = 0; i < count; ++i) sim.addRecord(sample(i));
        messages::MessageTable table;
        platform::SerialPort port(services.ports);
        comlink::LinkSettings settings;
        settings.connectionString = sim.tcpConnectionString();
        comlink::ControllerProtocol protocol(services.services, table, port, settings);
        tanks::TankStock stock(services.tmp.folder(), services.log);
        tanks::PumpAssignment pumps(services.tmp.folder());
        if (!stock.load().ok() || !pumps.load().ok()) state.SkipWithError("tank tables");
        archive::ReportState report;
        comlink::ControllerDownload download(services.services, table, protocol, report, stock, pumps);

        const double cpu0 = bench::cpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        const auto out = download.run();
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        const double cpu = bench::cpuSeconds() - cpu0;
        if (out.good != count || !out.cleared) {
            state.SkipWithError("download failed");
            break;
        }
        state.counters["records_per_s"] = count / seconds;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_us_per_record"] = cpu / count * 1e6;
        state.counters["elapsed_s"] = seconds;
    }
}
// The whole "/Y" reply must fit the 200,000-byte receive buffer (about 2,080 records with their line ends):
// 5,000 records in one reply are refused as a runaway stream, which the second run shows.
BENCHMARK(BM_DownloadOverTcp)
    ->Args({2000, 0})
    ->Args({5000, 0})
    ->Args({2000, 38400})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reference in the same run: the same records' archive lines appended to VIREO.SAV alone, as archive_bench does.
// `ratio` is how many times longer decoding and writing all the files takes than that bare append.
void BM_DecodeAndWrite(benchmark::State& state) {
    const int count = int(state.range(0));
    QByteArray stream;
    stream.reserve(qsizetype(count) * 94 + 4);
    for (int i = 0; i < count; ++i) stream += peers::ControllerSim::formatRecord(sample(i));
    stream += "$/K*";
    comlink::ControllerInfoReply info;
    info.meterConstant1 = info.meterConstant2 = 100;
    std::vector<archive::ArchiveRecordLine> lines;
    lines.reserve(size_t(count));
    {
        comlink::MeterConversion meters(info);
        comlink::walkRecords(stream, meters, [&](comlink::ControllerRecord& rec) {
            lines.push_back(rec.archiveLine());
            return true;
        });
    }
    for (auto _ : state) {
        support::TempWorkFolder folder;
        const auto seconds = [](const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; };

        QElapsedTimer elapsed;
        elapsed.start();
        bool appended = false;
        {
            archive::ArchiveWriter writer(folder.folder());
            appended = writer.open(archive::ArchiveWriter::Cumulative).ok();
            for (const auto& line : lines) appended = appended && writer.appendRecord(line).ok();
            appended = writer.close().ok() && appended;
        }
        const double appendSeconds = seconds(elapsed);

        archive::ArchiveWriter writer(folder.folder());
        if (!appended || !writer.open(archive::ArchiveWriter::kAllFiles).ok()) {
            state.SkipWithError("open");
            break;
        }
        comlink::MeterConversion meters(info);
        int written = 0;
        elapsed.start();
        const qsizetype end = comlink::walkRecords(stream, meters, [&](comlink::ControllerRecord& rec) {
            const auto line = rec.archiveLine();
            const bool ok = writer.appendUid(line, rec.uid()).ok() && writer.appendRecord(line).ok() &&
                            writer.appendExtended(line, rec.extendedFields()).ok();
            written += ok;
            return ok;
        });
        const double walked = seconds(elapsed);
        const bool closed = writer.close().ok();
        const double total = seconds(elapsed);
        if (!closed || written != count || stream.mid(end, 3) != "$/K") {
            state.SkipWithError("decode and write failed");
            break;
        }
        state.counters["records_per_s"] = count / total;
        state.counters["close_s"] = total - walked;  // the six files flushed and synced to the disk
        state.counters["ref_appended_per_s"] = count / appendSeconds;
        state.counters["ratio"] = total / appendSeconds;
    }
}
BENCHMARK(BM_DecodeAndWrite)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runInApplication<QCoreApplication>(argc, argv); }
