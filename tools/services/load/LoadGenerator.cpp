// velmora-services-load: an open-loop load generator for velmora-services. Requests
// leave at a fixed rate whatever the answers' speed: request k is due at start + k/rate,
// and its latency is counted from that moment, so a server that falls behind shows it
// in the latencies instead of slowing the generator down (a closed loop would hide it).
// A pool of connections, each kept alive, sends them; when every one is busy, requests
// start late and their lateness counts.
//
// The players sign up before the clock starts, then play as players do, in these shares
// of the requests: board reads after a run (all time and this week, with the player's
// rank and neighbours) 30%, run submissions (the score) 20%, achievement reports 20%,
// cloud saves 20%, saved-game reads 4%, kept sessions checked at a start 5%, saved
// games opened 0.8%, sign-ins with a password 0.2% (a session lasts thirty days, so a
// password is rare; its Argon2id hash costs about as much as a thousand other requests).
//
// Every write answered 2xx is remembered; --verify reads each back at the end (the best
// score, the saved game's version and bytes, every unlock) and counts what is missing.
// With several --url, requests go to each in turn, and a server that does not answer
// is skipped for the next; --verify reads through any that answers.
//
// It prints one JSON line: the rate asked and held, the answers by kind, latency
// percentiles in milliseconds, and for --verify what was checked and lost.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Options.h"
#include "engine/services/Wire.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

enum Kind { Board, Score, Achievement, Save, ReadSave, Session, Open, SignIn, kKinds };
const char* kKindNames[kKinds] = {"board", "score", "achievement", "save", "read_save", "session", "open", "sign_in"};
// Per thousand requests (the banner says why).
const int kShare[kKinds] = {300, 200, 200, 200, 40, 50, 8, 2};

const char* kAchievements[] = {"achievement_odetojoy_easy", "achievement_odetojoy_medium", "achievement_odetojoy_hard",
                               "achievement_greensleeves_easy", "achievement_greensleeves_hard"};
const char* kBoards[] = {"leaderboard_odetojoy_easy", "leaderboard_odetojoy_hard", "leaderboard_greensleeves_easy",
                         "leaderboard_greensleeves_hard", "leaderboard_furelise_medium"};

struct PlayerState {
    std::mutex busy;  // one request of a player at a time, as one game sends them
    std::string name, token;
    int64_t version = 0;                       // the saved game's version last acknowledged
    std::string savedText;                     // its bytes
    std::map<std::string, int64_t> bestScore;  // acknowledged, by board
    std::set<std::string> unlocked;            // acknowledged
    int64_t runs = 0;
};

struct Servers {
    std::vector<std::pair<std::string, int>> hosts;
    std::atomic<size_t> next{0};
};

std::pair<std::string, int> HostOf(const std::string& url) {
    std::string rest = url.substr(url.find("://") + 3);
    auto colon = rest.rfind(':');
    return {rest.substr(0, colon), std::stoi(rest.substr(colon + 1))};
}

// One connection of the pool to each server.
struct Connection {
    std::vector<std::unique_ptr<httplib::Client>> clients;
    explicit Connection(const Servers& s, int timeoutSeconds) {
        for (auto& [host, port] : s.hosts) {
            auto c = std::make_unique<httplib::Client>(host, port);
            c->set_keep_alive(true);
            c->set_tcp_nodelay(true);
            c->set_connection_timeout(2, 0);
            c->set_read_timeout(timeoutSeconds, 0);
            c->set_write_timeout(timeoutSeconds, 0);
            clients.push_back(std::move(c));
        }
    }
};

struct Answer {
    int status = 0;  // 0: no answer
    json body;
};

Answer Send(Connection& c, Servers& s, const char* method, const std::string& path, const json* body,
            const std::string& token) {
    httplib::Request req;
    req.method = method;
    req.path = path;
    if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
    if (body) {
        req.body = body->dump();
        req.headers.emplace("Content-Type", "application/json");
    }
    size_t first = s.next.fetch_add(1) % c.clients.size();
    for (size_t k = 0; k < c.clients.size(); ++k) {
        auto res = c.clients[(first + k) % c.clients.size()]->send(req);
        if (!res) continue;  // not answering: the next server
        return Answer{res->status, json::parse(res->body, nullptr, false)};
    }
    return Answer{};
}

