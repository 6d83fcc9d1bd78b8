// The games service under load, and what a request costs the frame loop.
//
// BM_ServerLoad drives a velmora-services server in this process, on a loopback port,
// with 200 players at once for 30 seconds. Each player signs up and in before the
// clock starts, then loops over achievement reports, saved-game commits and reads,
// score reports and leaderboard reads, signing in again every 100 requests, as fast
// as the answers come (no pause between requests, so latency is mostly queueing).
// Afterwards every player's last commit must read back byte for byte and every
// achievement reported must be unlocked, or the run fails. It reports requests per
// second and latency percentiles; argument 1 is the default full sync, 0 --sync normal.
// VELMORA_LOAD_PLAYERS and VELMORA_LOAD_SECONDS change the load (for a quick look),
// VELMORA_LOAD_THREADS the server's request threads.
//
// BM_KeptAliveConnection: one client on one kept-alive connection, each request sent
// when the last is answered: a signed-in player's board read from velmora-services,
// against a reference cpp-httplib server with TCP_NODELAY answering the same bytes from
// memory, in alternating rounds so that both meet the same machine. It reports both
// rates and ours over the reference.
//
// BM_RequestFromTheFrame: the main thread's cost of one request and of delivering
// completions; the request's work itself runs on the service's worker.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <set>
#include <thread>

#include "BenchKit.h"
#include "engine/core/Log.h"
#include "engine/services/AsyncGamesService.h"
#include "engine/services/CompletionQueue.h"
#include "engine/services/LocalGamesService.h"
#include "engine/services/Wire.h"
#include "services/ServicesServer.h"

namespace es = engine::services;
namespace vs = velmora::services;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

std::filesystem::path FreshDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Requests a player makes between two sign-ins: about one sign-in per player in the
// half minute. Each player signs in at its own point of that cycle, as players who
// come back at different times do; all at once would measure a stampede of Argon2id.
constexpr int kRequestsPerSignIn = 100;

struct PlayerResult {
    std::vector<float> latencyMs;
    std::vector<float> signInMs;
    int failures = 0;
    int busy = 0;  // sign-ins told to try again in a moment (429), then tried again
    std::string firstFailure;
    std::string name;
    std::string lastSave;  // empty: never committed
    std::set<std::string> reported;
};

void Player(int index, int port, const es::Catalog& catalog, std::latch* signedUp, std::latch* go,
            const std::atomic<int64_t>* endNs, PlayerResult* out) {
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_read_timeout(30, 0);
    out->name = "player" + std::to_string(index);
    const std::string password = "password-" + std::to_string(index);
    httplib::Headers auth;
    int64_t version = 0;
    uint64_t rng = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(index + 1);
    auto next = [&] {
        rng ^= rng << 13, rng ^= rng >> 7, rng ^= rng << 17;
        return rng;
    };
    auto call = [&](const char* method, const std::string& path, const json* body, std::vector<float>& into,
                    json* answer) {
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.headers = auth;
        if (body) {
            req.body = body->dump();
            req.headers.emplace("Content-Type", "application/json");
        }
        auto t0 = Clock::now();
        auto res = http.send(req);
        // A busy server asks a sign-in to come back in a moment: the client does so,
        // and the wait counts in the sign-in's time.
        while (res && res->status == 429) {
            ++out->busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            res = http.send(req);
        }
        into.push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0).count());
        if (!res || res->status >= 300) {
            if (out->failures++ == 0)
                out->firstFailure =
                    std::string(method) + " " + path + ": " +
                    (res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error())) +
                    " after " + std::to_string(static_cast<int>(into.back())) + " ms";
            return false;
        }
        if (answer) *answer = json::parse(res->body, nullptr, false);
        return true;
    };
    auto signIn = [&](const char* path) {
        json body{{"name", out->name}, {"password", password}}, answer;
        auth.clear();
        if (!call("POST", path, &body, out->signInMs, &answer)) return false;
        auth.emplace("Authorization", "Bearer " + answer.value("token", std::string()));
        return true;
    };
    // Accounts are made and signed in before the clock starts: a new player signs up
    // once, and the load is that of players already playing.
    bool ready = signIn("/v1/accounts");
    out->signInMs.clear();
    out->busy = 0;
    signedUp->count_down();
    go->wait();
    const auto end = Clock::time_point(Clock::duration(endNs->load()));
    if (!ready) return;

    json open{{"name", "Velmora_SaveGame"}}, answer;
    if (call("POST", "/v1/saves/open", &open, out->latencyMs, &answer)) version = answer["save"].value("version", 0);

    for (int n = 1; Clock::now() < end; ++n) {
        // A player who comes back signs in again now and then.
        if (n % kRequestsPerSignIn == index % kRequestsPerSignIn) {
            if (!signIn("/v1/sessions")) break;
            continue;
        }
        switch (next() % 5) {
            case 0: {
                const std::string& id = catalog.achievements[next() % catalog.achievements.size()].id;
                json body{{"id", id}, {"progress", 100.0}};
                if (call("POST", "/v1/achievements", &body, out->latencyMs, nullptr)) out->reported.insert(id);
                break;
            }
            case 1: {
                // A save text of six songs, different every time.
                std::string text;
                for (int song = 1; song <= 6; ++song)
                    text += std::to_string(song) + ":" + std::to_string(n) + ":" + std::to_string(next() % 600) +
                            ":0:" + std::to_string(index) + ":0:0:" + std::to_string(next() % 90000) + ":0:0-";
                json body{{"name", "Velmora_SaveGame"},
                          {"version", version},
                          {"data", es::wire::Base64(std::vector<uint8_t>(text.begin(), text.end()))},
                          {"description", "Saved game at load"},
                          {"played_time", static_cast<double>(n)}};
                if (call("POST", "/v1/saves/commit", &body, out->latencyMs, &answer)) {
                    version = answer["save"].value("version", version);
                    out->lastSave = text;
                }
                break;
            }
            case 2: call("GET", "/v1/saves/data?name=Velmora_SaveGame", nullptr, out->latencyMs, nullptr); break;
            case 3: {
                const std::string& board = catalog.leaderboards[next() % catalog.leaderboards.size()].id;
                json body{{"board", board}, {"score", static_cast<int64_t>(next() % 200000)}};
                call("POST", "/v1/scores", &body, out->latencyMs, nullptr);
                break;
            }
            default: {
                const std::string& board = catalog.leaderboards[next() % catalog.leaderboards.size()].id;
                call("GET", "/v1/scores?board=" + board + "&count=10", nullptr, out->latencyMs, nullptr);
            }
        }
    }
}

