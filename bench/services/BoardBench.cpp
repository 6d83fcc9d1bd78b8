// Leaderboards of a million players: what reading one costs when ranks come from the
// bucket counts and an index instead of a count of every entry ahead.
//
// BM_BoardOfAMillion fills one board with VELMORA_BOARD_PLAYERS players (default
// 1,000,000; their scores spread over 0 to 300,000 with many ties, as the points of one
// chart fall) straight through SQL, then reads it as the game does: the top 10 alone
// (a player with no entry), and a whole page: the top 10, a random player's rank and
// the five around it. Argument 0 is SQLite; 1 is PostgreSQL, where VELMORA_TEST_POSTGRES
// names a database (tools/services/pg-throwaway.sh -- ... sets it; without it, the
// PostgreSQL case is not run). It reports the 50th and 99th percentiles of each read
// over 2,000 of them. A smoke run fills 2,000 players.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "BenchKit.h"
#include "engine/core/Log.h"
#include "engine/services/ServiceStore.h"
#include "services/PostgresStore.h"

namespace es = engine::services;
using Clock = std::chrono::steady_clock;

namespace {

// The fill, in each database's words: accounts, one score each, and the bucket counts
// the schema's migration would make of them.
const char* kFillSqlite = R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d)
  INSERT INTO accounts (id, name, name_key, password_hash, created_at) SELECT i, 'p' || i, 'p' || i, '', 0 FROM n;
INSERT INTO scores (account_id, board, period, score, at) SELECT id, 'b', 0, abs(random()) %% 300000, id FROM accounts;
INSERT INTO score_counts SELECT board, period, 1, score / 256, COUNT(*) FROM scores GROUP BY board, period, score / 256;
INSERT INTO score_counts SELECT board, period, 2, score / 65536, COUNT(*) FROM scores GROUP BY board, period, score / 65536;
ANALYZE;
)";
const char* kFillPostgres = R"(
INSERT INTO accounts (name, name_key, password_hash, created_at) SELECT 'p' || i, 'p' || i, '', 0
  FROM generate_series(1, %d) i;
INSERT INTO scores (account_id, board, period, score, at) SELECT id, 'b', 0, floor(random() * 300000), id FROM accounts;
INSERT INTO score_counts SELECT board, period, 1, score / 256, COUNT(*) FROM scores GROUP BY board, period, score / 256;
INSERT INTO score_counts SELECT board, period, 2, score / 65536, COUNT(*) FROM scores GROUP BY board, period, score / 65536;
)";

float Percentile(std::vector<float> v, double p) {
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

void BM_BoardOfAMillion(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const char* n = std::getenv("VELMORA_BOARD_PLAYERS");
    const int players = n && std::atoi(n) > 0 ? std::atoi(n) : benchkit::SmokeRun() ? 2'000 : 1'000'000;
    std::string error;
    std::unique_ptr<es::ServiceStore> store;
    auto dir = std::filesystem::temp_directory_path() / ("velmora-board-bench-" + std::to_string(getpid()));
    char fill[2048];
    if (state.range(0) == 0) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto path = (dir / "board.sqlite").string();
        store = es::OpenSqliteStore(path, &error);
        if (!store) return state.SkipWithError(error.c_str());
        std::snprintf(fill, sizeof fill, kFillSqlite, players);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        char* err = nullptr;
        bool ok = sqlite3_exec(db, fill, nullptr, nullptr, &err) == SQLITE_OK;
        if (!ok) error = err ? err : "fill failed";
        sqlite3_free(err);
        sqlite3_close(db);
        if (!ok) return state.SkipWithError(error.c_str());
    } else {
        const char* url = std::getenv("VELMORA_TEST_POSTGRES");
        const std::string schema = "board_bench_" + std::to_string(getpid());
        PGconn* pg = PQconnectdb(url);
        PQclear(PQexec(pg, ("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema).c_str()));
        PQfinish(pg);
        std::string at = std::string(url) + (std::string(url).find('?') == std::string::npos ? "?" : "&") +
                         "options=-csearch_path%3D" + schema;
        store = velmora::services::OpenPostgresStore(at, {}, &error);
        if (!store) return state.SkipWithError(error.c_str());
        std::snprintf(fill, sizeof fill, kFillPostgres, players);
        pg = PQconnectdb(at.c_str());
        PGresult* r = PQexec(pg, fill);
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) error = PQerrorMessage(pg);
        PQclear(r);
        // What autovacuum does to a table this size soon after: its visibility map lets
        // the counts read the index alone. (Not in a transaction block, so on its own.)
        if (ok) PQclear(PQexec(pg, "VACUUM ANALYZE"));
        PQfinish(pg);
        if (!ok) return state.SkipWithError(error.c_str());
    }
    auto nobody = store->CreateAccount("nobody-on-the-board", "", 0);
    std::mt19937_64 rng(7);
    std::vector<float> topMs, pageMs;
    size_t wrong = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) {
            auto t0 = Clock::now();
            es::BoardPage top = store->ReadBoard("b", es::BoardPeriod::AllTime, 10, *nobody, 0);
            auto t1 = Clock::now();
            int64_t player = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(players));
            es::BoardPage page = store->ReadBoard("b", es::BoardPeriod::AllTime, 10, player, 0);
            auto t2 = Clock::now();
            topMs.push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
            pageMs.push_back(std::chrono::duration<float, std::milli>(t2 - t1).count());
            if (top.top.size() != 10 || !page.own || page.around.empty()) ++wrong;
        }
    }
    std::filesystem::remove_all(dir);
    if (wrong) return state.SkipWithError("a read came back incomplete");
    state.counters["players"] = players;
    state.counters["top10_p50_ms"] = Percentile(topMs, 0.5);
    state.counters["top10_p99_ms"] = Percentile(topMs, 0.99);
    state.counters["page_p50_ms"] = Percentile(pageMs, 0.5);
    state.counters["page_p99_ms"] = Percentile(pageMs, 0.99);
}
// PostgreSQL's case only where there is a database to fill.
const bool registered = [] {
    auto* b = benchmark::RegisterBenchmark("BM_BoardOfAMillion", BM_BoardOfAMillion)->Arg(0);
    if (const char* url = std::getenv("VELMORA_TEST_POSTGRES"); url && *url) b->Arg(1);
    b->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