std::string SaveText(uint64_t seed, int64_t run) {
    std::string text;
    for (int song = 1; song <= 6; ++song)
        text += std::to_string(song) + ":" + std::to_string(run) + ":" + std::to_string(seed % 600) +
                ":0:" + std::to_string((seed >> 10) % 500) + ":0:0:" + std::to_string((seed >> 20) % 90000) + ":0:0-";
    return text;
}

struct Tally {
    std::vector<float> latencyMs;
    std::vector<float> byKindMs[kKinds];
    int64_t byKind[kKinds] = {};
    int64_t failedByKind[kKinds] = {};
    int64_t late = 0;  // started more than a millisecond after they were due
};

float Percentile(std::vector<float>& v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// One request of kind for p; false when it was not answered as it should be.
bool Play(Kind kind, PlayerState& p, Connection& c, Servers& s, std::mt19937_64& rng, const std::string& password) {
    switch (kind) {
        case Board: {
            std::string path = std::string("/v1/scores?board=") + kBoards[rng() % std::size(kBoards)] +
                               (rng() % 4 == 0 ? "&period=week" : "");
            return Send(c, s, "GET", path, nullptr, p.token).status == 200;
        }
        case Score: {
            std::string board = kBoards[rng() % std::size(kBoards)];
            int64_t points = static_cast<int64_t>(rng() % 250000);
            json body{{"board", board}, {"score", points}};
            if (Send(c, s, "POST", "/v1/scores", &body, p.token).status != 200) return false;
            int64_t& best = p.bestScore[board];
            best = std::max(best, points);
            return true;
        }
        case Achievement: {
            std::string id = kAchievements[rng() % std::size(kAchievements)];
            json body{{"id", id}, {"progress", 100.0}};
            if (Send(c, s, "POST", "/v1/achievements", &body, p.token).status != 200) return false;
            p.unlocked.insert(id);
            return true;
        }
        case Save: {
            std::string text = SaveText(rng(), ++p.runs);
            json body{{"name", "Velmora_SaveGame"},
                      {"version", p.version},
                      {"data", engine::services::wire::Base64(std::vector<uint8_t>(text.begin(), text.end()))},
                      {"description", "Saved game at load"},
                      {"played_time", static_cast<double>(p.runs * 150)}};
            Answer a = Send(c, s, "POST", "/v1/saves/commit", &body, p.token);
            if (a.status == 409 && a.body.contains("save")) {
                // A commit whose answer was lost on the way (a server killed, the request
                // sent again to another) landed after all: its version is known, its
                // bytes are one of those sent.
                p.version = a.body["save"].value("version", p.version);
                p.savedText.clear();
                return true;
            }
            if (a.status != 200) return false;
            p.version = a.body["save"].value("version", p.version);
            p.savedText = text;
            return true;
        }
        case ReadSave: {
            int st = Send(c, s, "GET", "/v1/saves/data?name=Velmora_SaveGame", nullptr, p.token).status;
            return st == 200 || st == 404;
        }
        case Session: return Send(c, s, "GET", "/v1/session", nullptr, p.token).status == 200;
        case Open: {
            json body{{"name", "Velmora_SaveGame"}};
            return Send(c, s, "POST", "/v1/saves/open", &body, p.token).status == 200;
        }
        case SignIn: {
            json body{{"name", p.name}, {"password", password}};
            Answer a = Send(c, s, "POST", "/v1/sessions", &body, "");
            if (a.status != 200) return false;
            p.token = a.body.value("token", p.token);
            return true;
        }
        default: return false;
    }
}

}  // namespace

