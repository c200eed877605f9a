// Nine LAN modules push their refuellings at once, each sending the next only after its answer, as real modules
// do: how long a module waits for its answer, and how many frames the receiver takes a second against the
// answers' own pacing one after another (300 ms, then five characters 100 ms apart: 1.25 frames a second).
#include "link/OnlineReceiver.h"

#include "FakeLanModules.h"
#include "TestServices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kModules = 9;
constexpr double kOneAfterAnotherRate = 1000.0 / (300 + 5 * 100);

void BM_NineModulesPushAtOnce(benchmark::State& state) {
    const int framesEach = static_cast<int>(state.range(0));
    for (auto _ : state) {
        support::TestServices s;  // real-time clock scale: the pacing is real
        tanks::TankStock stock(s.tmp.folder(), s.log);
        tanks::PumpAssignment pumps(s.tmp.folder());
        (void)stock.load();
        (void)pumps.load();
        peers::FakeLanModules lan(s.clock, kModules);
        comlink::OnlineReceiver receiver(s.services, stock, pumps);
        receiver.setModuleAddresses([&lan] { return lan.numbers(); });
        receiver.start();
        const auto all = [&lan](const std::function<bool(peers::FakeLanModule&)>& test) {
            for (int k = 1; k <= lan.count(); ++k)
                if (!test(lan.module(k))) return false;
            return true;
        };
        if (!lan.waitFor([&] { return all([](peers::FakeLanModule& m) { return m.isGreeted(); }); }, 30000)) {
            state.SkipWithError("modules not greeted");
            break;
        }

        QElapsedTimer elapsed;
        elapsed.start();
        for (int k = 1; k <= kModules; ++k) {
            lan.module(k).setAckTimeout(15000);
            for (int i = 0; i < framesEach; ++i) {
                peers::FakeLanModule::RefuelFrame f;
                f.vehicle = k * 100 + i;
                f.pulses = 1000 + i;
                f.pump = 1;
                f.totaliser1 = 1000 * i + k;
                lan.module(k).push(f);
            }
        }
        lan.waitFor([&] { return all([](peers::FakeLanModule& m) { return m.isIdle(); }); }, 600000);
        const double seconds = elapsed.nsecsElapsed() / 1e9;

        double longest = 0, sum = 0;
        int answered = 0, resent = 0;
        for (int k = 1; k <= kModules; ++k) {
            for (const auto& x : lan.module(k).exchanges()) {
                resent += x.sends - 1;
                if (!x.ok()) continue;
                ++answered;
                longest = std::max(longest, x.answerMs);
                sum += x.answerMs;
            }
        }
        const double rate = answered / seconds;
        state.SetIterationTime(seconds);
        state.counters["longest_wait_s"] = longest / 1000.0;
        state.counters["mean_wait_s"] = answered ? sum / answered / 1000.0 : 0.0;
        state.counters["resent"] = resent;
        state.counters["not_answered_right"] = kModules * framesEach - answered;
        state.counters["frames_per_s"] = rate;
        state.counters["rate_per_one_after_another"] = rate / kOneAfterAnotherRate;
    }
}
BENCHMARK(BM_NineModulesPushAtOnce)->Arg(12)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::runInApplication<QCoreApplication>(argc, argv); }