float Percentile(std::vector<float>& v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

void BM_ServerLoad(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const int players = EnvInt("VELMORA_LOAD_PLAYERS", 200);
    const int seconds = EnvInt("VELMORA_LOAD_SECONDS", 30);
    es::Catalog catalog;
    std::string error;
    if (!es::LoadCatalog(VELMORA_CATALOG, &catalog, &error)) return state.SkipWithError(error.c_str());
    auto dir = FreshDir("load");
    const auto sync = state.range(0) ? es::StoreSync::Full : es::StoreSync::Normal;
    auto store = es::OpenSqliteStore((dir / "server.sqlite").string(), &error, sync);
    if (!store) return state.SkipWithError(error.c_str());
    vs::ServerOptions options;  // the defaults a player's server runs with
    options.port = 0;
    options.threads = EnvInt("VELMORA_LOAD_THREADS", options.threads);
    vs::ServicesServer server(*store, catalog, options);
    if (!server.Bind()) return state.SkipWithError("cannot bind a loopback port");
    server.Start();

    std::vector<PlayerResult> results(static_cast<size_t>(players));
    double elapsed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::latch signedUp(players), go(1);
        std::atomic<int64_t> endNs{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < players; ++i)
            threads.emplace_back(Player, i, server.port(), std::cref(catalog), &signedUp, &go, &endNs,
                                 &results[static_cast<size_t>(i)]);
        signedUp.wait();
        state.ResumeTiming();
        auto start = Clock::now();
        endNs = (start + std::chrono::seconds(seconds)).time_since_epoch().count();
        go.count_down();
        for (auto& t : threads) t.join();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    server.Stop();

    // Everything landed: the last commit of each player reads back intact, every
    // reported achievement is unlocked.
    std::vector<float> all, signIns, everything;
    int failures = 0, badSaves = 0, missingUnlocks = 0, busy = 0;
    std::string firstFailure;
    for (PlayerResult& r : results) {
        all.insert(all.end(), r.latencyMs.begin(), r.latencyMs.end());
        signIns.insert(signIns.end(), r.signInMs.begin(), r.signInMs.end());
        failures += r.failures;
        busy += r.busy;
        if (firstFailure.empty()) firstFailure = r.firstFailure;
        auto account = store->FindAccount(r.name);
        if (!account) {
            ++badSaves;
            continue;
        }
        if (!r.lastSave.empty()) {
            auto s = store->ReadSave(account->id, "Velmora_SaveGame");
            if (!s || std::string(s->data.begin(), s->data.end()) != r.lastSave) ++badSaves;
        }
        std::set<std::string> unlocked;
        for (auto& [id, at] : store->Unlocked(account->id)) unlocked.insert(id);
        for (const std::string& id : r.reported) missingUnlocks += unlocked.count(id) ? 0 : 1;
    }
    size_t requests = all.size() + signIns.size();
    everything = all;
    everything.insert(everything.end(), signIns.begin(), signIns.end());
    state.counters["players"] = players;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["requests_per_s"] = static_cast<double>(requests) / elapsed;
    state.counters["p99_ms"] = Percentile(everything, 0.99);
    state.counters["p50_ms_no_signin"] = Percentile(all, 0.50);
    state.counters["p99_ms_no_signin"] = Percentile(all, 0.99);
    state.counters["sign_ins"] = static_cast<double>(signIns.size());
    state.counters["sign_ins_told_busy"] = busy;
    state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    state.counters["signin_p99_ms"] = Percentile(signIns, 0.99);
    state.counters["failed"] = failures;
    state.counters["saves_not_intact"] = badSaves;
    state.counters["reports_missing"] = missingUnlocks;
    std::filesystem::remove_all(dir);
    if (failures || badSaves || missingUnlocks) {
        std::string why = "requests failed: " + std::to_string(failures) + " (first: " + firstFailure +
                          "), saves not intact: " + std::to_string(badSaves) +
                          ", reports missing: " + std::to_string(missingUnlocks);
        state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_ServerLoad)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_KeptAliveConnection(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    es::Catalog catalog;
    std::string error;
    if (!es::LoadCatalog(VELMORA_CATALOG, &catalog, &error)) return state.SkipWithError(error.c_str());
    auto dir = FreshDir("connection");
    auto store = es::OpenSqliteStore((dir / "server.sqlite").string(), &error);
    if (!store) return state.SkipWithError(error.c_str());
    vs::ServerOptions options;
    options.port = 0;
    options.passwordCost = vs::kLightestPasswordsForTests;  // one sign-in, not what is measured
    vs::ServicesServer server(*store, catalog, options);
    if (!server.Bind()) return state.SkipWithError("cannot bind a loopback port");
    server.Start();

    httplib::Client ours("127.0.0.1", server.port());
    ours.set_keep_alive(true);
    ours.set_tcp_nodelay(true);
    auto made =
        ours.Post("/v1/accounts", json{{"name", "Reader"}, {"password", "long enough"}}.dump(), "application/json");
    if (!made || made->status != 201) return state.SkipWithError("cannot make an account");
    httplib::Headers auth{{"Authorization", "Bearer " + json::parse(made->body)["token"].get<std::string>()}};
    const std::string board = catalog.leaderboards.at(0).id, path = "/v1/scores?board=" + board + "&count=10";
    ours.Post("/v1/scores", auth, json{{"board", board}, {"score", 1234}}.dump(), "application/json");
    auto sample = ours.Get(path.c_str(), auth);
    if (!sample || sample->status != 200) return state.SkipWithError("cannot read a board");

    httplib::Server reference;
    reference.set_tcp_nodelay(true);
    reference.set_keep_alive_max_count(1000000);
    const std::string answer = sample->body;
    reference.Get("/v1/scores", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "application/json");
    });
    int refPort = reference.bind_to_any_port("127.0.0.1");
    std::thread refThread([&] { reference.listen_after_bind(); });
    while (!reference.is_running()) std::this_thread::yield();
    httplib::Client ref("127.0.0.1", refPort);
    ref.set_keep_alive(true);
    ref.set_tcp_nodelay(true);

    // Requests in a round of a quarter of a second on one connection; the count each.
    auto round = [&](httplib::Client& c, const httplib::Headers& h, int64_t* count, double* seconds) {
        auto t0 = Clock::now(), end = t0 + std::chrono::milliseconds(250);
        while (Clock::now() < end) {
            auto res = c.Get(path.c_str(), h);
            if (!res || res->status != 200) return false;
            ++*count;
        }
        *seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        return true;
    };
    int64_t refCount = 0, ourCount = 0;
    double refSeconds = 0, ourSeconds = 0;
    bool ok = true;
    for (auto _ : state) ok = ok && round(ref, {}, &refCount, &refSeconds) && round(ours, auth, &ourCount, &ourSeconds);
    reference.stop();
    refThread.join();
    server.Stop();
    std::filesystem::remove_all(dir);
    if (!ok) return state.SkipWithError("a request failed");
    const double refRate = static_cast<double>(refCount) / refSeconds,
                 ourRate = static_cast<double>(ourCount) / ourSeconds;
    state.counters["reference_per_s"] = refRate;
    state.counters["services_per_s"] = ourRate;
    state.counters["services_ms"] = 1000.0 / ourRate;
    state.counters["ratio"] = ourRate / refRate;
}
BENCHMARK(BM_KeptAliveConnection)->Apply(benchkit::Iterations<12>)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RequestFromTheFrame(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    auto dir = FreshDir("frame");
    es::FrameCompletionQueue q;
    es::AsyncGamesService service(es::MakeLocalBackend(dir / "services.sqlite"), q);
    es::Catalog catalog{{{"a", "A"}}, {{"b", "B"}}};
    service.Initialize(catalog, false);
    bool signedIn = false;
    service.Authenticate(true, [&](bool ok) { signedIn = ok; });
    while (!signedIn) q.WaitAndDrain(std::chrono::milliseconds(10));
    int done = 0;
    int64_t n = 0;
    for (auto _ : state) {
        // One frame's share: a request, and the completions that have arrived.
        service.ReportProgress("a", 100.0, [&](bool) { ++done; });
        q.Drain();
        if (++n % 256 == 0) {
            // Keep the worker's queue short, off the clock.
            state.PauseTiming();
            while (service.InFlight() > 0) std::this_thread::yield();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(done);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RequestFromTheFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