// A socket connected to host:port that has sent nothing, or -1.
int Connect(const std::pair<std::string, int>& hostPort) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(hostPort.second));
    if (::inet_pton(AF_INET, hostPort.first.c_str(), &a.sin_addr) != 1 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// The time a new player's first request takes while idle connections (that send
// nothing) and slow ones (that send a request a byte every 100 ms) are open.
json Crowd(const std::pair<std::string, int>& server, int idleCount, int slowCount) {
    std::vector<int> idle, slow;
    for (int i = 0; i < idleCount; ++i) idle.push_back(Connect(server));
    for (int i = 0; i < slowCount; ++i) slow.push_back(Connect(server));
    int refused = static_cast<int>(std::count(idle.begin(), idle.end(), -1) + std::count(slow.begin(), slow.end(), -1));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string request = "GET /v1/leaderboards HTTP/1.1\r\nHost: x\r\n\r\n";
        for (size_t at = 0; !done && at < request.size(); ++at) {
            for (int s : slow)
                if (s >= 0) (void)!::send(s, &request[at], 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Once the server has taken them in (it lets an idle one go after a second).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<float> ms;
    int failed = 0;
    for (int i = 0; i < 20; ++i) {
        httplib::Client c(server.first, server.second);
        c.set_read_timeout(10, 0);
        auto t0 = Clock::now();
        auto res = c.Get("/v1/leaderboards");
        ms.push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0).count());
        if (!res || res->status != 200) ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
    trickle.join();
    for (int s : idle) ::close(s);
    for (int s : slow) ::close(s);
    float worst = *std::max_element(ms.begin(), ms.end());
    return json{{"idle", idleCount},     {"slow", slowCount}, {"refused", refused},
                {"requests", ms.size()}, {"failed", failed},  {"p50_ms", Percentile(ms, 0.5)},
                {"max_ms", worst}};
}

// One run of the load at rate for seconds; its figures.
json RunLoad(std::vector<PlayerState>& state, Servers& servers, const std::string& password, int rate, int seconds,
             int connections, int timeout) {
    int cumulative[kKinds];
    for (int k = 0, sum = 0; k < kKinds; ++k) cumulative[k] = sum += kShare[k];
    const int64_t total = int64_t{rate} * seconds;
    std::atomic<int64_t> next{0};
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    const auto dueOf = [&](int64_t k) {
        return start + std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(k) * 1e9 / rate));
    };
    std::vector<Tally> tallies(static_cast<size_t>(connections));
    std::vector<std::thread> senders;
    for (int t = 0; t < connections; ++t)
        senders.emplace_back([&, t] {
            Connection c(servers, timeout);
            Tally& tally = tallies[static_cast<size_t>(t)];
            std::mt19937_64 rng(0x5eed0000u + static_cast<uint64_t>(t) * 7919 + static_cast<uint64_t>(rate));
            for (int64_t k; (k = next.fetch_add(1)) < total;) {
                auto due = dueOf(k);
                std::this_thread::sleep_until(due);
                if (Clock::now() - due > std::chrono::milliseconds(1)) ++tally.late;
                int roll = static_cast<int>(rng() % 1000);
                Kind kind = static_cast<Kind>(std::upper_bound(cumulative, cumulative + kKinds, roll) - cumulative);
                // A player already in a request (rare with many players) gives way to another.
                PlayerState* p = nullptr;
                while (!p) {
                    PlayerState& candidate = state[rng() % state.size()];
                    if (candidate.busy.try_lock()) p = &candidate;
                }
                bool ok = Play(kind, *p, c, servers, rng, password);
                p->busy.unlock();
                float ms = std::chrono::duration<float, std::milli>(Clock::now() - due).count();
                tally.latencyMs.push_back(ms);
                tally.byKindMs[kind].push_back(ms);
                ++tally.byKind[kind];
                if (!ok) ++tally.failedByKind[kind];
            }
        });
    for (auto& t : senders) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    Tally all;
    for (Tally& t : tallies) {
        all.latencyMs.insert(all.latencyMs.end(), t.latencyMs.begin(), t.latencyMs.end());
        for (int k = 0; k < kKinds; ++k) {
            all.byKind[k] += t.byKind[k], all.failedByKind[k] += t.failedByKind[k];
            all.byKindMs[k].insert(all.byKindMs[k].end(), t.byKindMs[k].begin(), t.byKindMs[k].end());
        }
        all.late += t.late;
    }
    int64_t failed = 0;
    json kinds = json::object(), failures = json::object(), p99s = json::object();
    for (int k = 0; k < kKinds; ++k) {
        kinds[kKindNames[k]] = all.byKind[k];
        p99s[kKindNames[k]] = Percentile(all.byKindMs[k], 0.99);
        if (all.failedByKind[k]) failures[kKindNames[k]] = all.failedByKind[k];
        failed += all.failedByKind[k];
    }
    const size_t sent = all.latencyMs.size();
    json out{{"rate", rate},
             {"answered_per_s", static_cast<double>(sent) / elapsed},
             {"seconds", elapsed},
             {"servers", servers.hosts.size()},
             {"players", state.size()},
             {"sent", sent},
             {"failed", failed},
             {"failed_by_kind", failures},
             {"late", all.late},
             {"by_kind", kinds},
             {"p99_ms_by_kind", p99s},
             {"p50_ms", Percentile(all.latencyMs, 0.50)},
             {"p90_ms", Percentile(all.latencyMs, 0.90)},
             {"p99_ms", Percentile(all.latencyMs, 0.99)},
             {"max_ms", all.latencyMs.empty() ? 0.f : *std::max_element(all.latencyMs.begin(), all.latencyMs.end())}};

    return out;
}

