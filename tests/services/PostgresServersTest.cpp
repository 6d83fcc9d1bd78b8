// velmora-services processes on one PostgreSQL: two of them serve one set of players (a
// token made by one is taken by the other, two devices' saves settle as one server
// settles them, boards and ranks agree), and a database that goes away is answered 503
// with Retry-After at once, the server coming back by itself when the database does.
// They run where VELMORA_TEST_POSTGRES names a database (tools/ci/stages/60-postgres.sh).
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <functional>

#include "StoreMakers.h"
#include "TestServer.h"
#include "engine/services/Wire.h"

using namespace servicestest;
using nlohmann::json;

namespace {

const char* Database() {
    const char* url = std::getenv("VELMORA_TEST_POSTGRES");
    return url && *url ? url : nullptr;
}

// One player's requests to one server, each answered with its status and body.
struct Player {
    httplib::Client http;
    httplib::Headers auth;
    Player(int port) : http("127.0.0.1", port) { http.set_read_timeout(60, 0); }
    std::pair<int, json> Send(const char* method, const std::string& path, const json* body = nullptr) {
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.headers = auth;
        if (body) {
            req.body = body->dump();
            req.headers.emplace("Content-Type", "application/json");
        }
        auto res = http.send(req);
        if (!res) return {0, json()};
        return {res->status, json::parse(res->body, nullptr, false)};
    }
    std::pair<int, json> Post(const std::string& path, const json& body) { return Send("POST", path, &body); }
    void SignUp(const std::string& name) {
        auto r = Post("/v1/accounts", {{"name", name}, {"password", "long enough"}});
        ASSERT_EQ(r.first, 201) << r.second.dump();
        Use(r.second["token"]);
    }
    void Use(const std::string& token) { auth = {{"Authorization", "Bearer " + token}}; }
    std::string Token() const { return auth.begin()->second.substr(7); }
};

TEST(PostgresServersTest, TwoServersOnOneDatabaseServeOneSetOfPlayers) {
    if (!Database()) GTEST_SKIP() << "no PostgreSQL to test against (VELMORA_TEST_POSTGRES)";
    std::string why, schema = "two_servers_" + std::to_string(getpid());
    ASSERT_TRUE(PostgresSchema(Database(), schema, &why)) << why;
    const std::string db = PostgresUrlIn(Database(), schema);
    // Both start at once on an empty database: one makes the schema, the other waits.
    ServerProcess a({"--db", db}), b({"--db", db});
    ASSERT_FALSE(a.url.empty()) << a.firstLine;
    ASSERT_FALSE(b.url.empty()) << b.firstLine;

    // A session made through one server is good on the other.
    Player onA(a.port), onB(b.port);
    onA.SignUp("Ana");
    onB.Use(onA.Token());
    auto session = onB.Send("GET", "/v1/session");
    ASSERT_EQ(session.first, 200);
    EXPECT_EQ(session.second["name"], "Ana");
    EXPECT_EQ(onB.Post("/v1/accounts", {{"name", "ANA"}, {"password", "long enough"}}).first, 409);

    // Two devices, one through each server, settle their saves as one server would.
    json open{{"name", "Velmora_SaveGame"}};
    ASSERT_EQ(onA.Post("/v1/saves/open", open).first, 200);
    ASSERT_EQ(onB.Post("/v1/saves/open", open).first, 200);
    auto commit = [](Player& p, const std::string& text, double played) {
        return p.Post("/v1/saves/commit", {{"name", "Velmora_SaveGame"},
                                           {"version", 0},
                                           {"data", es::wire::Base64(Bytes(text))},
                                           {"played_time", played}});
    };
    ASSERT_EQ(commit(onA, "phone", 100).first, 200);
    auto lost = commit(onB, "tablet", 50);  // played less, on a stale version: the phone's copy stays
    EXPECT_EQ(lost.first, 409);
    EXPECT_EQ(lost.second["save"]["version"], 1);
    auto won = commit(onB, "tablet longer", 300);
    EXPECT_EQ(won.first, 200);
    auto read = onA.Send("GET", "/v1/saves/data?name=Velmora_SaveGame");
    ASSERT_EQ(read.first, 200);
    EXPECT_EQ(Text(*es::wire::FromBase64(read.second["data"], es::kMaxSaveData)), "tablet longer");

    // Scores posted through either server make one board, read the same through both.
    Player bo(b.port);
    bo.SignUp("Bo");
    const std::string board = "leaderboard_odetojoy_easy";
    ASSERT_EQ(onA.Post("/v1/scores", {{"board", board}, {"score", 500}}).first, 200);
    ASSERT_EQ(bo.Post("/v1/scores", {{"board", board}, {"score", 700}}).first, 200);
    auto fromA = onA.Send("GET", "/v1/scores?board=" + board);
    auto fromB = onB.Send("GET", "/v1/scores?board=" + board);
    ASSERT_EQ(fromA.first, 200);
    EXPECT_EQ(fromA.second["top"], fromB.second["top"]);
    EXPECT_EQ(fromA.second["top"][0]["player"], "Bo");
    EXPECT_EQ(fromA.second["player"]["rank"], 2);
    EXPECT_EQ(fromB.second["player"]["rank"], 2);
    auto week = onB.Send("GET", "/v1/scores?board=" + board + "&period=week");
    EXPECT_EQ(week.second["top"], fromA.second["top"]);  // both scores are of this week
}

#ifdef VELMORA_SOURCE_DIR
TEST(PostgresServersTest, ADatabaseThatGoesAwayIsAnswered503AtOnceAndTheServerComesBackWithIt) {
    if (!Database()) GTEST_SKIP() << "no PostgreSQL to test against (VELMORA_TEST_POSTGRES)";
    // A database of its own, to take away and bring back.
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tools/services/pg-throwaway.sh";
    auto dir = TempDir("pg-away") / "cluster";
    auto run = [&](const std::string& words) {
        std::string cmd = script + " " + words + " " + dir.string() + " >/dev/null";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("start"), 0);
    struct Removed {
        std::function<void()> fn;
        ~Removed() { fn(); }
    } removed{[&] { run("stop"); }};
    const std::string db = "postgresql://velmora@/velmora?host=" + (dir / "socket").string() + "&port=5432";
    ServerProcess server({"--db", db});
    ASSERT_FALSE(server.url.empty()) << server.firstLine;
    Player p(server.port);
    p.SignUp("Cy");
    ASSERT_EQ(run("down"), 0);

    // Gone: told to come back in a second, never left waiting (the client gives up
    // after three seconds, before any time-out of the server's own).
    p.http.set_read_timeout(3, 0);
    for (int i = 0; i < 3; ++i) {
        httplib::Headers h = p.auth;
        auto res = p.http.Get("/v1/session", h);
        ASSERT_TRUE(res) << "no answer while the database is down";
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(res->get_header_value("Retry-After"), "1");
    }
    ASSERT_EQ(run("up"), 0);
    // Back: the first request after it is served, on a fresh connection.
    auto back = p.Send("GET", "/v1/session");
    EXPECT_EQ(back.first, 200) << back.second.dump();
    EXPECT_EQ(p.Post("/v1/scores", {{"board", "leaderboard_odetojoy_easy"}, {"score", 1}}).first, 200);
}
#endif

}  // namespace
