// The velmora-services server against requests no client of ours sends: each one gets a
// 4xx answer, none a server error, and the server keeps serving. Then the executable
// itself: its help, and a session against it until it is told to stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "ServicesTestKit.h"
#include "TestServer.h"
#include "engine/services/NetworkGamesService.h"
#include "engine/services/Wire.h"
#include "services/ServicesServer.h"

using namespace servicestest;
namespace es = engine::services;
namespace vs = velmora::services;

// One in-process server on a fresh SQLite file takes the whole run. The account is made first
// because later rows lean on it: the taken name, the wrong password and the signed-in routes. Then
// come the refused requests, the refused tokens, and last a few ordinary requests that must still
// succeed on the same server.
TEST(ServerRequestsTest, HostileRequestsGetAClearRefusalAndNeverAServerError) {
    auto dir = TempDir("hostile");
    std::string error;
    auto store = es::OpenSqliteStore((dir / "server.sqlite").string(), &error);
    ASSERT_TRUE(store) << error;
    vs::ServerOptions o;
    // Port 0 lets the system pick a free port, so runs side by side don't collide. The real number
    // comes from server.port(), which is therefore read after Bind.
    o.port = 0;
    o.threads = 4;
    o.passwordCost = vs::kLightestPasswordsForTests;
    // The server works on *store, so store is declared first: locals go in reverse order, and the
    // server is gone before the store it was given.
    vs::ServicesServer server(*store, TestCatalog(), o);
    ASSERT_TRUE(server.Bind());
    server.Start();
    httplib::Client http("127.0.0.1", server.port());
    http.set_read_timeout(60, 0);

    // A real account, to reach the routes behind sign-in.
    const std::string injected = "x'); DROP TABLE accounts;--";
    // The name is 27 bytes of printable ASCII, within the 32 that the name rule takes, so its
    // quote, bracket and semicolons are no ground for refusal and the answer must be 201.
    auto made = http.Post("/v1/accounts", nlohmann::json{{"name", injected}, {"password", "longenough"}}.dump(),
                          "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 201) << made->body;
    std::string token = nlohmann::json::parse(made->body)["token"];
    httplib::Headers authed = {{"Authorization", "Bearer " + token}};

    // signedIn decides whether the bearer token goes along. A row for a route behind sign-in needs
    // it: without the token a 401 would satisfy the 4xx check before the fault named in what was
    // looked at.
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        std::string body;
        bool signedIn;
    };
    // 600 * 1024 is 614,400 bytes, used as the body of the row that must be turned away for its
    // size.
    const std::string big = std::string(600 * 1024, 'x');
    // Some rows sit just past a boundary. 18446744073709551615 is 2^64 - 1, too large for a signed
    // 64-bit score; 70,000 bytes of save data pass 64 KiB (65,536) yet make only 93,336 characters
    // of Base64, far less than the big body; the taken name differs from the account's in letter
    // case alone.
    const std::vector<Case> cases = {
        {"body not JSON", "POST", "/v1/accounts", "{name:", false},
        {"body a JSON string", "POST", "/v1/sessions", "\"hello\"", false},
        {"name of the wrong type", "POST", "/v1/accounts", R"({"name":["a"],"password":"longenough"})", false},
        {"name with a control character", "POST", "/v1/accounts",
         "{\"name\":\"a\\u0000b\",\"password\":\"longenough\"}", false},
        {"password too short", "POST", "/v1/accounts", R"({"name":"Bo","password":"short"})", false},
        {"name taken, other case", "POST", "/v1/accounts",
         nlohmann::json{{"name", "X'); DROP TABLE ACCOUNTS;--"}, {"password", "longenough"}}.dump(), false},
        {"wrong password", "POST", "/v1/sessions",
         nlohmann::json{{"name", injected}, {"password", "wrongwrong"}}.dump(), false},
        {"body beyond the cap", "POST", "/v1/accounts", big, false},
        {"no token", "GET", "/v1/achievements", "", false},
        {"unknown route", "GET", "/v1/../../etc/passwd", "", true},
        {"progress not a number", "POST", "/v1/achievements", R"({"id":"achievement_odetojoy_easy","progress":"100"})",
         true},
        {"progress beyond 100", "POST", "/v1/achievements", R"({"id":"achievement_odetojoy_easy","progress":1e308})",
         true},
        {"unknown achievement", "POST", "/v1/achievements", R"({"id":"' OR 1=1 --","progress":100})", true},
        {"score too large", "POST", "/v1/scores",
         R"({"board":"leaderboard_odetojoy_easy","score":18446744073709551615})", true},
        {"score negative", "POST", "/v1/scores", R"({"board":"leaderboard_odetojoy_easy","score":-1})", true},
        {"score count not a number", "GET", "/v1/scores?board=leaderboard_odetojoy_easy&count=1;DROP", "", true},
        {"score count huge", "GET", "/v1/scores?board=leaderboard_odetojoy_easy&count=99999999999", "", true},
        {"saved-game name with a path", "POST", "/v1/saves/open", R"({"name":"../../etc"})", true},
        {"saved-game read of nothing", "GET", "/v1/saves/data?name=nothing", "", true},
        {"commit without version", "POST", "/v1/saves/commit", R"({"name":"s","data":""})", true},
        {"commit data not base64", "POST", "/v1/saves/commit", R"({"name":"s","version":0,"data":"!!"})", true},
        {"commit data beyond 64 KiB", "POST", "/v1/saves/commit",
         nlohmann::json{{"name", "s"}, {"version", 0}, {"data", es::wire::Base64(std::vector<uint8_t>(70000, 1))}}
             .dump(),
         true},
        {"commit played time negative", "POST", "/v1/saves/commit",
         R"({"name":"s","version":0,"data":"","played_time":-3})", true},
        {"commit description with a newline", "POST", "/v1/saves/commit",
         R"({"name":"s","version":0,"data":"","description":"a\nb"})", true},
        {"deeply nested body", "POST", "/v1/saves/open", std::string(5000, '[') + std::string(5000, ']'), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The request is built by hand so that one loop can send GET and POST rows alike.
        // Content-Type goes only with a body, and a row without signedIn carries no Authorization
        // header.
        httplib::Request req;
        req.method = k.method;
        req.path = k.path;
        req.body = k.body;
        if (!k.body.empty()) req.headers.emplace("Content-Type", "application/json");
        if (k.signedIn) req.headers.emplace("Authorization", "Bearer " + token);
        auto res = http.send(req);
        // A dropped connection gives no result at all, which is a different failure from a wrong
        // status, so it ends the test here with the client's own error.
        ASSERT_TRUE(res) << "no answer: " << httplib::to_string(res.error());
        // The two bounds accept 400 to 499. The exact code is left open, so a route may change
        // from one 4xx to another without breaking this test.
        EXPECT_GE(res->status, 400) << res->body;
        EXPECT_LT(res->status, 500) << res->body;
    }

    struct TokenCase {
        const char* what;
        std::string header;
        const char* says;
    };
    // The four headers fail for different reasons (scheme, length, no such session, letter case),
    // yet must get the same 401 and the same words, so the answer does not tell a caller how close
    // the token came.
    for (const TokenCase& k :
         std::vector<TokenCase>{{"not bearer", "Basic abc", "invalid token"},
                                {"short", "Bearer abc", "invalid token"},
                                {"unknown", "Bearer " + std::string(64, 'f'), "invalid token"},
                                {"upper case", "Bearer " + std::string(64, 'F'), "invalid token"}}) {
        SCOPED_TRACE(k.what);
        auto res = http.Get("/v1/saves", {{"Authorization", k.header}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        EXPECT_NE(res->body.find(k.says), std::string::npos) << res->body;
    }

    // Still serving, the injected name is just a name, and signs in.
    auto boards = http.Get("/v1/leaderboards");
    ASSERT_TRUE(boards);
    EXPECT_EQ(boards->status, 200);
    auto again = http.Post("/v1/sessions", nlohmann::json{{"name", injected}, {"password", "longenough"}}.dump(),
                           "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    // The token from the sign-up must still work after the refused tokens and after a second
    // sign-in to the same account.
    auto list = http.Get("/v1/saves", authed);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
}

#ifdef VELMORA_SERVICES_EXE
TEST(ServerRequestsTest, TheExecutableDocumentsItsOptionsAndRefusesBadOnes) {
    // VELMORA_SERVICES_EXE has to be a string literal, since it is joined to the option text at
    // compile time.
    FILE* p = popen(VELMORA_SERVICES_EXE " --help", "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // pclose gives the child's wait status, and 0 means a normal exit with code 0. The output is
    // read to its end first; closing the pipe early could kill the child by SIGPIPE while it still
    // writes.
    EXPECT_EQ(pclose(p), 0);
    for (const char* option : {"--db FILE", "--port N", "--host ADDRESS", "--catalog FILE", "127.0.0.1"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
    // Port 70000 is above the highest port, 65535, and the second entry leaves out the value.
    // system() returns a wait status, not the exit code, so WEXITSTATUS takes out the 2 that is
    // expected for bad usage.
    for (const char* bad : {" --port 70000", " --port", " --threads 0", " --frobnicate"}) {
        std::string cmd = std::string(VELMORA_SERVICES_EXE) + bad + " 2>/dev/null";
        EXPECT_EQ(WEXITSTATUS(system(cmd.c_str())), 2) << bad;
    }
}

// Start the executable, play through the network client, stop it, then open its database file
// directly. The inner block ends the client's objects before the file is read back.
TEST(ServerRequestsTest, TheExecutableServesAGameUntilItIsStopped) {
    auto dir = TempDir("exe");
    std::string db = (dir / "server.sqlite").string();
    ServerProcess process({"--db", db});
    ASSERT_FALSE(process.url.empty()) << process.firstLine;
    // No --catalog is given, so this count is that of the catalog the executable takes by default;
    // adding an achievement there changes the number here.
    EXPECT_NE(process.firstLine.find("18 achievements"), std::string::npos) << process.firstLine;
    const std::string url = process.url;

    {
        es::FrameCompletionQueue q;
        es::NetworkOptions o{url, dir / "services-session.json"};
        o.readTimeoutMs = 60000;  // the executable hashes at full cost; a busy machine is slow
        auto service = es::MakeNetworkGamesService(o, q);
        RecordingScreens screens;
        // The credentials are in place before the sign-in that needs them. The database starts
        // empty, so Ana's account comes into being through this sign-in, and FindAccount below
        // relies on it.
        screens.credentials = es::Credentials{"Ana", "correct horse", true};
        service->SetScreens(&screens);
        service->Initialize({}, false);
        SyncClient c{q, *service};
        ASSERT_TRUE(c.SignIn(false));
        EXPECT_TRUE(c.Report("achievement_greensleeves_hard"));
        auto game = c.Open("Velmora_SaveGame").second;
        ASSERT_EQ(c.Commit(game, "3:1:2:3:4:5:6:7:8:9-", 42).first, es::SavedGameRequestStatus::Success);

        // Stop hands back a wait status: WIFEXITED tells a normal exit from death by a signal, and
        // the code must be 0 as well.
        int status = process.Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        // With the process gone, the client must report TimeoutError instead of success. The text
        // "lost" must not reach the file either, which the last check of this test confirms.
        EXPECT_EQ(c.Commit(game, "lost", 50).first, es::SavedGameRequestStatus::TimeoutError);
    }
    // What was committed before the stop is in the file.
    std::string error;
    auto store = es::OpenSqliteStore(db, &error);
    ASSERT_TRUE(store) << error;
    auto account = store->FindAccount(std::string("Ana"));
    ASSERT_TRUE(account);
    auto save = store->ReadSave(account->id, "Velmora_SaveGame");
    ASSERT_TRUE(save);
    EXPECT_EQ(Text(save->data), "3:1:2:3:4:5:6:7:8:9-");
}
#endif

TEST(ServerRequestsTest, NamesThatLookLikeOthersAndAccountsThatOutgrowTheirLimitsAreRefusedWithTheReason) {
    // The limits are lowered to two saves and 300,000 bytes, so three opens and two commits are
    // enough to reach both.
    Server server(TempDir("limits"), [](vs::ServerOptions& o) { o.saveLimits = {2, 300 * 1000}; });
    httplib::Client http("127.0.0.1", server.port);
    http.set_read_timeout(60, 0);
    // Without an answer it returns status 0 and empty JSON, so the caller's comparison fails
    // instead of a null result being read. A body that isn't JSON parses to a discarded value and
    // throws nothing. EXPECT is used because ASSERT can't stand in a lambda that returns a value.
    auto post = [&](const std::string& path, const nlohmann::json& body, const httplib::Headers& h = {}) {
        auto res = http.Post(path.c_str(), h, body.dump(), "application/json");
        EXPECT_TRUE(res) << path;
        return res ? std::make_pair(res->status, nlohmann::json::parse(res->body, nullptr, false))
                   : std::make_pair(0, nlohmann::json());
    };
    // The name goes out as 6 bytes, with e and a separate accent, and must come back as 5, with
    // the two composed into one letter.
    auto made = post("/v1/accounts", {{"name", "Jose\xcc\x81"}, {"password", "longenough"}});
    ASSERT_EQ(made.first, 201);
    EXPECT_EQ(made.second["name"], "Jos\xc3\xa9");  // kept composed
    httplib::Headers authed = {{"Authorization", "Bearer " + made.second["token"].get<std::string>()}};

    struct Case {
        const char* what;
        std::string name;
        int status;
        const char* says;
    };
    // The zero-width row has the same comparison key as the account's name, yet expects 400 and
    // not 409: the form of a name is judged before whether it is taken.
    for (const Case& k : std::vector<Case>{
             {"the same name in capitals", "JOS\xc3\x89", 409, "taken"},
             {"a zero-width space", "Jo\xe2\x80\x8bs\xc3\xa9", 400, "zero-width"},
             {"a right-to-left override",
              "\xe2\x80\xae"
              "evil",
              400, "bidirectional"},
             {"a C1 control",
              "a\xc2\x9b"
              "b",
              400, "control"},
             {"a line separator",
              "a\xe2\x80\xa8"
              "b",
              400, "control"},
         }) {
        SCOPED_TRACE(k.what);
        auto r = post("/v1/accounts", {{"name", k.name}, {"password", "longenough"}});
        EXPECT_EQ(r.first, k.status);
        EXPECT_NE(r.second.value("error", "").find(k.says), std::string::npos) << r.second.dump();
        // A rename is held to the same rule.
        auto res = http.Put("/v1/player", authed, nlohmann::json{{"name", k.name}}.dump(), "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, k.status == 409 ? 200 : k.status) << res->body;  // its own name in capitals is its own
    }
    // Signing in takes the name in any case.
    EXPECT_EQ(post("/v1/sessions", {{"name", "jos\xc3\xa9"}, {"password", "longenough"}}).first, 200);

    EXPECT_EQ(post("/v1/saves/open", {{"name", "one"}}, authed).first, 200);
    EXPECT_EQ(post("/v1/saves/open", {{"name", "two"}}, authed).first, 200);
    // Two saves fill the allowance, so the third open is refused. A taken name is a 409 too; the
    // "limit" field is what tells a client which allowance ran out.
    auto third = post("/v1/saves/open", {{"name", "three"}}, authed);
    EXPECT_EQ(third.first, 409);
    EXPECT_EQ(third.second.value("limit", ""), "saves");
    EXPECT_NE(third.second.value("error", "").find("delete one"), std::string::npos) << third.second.dump();
    // The save text is tiny, so the cover sets the size. Version 0 fits because each save is
    // committed here for the first time after its open.
    auto commit = [&](const char* name, size_t coverBytes) {
        return post("/v1/saves/commit",
                    {{"name", name},
                     {"version", 0},
                     {"data", es::wire::Base64(Bytes("1:0:0:0:0:0:0:0:0:0-"))},
                     {"cover", es::wire::Base64(std::vector<uint8_t>(coverBytes, 7))}},
                    authed);
    };
    EXPECT_EQ(commit("one", 200 * 1000).first, 200);
    // The byte limit covers the account's saves together. Either cover alone fits in 300,000
    // bytes, but the second would bring the total past 400,000, hence 413.
    auto tooBig = commit("two", 200 * 1000);
    EXPECT_EQ(tooBig.first, 413);
    EXPECT_EQ(tooBig.second.value("limit", ""), "bytes");
    EXPECT_NE(tooBig.second.value("error", "").find("0.3 MB"), std::string::npos) << tooBig.second.dump();
}

namespace {
// A connection to port that has sent nothing yet, or -1.
int Connect(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port and address must be in network byte order, hence htons and htonl.
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}
}  // namespace

TEST(ServerRequestsTest, AThousandIdleAndTwoHundredSlowConnectionsLeaveANewRequestAnswered) {
    Server server(TempDir("crowd"));
    // A thousand that say nothing, two hundred that send a request a byte at a time.
    std::vector<int> idle, slow;
    for (int i = 0; i < 1000; ++i) idle.push_back(Connect(server.port));
    for (int i = 0; i < 200; ++i) slow.push_back(Connect(server.port));
    // This end alone holds 1,200 descriptors. If the open-file limit is lower, Connect returns -1
    // and the test stops here, before the thread is started.
    ASSERT_EQ(std::count(idle.begin(), idle.end(), -1) + std::count(slow.begin(), slow.end(), -1), 0);
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        // The request is 42 bytes and complete only with its final blank line. At one byte per 100
        // ms that takes about 4.2 seconds, so these connections stay unfinished while the new
        // clients are answered.
        const std::string request = "GET /v1/leaderboards HTTP/1.1\r\nHost: x\r\n\r\n";
        for (size_t at = 0; !done && at < request.size(); ++at) {
            // MSG_NOSIGNAL turns a write to a connection the server has closed into an error,
            // which is ignored; otherwise SIGPIPE would end the test process.
            for (int s : slow) (void)!::send(s, &request[at], 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Once the server has taken them in, a new player's connection is answered, well
    // before the client gives up; with a fixed pool of threads it waited behind every one
    // of them (a second for each pool's worth of idle ones).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 3; ++i) {
        // A new client in each round means a new connection, which is what has to get past the
        // crowd; a kept one would already have its place.
        httplib::Client http("127.0.0.1", server.port);
        http.set_read_timeout(5, 0);
        http.set_connection_timeout(5, 0);
        // The time is only printed. What the test demands is an answer within the 5-second
        // time-outs, so a slow machine doesn't fail it on a figure.
        auto t0 = std::chrono::steady_clock::now();
        auto res = http.Get("/v1/leaderboards");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        std::printf("answered beside the crowd in %.1f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // The thread is joined before the sockets are closed, or it could write to a descriptor that
    // is already closed or in use for something else. It looks at done once per byte, so the wait
    // is around 100 ms.
    done = true;
    trickle.join();
    for (int s : idle) ::close(s);
    for (int s : slow) ::close(s);
}