// Every acknowledged write read back through any server that answers: what was checked
// and what is missing.
json Verify(std::vector<PlayerState>& state, Servers& servers) {
    json out = json::object();
    // Every acknowledged write, read back through any server that answers.
    int64_t checked = 0, lost = 0;
    std::string firstLoss;
    Connection c(servers, 60);
    auto read = [&](const std::string& path, const std::string& token) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            Answer a = Send(c, servers, "GET", path, nullptr, token);
            if (a.status == 200) return a.body;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a server coming back
        }
        return json();
    };
    auto loss = [&](const std::string& what) {
        if (lost++ == 0) firstLoss = what;
    };
    for (PlayerState& p : state) {
        if (p.version > 0) {
            ++checked;
            json s = read("/v1/saves/data?name=Velmora_SaveGame", p.token);
            int64_t version = s.is_object() ? s["save"].value("version", 0) : 0;
            auto data = s.is_object() ? engine::services::wire::FromBase64(s.value("data", ""), 65536) : std::nullopt;
            std::string text = data ? std::string(data->begin(), data->end()) : "";
            // A later commit that was sent but not answered may have landed over it.
            if (version < p.version || (version == p.version && !p.savedText.empty() && text != p.savedText))
                loss(p.name + ": saved game version " + std::to_string(version) + ", acknowledged " +
                     std::to_string(p.version));
        }
        for (auto& [board, best] : p.bestScore) {
            ++checked;
            json b = read("/v1/scores?board=" + board + "&count=1", p.token);
            int64_t kept = b.is_object() && b["player"].is_object() ? b["player"].value("score", int64_t{-1}) : -1;
            if (kept < best)
                loss(p.name + ": " + board + " keeps " + std::to_string(kept) + ", acknowledged " +
                     std::to_string(best));
        }
        if (!p.unlocked.empty()) {
            json a = read("/v1/achievements", p.token);
            std::set<std::string> have;
            if (a.is_object())
                for (auto& e : a["achievements"])
                    if (e.value("unlocked", false)) have.insert(e.value("id", ""));
            for (auto& id : p.unlocked) {
                ++checked;
                if (!have.count(id)) loss(p.name + ": " + id + " acknowledged, not unlocked");
            }
        }
    }
    out["verified"] = checked;
    out["lost"] = lost;
    if (lost) out["first_loss"] = firstLoss;
    return out;
}

