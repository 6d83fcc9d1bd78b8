// bench/kit BenchKit: what every benchmark program shares. A smoke run (CI's bench
// stage sets VELMORA_BENCH_SMOKE) runs each benchmark once, as briefly as it allows,
// to prove that it still builds, starts and finishes; the figures of a smoke run mean
// nothing. Benchmarks that set their own time or count take it through these, so a
// smoke run can shorten them too (a count or time set in code outlives the
// command line's --benchmark_min_time).
// Depends on Google Benchmark.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace benchkit {

inline bool SmokeRun() {
    static const bool smoke = std::getenv("VELMORA_BENCH_SMOKE") != nullptr;
    return smoke;
}

// For Benchmark::Apply: run for at least `Seconds` seconds, or once in a smoke run.
template <int Seconds>
void AtLeastSeconds(benchmark::internal::Benchmark* b) {
    if (SmokeRun())
        b->Iterations(1);
    else
        b->MinTime(Seconds);
}

// For Benchmark::Apply: exactly `Count` iterations, or one in a smoke run.
template <int Count>
void Iterations(benchmark::internal::Benchmark* b) {
    b->Iterations(SmokeRun() ? 1 : Count);
}

}  // namespace benchkit
