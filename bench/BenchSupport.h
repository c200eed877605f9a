#pragma once

// What every bench shares: the process's processor time, and a main() that runs the benchmarks inside a Qt
// application (the event loop the program's code needs).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace bench {

// User and system time of the whole process, in seconds.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <class Application>
int runInApplication(int argc, char** argv) {
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