int main(int argc, char** argv) {
    std::string urls, prefix = "load";
    std::string sessions, crowd;
    int players = 1000, rate = 1000, seconds = 10, connections = 128, timeout = 10, prepareThreads = 8, p99Goal = 50;
    bool verify = false, search = false;
    engine::OptionTable table(
        "velmora-services-load --url URL[,URL...] [options]   an open-loop load of players on\n"
        "                                   velmora-services (see the source's banner for the mix)");
    table.Section("options")
        .Text("--url", "URL[,URL...]", "the servers, http://HOST:PORT, requests spread over them", urls)
        .Int("--players", "N", "players, signed up before the clock starts (default 1000)", players, 1, 1000000)
        .Text("--prefix", "WORD",
              "the players' names start with it (default load); the same prefix again\n"
              "signs the same players in",
              prefix)
        .Int("--rate", "N", "requests a second (default 1000)", rate, 1, 1000000)
        .Int("--seconds", "N", "how long (default 10)", seconds, 1, 3600)
        .Int("--connections", "N", "kept-alive connections sending (default 128)", connections, 1, 4096)
        .Int("--timeout", "S", "seconds a request may take before it counts as failed (default 10)", timeout, 1, 600)
        .Text("--sessions", "FILE",
              "the players' names and sessions: read from FILE when it exists (no\n"
              "sign-in to pay for again), else written to it after signing them up",
              sessions)
        .Flag("--search",
              "find the highest rate held: from --rate up by a quarter a run of --seconds\n"
              "until one misses twice (p99 at or over --p99-ms, or more than 0.1% failed), halve\n"
              "the gap twice, then a run at 70% of the best; a line each run, then the summary",
              search)
        .Int("--p99-ms", "N", "--search: the 99th percentile a rate held must stay under (default 50)", p99Goal, 1,
             100000)
        .Flag("--verify", "at the end, read back every write that was answered 2xx", verify)
        .Text("--crowd", "IDLE,SLOW",
              "instead of the load: open IDLE connections that send nothing and SLOW ones that\n"
              "send a request a byte every 100 ms, then time twenty new players' requests",
              crowd);
    if (auto status = table.ParseOrExit(argc, argv, "velmora-services-load")) return *status;
    Servers servers;
    for (size_t at = 0; at < urls.size();) {
        size_t comma = urls.find(',', at);
        std::string u = urls.substr(at, comma - at);
        if (u.rfind("http://", 0) != 0 || u.rfind(':') < 7) {
            std::fprintf(stderr, "velmora-services-load: --url takes http://HOST:PORT, not %s\n", u.c_str());
            return 2;
        }
        servers.hosts.push_back(HostOf(u));
        at = comma == std::string::npos ? urls.size() : comma + 1;
    }
    if (servers.hosts.empty()) {
        std::fprintf(stderr, "velmora-services-load: --url is needed\n");
        return 2;
    }
    if (!crowd.empty()) {
        size_t comma = crowd.find(',');
        int idle = std::atoi(crowd.c_str()),
            slow = comma == std::string::npos ? 0 : std::atoi(crowd.c_str() + comma + 1);
        json out = Crowd(servers.hosts.front(), idle, slow);
        std::printf("%s\n", out.dump().c_str());
        return out.value("failed", 1) ? 1 : 0;
    }
    const std::string password = "load-test-password";
    // Each connection plays one player at a time: it needs players to choose from.
    connections = std::min(connections, players);

    // Sign up (or, for players made by an earlier run, sign in) before the clock starts.
    std::vector<PlayerState> state(static_cast<size_t>(players));
    bool known = false;
    if (!sessions.empty()) {
        std::ifstream in(sessions);
        json kept = json::parse(in, nullptr, false);
        if (kept.is_array() && kept.size() == state.size()) {
            for (size_t i = 0; i < state.size(); ++i) {
                state[i].name = kept[i].value("name", "");
                state[i].token = kept[i].value("token", "");
            }
            known = true;
        }
    }
    std::atomic<int> nextPlayer{0}, unready{0};
    std::vector<std::thread> preparing;
    for (int t = 0; t < (known ? 0 : prepareThreads); ++t)
        preparing.emplace_back([&] {
            Connection c(servers, 120);
            for (int i; (i = nextPlayer.fetch_add(1)) < players;) {
                PlayerState& p = state[static_cast<size_t>(i)];
                p.name = prefix + std::to_string(i);
                json body{{"name", p.name}, {"password", password}};
                Answer a = Send(c, servers, "POST", "/v1/accounts", &body, "");
                if (a.status == 409) a = Send(c, servers, "POST", "/v1/sessions", &body, "");
                for (int retry = 0; a.status == 429 && retry < 100; ++retry) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    a = Send(c, servers, "POST", "/v1/sessions", &body, "");
                }
                p.token = a.body.is_object() ? a.body.value("token", "") : "";
                json open{{"name", "Velmora_SaveGame"}};
                Answer o = Send(c, servers, "POST", "/v1/saves/open", &open, p.token);
                if (p.token.empty() || o.status != 200) {
                    unready.fetch_add(1);
                    continue;
                }
                p.version = o.body["save"].value("version", 0);
            }
        });
    for (auto& t : preparing) t.join();
    if (unready) {
        std::fprintf(stderr, "velmora-services-load: %d players could not sign up or in\n", unready.load());
        return 1;
    }
    if (!sessions.empty() && !known) {
        json kept = json::array();
        for (auto& p : state) kept.push_back({{"name", p.name}, {"token", p.token}});
        std::ofstream(sessions) << kept.dump();
    }

    if (!search) {
        json out = RunLoad(state, servers, password, rate, seconds, connections, timeout);
        if (verify) out.update(Verify(state, servers));
        std::printf("%s\n", out.dump().c_str());
        return out.value("lost", 0) ? 1 : 0;
    }
    // Requests leave at their time whatever the answers do, and one sent late counts
    // its lateness: a rate is held when the latencies stay low and nothing fails.
    auto held = [&](const json& r, int) {
        return r.value("p99_ms", 1e9) < p99Goal && r.value("failed", int64_t{0}) * 1000 <= r.value("sent", int64_t{0});
    };
    // A rate that misses is tried once more before it counts as missed: on a machine
    // shared with other work, one burst of someone else's can spoil a run.
    auto step = [&](int r) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            json out = RunLoad(state, servers, password, r, seconds, connections, timeout);
            out["held"] = held(out, r);
            std::printf("%s\n", out.dump().c_str());
            std::fflush(stdout);
            if (out["held"].get<bool>()) return true;
        }
        return false;
    };
    int good = 0, bad = 0;
    for (int r = rate; !bad; r = r * 5 / 4) (step(r) ? good : bad) = r;
    for (int k = 0; k < 2 && good && bad - good > good / 50; ++k) {
        int mid = (good + bad) / 2;
        (step(mid) ? good : bad) = mid;
    }
    json summary{{"highest_rate_held", good}, {"first_rate_missed", bad}};
    if (good) {
        // Three runs at 70%, the median of their 99th percentiles: one run is one draw of
        // a machine shared with other work.
        std::vector<float> p99s, p50s;
        for (int k = 0; k < 3; ++k) {
            json at70 = RunLoad(state, servers, password, good * 7 / 10, seconds, connections, timeout);
            p99s.push_back(at70["p99_ms"].get<float>());
            p50s.push_back(at70["p50_ms"].get<float>());
        }
        summary["rate_70"] = good * 7 / 10;
        summary["p99_ms_at_70_runs"] = p99s;
        summary["p99_ms_at_70"] = Percentile(p99s, 0.5);
        summary["p50_ms_at_70"] = Percentile(p50s, 0.5);
    }
    if (verify) summary.update(Verify(state, servers));
    std::printf("%s\n", summary.dump().c_str());
    return summary.value("lost", 0) ? 1 : 0;
}
