// What a preference call costs the frame that makes it: a read, a write committed to
// the file (one sync to disk), and a write that finds the file locked by another
// program and is kept for later. The store lives in VELMORA_BENCH_DIR (default: the
// temporary folder), so it can be pointed at the disk the game's data folder is on.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"

using engine::Prefs;

namespace {

std::string StorePath() {
    const char* dir = std::getenv("VELMORA_BENCH_DIR");
    auto folder = std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().string()) /
                  ("velmora-prefs-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return (folder / "prefs.sqlite").string();
}

void BM_PrefsRead(benchmark::State& state) {
    std::string path = StorePath();
    Prefs::Open(path);
    Prefs::SetFloat("musicVolume", 0.4f);
    for (auto _ : state) benchmark::DoNotOptimize(Prefs::GetFloat("musicVolume"));
    Prefs::Close();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_PrefsRead);

void BM_PrefsWriteCommitted(benchmark::State& state) {
    std::string path = StorePath();
    Prefs::Open(path);
    int i = 0;
    for (auto _ : state) Prefs::SetInt("touchmode", ++i & 1);
    Prefs::Close();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_PrefsWriteCommitted)->Unit(benchmark::kMicrosecond);

void BM_PrefsWriteWhileLocked(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    std::string path = StorePath();
    Prefs::Open(path);
    Prefs::SetInt("touchmode", 1);
    sqlite3* other = nullptr;
    sqlite3_open(path.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    int i = 0;
    for (auto _ : state) Prefs::SetInt("touchmode", ++i & 1);
    state.counters["pending"] = static_cast<double>(Prefs::PendingWrites());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    Prefs::Close();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_PrefsWriteWhileLocked)->Unit(benchmark::kMicrosecond);

}  // namespace
