// What recording a run's inputs costs: the input log of a 10-minute run at 20 presses a
// second (12,000 presses), per press and in allocations, against a vector that grows as
// it goes (what the log's one reservation saves); and packing and reading that run's
// replay, what a server re-judging submissions pays before it plays anything.
//
//   build/release/bench/replay/bench_replay
//
// The allocation counters count every operator new of the process while the timed loop
// runs, divided by the loop's iterations.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/RandomStream.h"
#include "game/replay/InputLog.h"
#include "game/replay/Replay.h"

namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

// Every plain form is replaced, so whatever allocates through one frees through its pair;
// the compiler cannot see that these operator news allocate with malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kSeconds = 600;
constexpr int kPressesPerSecond = 20;
constexpr int kPresses = static_cast<int>(kSeconds) * kPressesPerSecond;

// The presses of the run, made before anything is timed: 60 steps a second, the clock
// 6 s behind the steps' time as the lead-in leaves it, each press jittered by up to 20 ms.
std::vector<ReplayInput> Presses() {
    engine::RandomStream random(1);
    std::vector<ReplayInput> out;
    out.reserve(kPresses);
    for (int i = 0; i < kPresses; ++i) {
        const float t = static_cast<float>(i) / kPressesPerSecond + random.Range(-0.02f, 0.02f) + 0.05f;
        out.push_back({static_cast<uint32_t>(t * 60), static_cast<int32_t>(t * 1000) - 6000,
                       random.Range(0, 2) ? ReplayInput::Kind::LayerUp : ReplayInput::Kind::LayerDown});
    }
    return out;
}

void Report(benchmark::State& state, long long allocations) {
    state.SetItemsProcessed(state.iterations() * kPresses);
    state.counters["allocs_per_run"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["ns_per_press"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPresses,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The log as a run uses it: room taken at the run's start (not timed), then each press.
void BM_InputLogTenMinuteRun(benchmark::State& state) {
    const std::vector<ReplayInput> presses = Presses();
    InputLog log;
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        log.Begin(InputLog::CapacityFor(kSeconds));
        state.ResumeTiming();
        const long long before = gAllocations.load(std::memory_order_relaxed);
        for (const ReplayInput& p : presses) log.Record(p);
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(log.inputs().data());
        if (!log.complete()) state.SkipWithError("the log filled up");
    }
    Report(state, allocations);
}
BENCHMARK(BM_InputLogTenMinuteRun);

// The reference: a vector that grows as the presses come.
void BM_GrowingVectorTenMinuteRun(benchmark::State& state) {
    const std::vector<ReplayInput> presses = Presses();
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load(std::memory_order_relaxed);
        std::vector<ReplayInput> grown;
        for (const ReplayInput& p : presses) grown.push_back(p);
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(grown.data());
    }
    Report(state, allocations);
}
BENCHMARK(BM_GrowingVectorTenMinuteRun);

Replay TenMinuteReplay() {
    Replay r;
    r.songId = "bench";
    r.gameVersion = "bench";
    ReplayRun run;
    run.inputs = Presses();
    run.result.steps = run.inputs.back().step + 240;
    r.runs.push_back(std::move(run));
    return r;
}

void BM_WriteTenMinuteReplay(benchmark::State& state) {
    const Replay r = TenMinuteReplay();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> packed = WriteReplay(r);
        bytes = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteTenMinuteReplay)->Unit(benchmark::kMicrosecond);

void BM_ReadTenMinuteReplay(benchmark::State& state) {
    const std::vector<uint8_t> packed = WriteReplay(TenMinuteReplay());
    for (auto _ : state) {
        std::optional<Replay> r = ReadReplay(packed);
        if (!r) state.SkipWithError("the replay does not read");
        benchmark::DoNotOptimize(r->runs.data());
    }
}
BENCHMARK(BM_ReadTenMinuteReplay)->Unit(benchmark::kMicrosecond);

}  // namespace
