// The game's client against the velmora-services server on a free loopback port: two
// devices sharing a saved game, a conflict settled by played time, the server stopped
// mid-save, bad and expired tokens, malformed answers, leaderboards.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ServicesTestKit.h"
#include "TestServer.h"
#include "engine/core/Log.h"
#include "engine/services/NetworkGamesService.h"
#include "services/ServicesServer.h"

using namespace servicestest;
namespace es = engine::services;
namespace vs = velmora::services;

namespace {

// One device: its own data folder, completion queue and client.
struct Device {
    std::filesystem::path dir;
    // Declared before service, which is built with a reference to it. Members are destroyed in
    // reverse order, so the queue outlives the service that posts into it.
    es::FrameCompletionQueue q;
    // The service gets a pointer to these screens, so they too must be declared before it.
    RecordingScreens screens;
    std::unique_ptr<es::GamesService> service;
    // Built from q and *service, so it has to stay the last member.
    SyncClient c;

    Device(const std::filesystem::path& d, const std::string& url) : dir(d), service(Make(d, url, q)), c{q, *service} {
        service->SetScreens(&screens);
        service->Initialize(TestCatalog(), true);
    }
    // Static because it runs in the constructor's initializer list, before the Device is complete;
    // it gets what it needs as arguments. The session file lies in the device's folder, so a
    // second Device on the same folder acts as the same device started again.
    static std::unique_ptr<es::GamesService> Make(const std::filesystem::path& d, const std::string& url,
                                                  es::FrameCompletionQueue& q) {
        es::NetworkOptions o;
        o.url = url;
        o.sessionFile = d / "services-session.json";
        o.readTimeoutMs = 60000;  // a busy machine is slow, not a server that hangs
        return es::MakeNetworkGamesService(o, q);
    }
    // Leaves the credentials with the screens before the interactive sign-in asks for them. With
    // create true the account is made, with false it must already exist.
    bool SignIn(const std::string& name, const std::string& password, bool create) {
        screens.credentials = es::Credentials{name, password, create};
        return c.SignIn(false);
    }
    // Reads the file from disk at each call; the text is empty if the file cannot be opened.
    std::string SessionFileText() const {
        std::ifstream in(dir / "services-session.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

const std::string kPassword = "correct horse battery";

// A server that answers the first request (the sign-in's session check), then reads
// each request and hangs up without answering, as one that dies while a save is on
// its way.
struct HangUpServer {
    int fd = -1;
    int port = 0;
    std::thread thread;
    HangUpServer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname below
        // reads back which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Started last, when the socket is listening and port is set. Clients can connect even
        // before the first accept, as the backlog holds them.
        thread = std::thread([this] {
            // n counts connections, which equals requests here because each connection is closed
            // after one.
            for (int n = 0;; ++n) {
                int c = ::accept(fd, nullptr, nullptr);
                // Accept fails once the destructor has shut the socket down; this is the loop's
                // only way out.
                if (c < 0) return;
                char buf[4096];
                (void)::recv(c, buf, sizeof buf, 0);
                if (n == 0) {
                    // The body is exactly the 14 bytes announced. "Connection: close" makes the
                    // client connect anew for its next request, which then arrives with n at 1 and
                    // gets no answer.
                    const std::string ok =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 14\r\n"
                        "Connection: close\r\n\r\n{\"name\":\"Lia\"}";
                    (void)::send(c, ok.data(), ok.size(), MSG_NOSIGNAL);
                }
                ::close(c);
            }
        });
    }
    ~HangUpServer() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // Joined only after the shutdown, which wakes the blocked accept. Without that the join
        // would wait forever.
        thread.join();
    }
};

}  // namespace

TEST(NetworkServiceTest, TwoDevicesShareASavedGameAndNoSecretIsLoggedOrLeftReadable) {
    auto dir = TempDir("two-devices");
    // Capturing starts before the server and the first sign-in, so the search for secrets at the
    // end covers the whole exchange.
    engine::LogCapture log;
    Server server(dir);
    const std::string text = "1:146:0:0:80:0:0:41200:0:0-2:0:0:0:0:0:0:0:0:0-";
    std::string tokenA;
    {
        Device phone(dir / "phone", server.Url());
        EXPECT_FALSE(phone.c.SignIn(true)) << "a silent sign-in with no kept session";
        ASSERT_TRUE(phone.SignIn("Ana", kPassword, true));
        EXPECT_EQ(phone.service->LocalUserName(), "Ana");
        EXPECT_TRUE(phone.c.Report("achievement_odetojoy_easy"));
        EXPECT_EQ(phone.screens.popups.size(), 1u);
        auto [st, game] = phone.c.Open("Velmora_SaveGame");
        ASSERT_EQ(st, es::SavedGameRequestStatus::Success);
        ASSERT_EQ(phone.c.Commit(game, text, 720).first, es::SavedGameRequestStatus::Success);

        struct stat s {};
        ASSERT_EQ(::stat((phone.dir / "services-session.json").c_str(), &s), 0);
        // The mask drops the file type bits and leaves the permissions: 0600 is read and write for
        // the owner alone.
        EXPECT_EQ(s.st_mode & 0777, 0600u) << "the session file is readable by others";
        std::string kept = phone.SessionFileText();
        auto at = kept.find("\"token\":\"");
        ASSERT_NE(at, std::string::npos);
        // The searched text "token":" is 9 characters long, so at + 9 is the first of the token's
        // 64 characters. The copy is kept outside the block for the log check.
        tokenA = kept.substr(at + 9, 64);
    }
    {
        Device tablet(dir / "tablet", server.Url());
        EXPECT_FALSE(tablet.SignIn("Ana", "wrong password!", false));
        ASSERT_TRUE(tablet.SignIn("ana", kPassword, false));  // names compare without case
        auto [st, game] = tablet.c.Open("Velmora_SaveGame");
        ASSERT_EQ(st, es::SavedGameRequestStatus::Success);
        EXPECT_EQ(game.totalTimePlayed, 720);
        EXPECT_EQ(tablet.c.Read(game).second, text);
        EXPECT_TRUE(tablet.c.Achievements().at(0).unlocked);
    }
    {
        // A new client on the phone's folder finds the session file that the first block left
        // there, so no credentials are needed.
        Device phoneAgain(dir / "phone", server.Url());
        EXPECT_TRUE(phoneAgain.c.SignIn(true)) << "the kept session did not sign in silently";
        EXPECT_EQ(phoneAgain.service->LocalUserName(), "Ana");
        phoneAgain.service->SignOut();
        EXPECT_FALSE(phoneAgain.service->IsAuthenticated());
    }
    // A third start on the same folder: the sign-out must have removed the session on disk too,
    // not just in the client that signed out.
    Device phoneAfterSignOut(dir / "phone", server.Url());
    EXPECT_FALSE(phoneAfterSignOut.c.SignIn(true));
    EXPECT_FALSE(std::filesystem::exists(dir / "phone" / "services-session.json"));

    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find(tokenA), std::string::npos) << "token logged: " << line.text;
        EXPECT_EQ(line.text.find(kPassword), std::string::npos) << "password logged: " << line.text;
    }
    // Looks into the server's own store, since no answer to a client shows how the password is
    // kept.
    auto account = server.store->FindAccount(std::string("Ana"));
    ASSERT_TRUE(account);
    // rfind from position 0 is a prefix test. The prefix names the hash scheme, so the stored
    // value is a hash and not the password.
    EXPECT_EQ(account->passwordHash.rfind("$argon2id$", 0), 0u) << account->passwordHash;
}

TEST(NetworkServiceTest, AConflictBetweenDevicesKeepsTheCopyPlayedLongest) {
    auto dir = TempDir("conflict");
    Server server(dir);
    Device phone(dir / "phone", server.Url()), tablet(dir / "tablet", server.Url());
    ASSERT_TRUE(phone.SignIn("Rui", kPassword, true));
    ASSERT_TRUE(tablet.SignIn("Rui", kPassword, false));
    // Both devices open the game before either commits, so both handles come from the same version
    // and the second commit must conflict.
    es::SavedGameMetadata onPhone = phone.c.Open("Velmora_SaveGame").second;
    es::SavedGameMetadata onTablet = tablet.c.Open("Velmora_SaveGame").second;

    ASSERT_EQ(phone.c.Commit(onPhone, "phone-", 900).first, es::SavedGameRequestStatus::Success);
    auto [st, kept] = tablet.c.Commit(onTablet, "tablet-", 300);
    EXPECT_EQ(st, es::SavedGameRequestStatus::ConflictError);
    EXPECT_EQ(kept.totalTimePlayed, 900);
    // Reopening shows what the server really holds: the tablet's 300 s lost to the phone's 900 s
    // and left no trace.
    EXPECT_EQ(tablet.c.Read(tablet.c.Open("Velmora_SaveGame").second).second, "phone-");

    // The other way round: the stale copy was played longer, so it wins.
    auto [st2, won] = tablet.c.Commit(onTablet, "tablet-", 1200);
    EXPECT_EQ(st2, es::SavedGameRequestStatus::Success);
    // The tablet still used its first handle, now stale, and 1200 s beat 900 s. The phone then
    // reads the tablet's text, so the winner replaced the data as well as the played time.
    EXPECT_EQ(won.totalTimePlayed, 1200);
    EXPECT_EQ(phone.c.Read(phone.c.Open("Velmora_SaveGame").second).second, "tablet-");
}

TEST(NetworkServiceTest, AServerStoppedMidSaveFailsTheSaveAndTheNextSaveGoesThrough) {
    auto dir = TempDir("stopped");
    Server server(dir);
    Device phone(dir / "phone", server.Url());
    ASSERT_TRUE(phone.SignIn("Lia", kPassword, true));
    es::SavedGameMetadata game = phone.c.Open("Velmora_SaveGame").second;
    ASSERT_EQ(phone.c.Commit(game, "before-", 100).first, es::SavedGameRequestStatus::Success);
    // Opened again so that the handle stands for the version with 100 s and the later commits meet
    // no conflict.
    game = phone.c.Open("Velmora_SaveGame").second;

    // Remembered because the phone's client was built with this address; the server has to come
    // back on the same port to be found.
    int port = server.port;
    server.Stop();
    engine::LogCapture log;
    // With nobody listening, the save ends as TimeoutError, the same status as for a server that
    // hangs up in mid-request below.
    EXPECT_EQ(phone.c.Commit(game, "during-", 200).first, es::SavedGameRequestStatus::TimeoutError);
    EXPECT_FALSE(phone.c.Report("achievement_odetojoy_easy"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no answer from"));
    EXPECT_TRUE(phone.service->IsAuthenticated()) << "a server that is down is not a refused session";

    server.Start(port);
    // The handle from before the stop still works: the 200 s save never reached the server, so the
    // stored version has not moved on and 300 s goes in.
    auto [st, saved] = phone.c.Commit(game, "after-", 300);
    EXPECT_EQ(st, es::SavedGameRequestStatus::Success);
    EXPECT_EQ(saved.totalTimePlayed, 300);
    EXPECT_EQ(phone.c.Read(saved).second, "after-");

    // A server that takes the request and hangs up before answering.
    HangUpServer dying;
    std::string url = "http://127.0.0.1:" + std::to_string(dying.port);
    std::filesystem::create_directories(dir / "other");
    // A session written by hand, naming this server's address, lets the device sign in silently.
    // That check uses up the one request the server answers, so the commit is the first to be hung
    // up on.
    std::ofstream(dir / "other" / "services-session.json")
        << R"({"server":")" + url + R"(","token":")" + std::string(64, 'c') + R"(","name":"Lia"})";
    Device other(dir / "other", url);
    ASSERT_TRUE(other.c.SignIn(true));
    EXPECT_EQ(other.c.Commit(game, "lost-", 400).first, es::SavedGameRequestStatus::TimeoutError);
    EXPECT_TRUE(other.service->IsAuthenticated());
    // The lost save went to the other port, so the real server still holds the text committed
    // after its restart.
    EXPECT_EQ(phone.c.Read(phone.c.Open("Velmora_SaveGame").second).second, "after-");
}

TEST(NetworkServiceTest, BadAndExpiredTokensAreRefusedClearly) {
    auto dir = TempDir("tokens");
    Server server(dir);
    engine::LogCapture log;
    {
        // Only signs in and goes away, leaving a genuine session file to forge from.
        Device phone(dir / "phone", server.Url());
        ASSERT_TRUE(phone.SignIn("Eva", kPassword, true));
    }
    // A kept token that the server never gave.
    std::string kept;
    {
        std::ifstream in(dir / "phone" / "services-session.json");
        std::stringstream s;
        s << in.rdbuf();
        kept = s.str();
    }
    // The 9 skips the searched text itself and lands on the token's first character.
    auto at = kept.find("\"token\":\"") + 9;
    std::string forged = kept;
    // Replaces the 64 characters with as many others, so the file stays well formed and only the
    // token's value is wrong.
    forged.replace(at, 64, std::string(64, 'a'));
    std::filesystem::create_directories(dir / "forged");
    std::ofstream(dir / "forged" / "services-session.json") << forged;
    {
        Device forgedDevice(dir / "forged", server.Url());
        EXPECT_FALSE(forgedDevice.c.SignIn(true));
        EXPECT_TRUE(log.Contains("invalid token"));
        EXPECT_FALSE(std::filesystem::exists(dir / "forged" / "services-session.json")) << "a refused token was kept";
    }

    Device phone(dir / "phone", server.Url());
    ASSERT_TRUE(phone.c.SignIn(true));
    // The server takes its time from this variable, so 31 days pass at once, one day more than a
    // session lasts.
    server.now += 31 * 24 * 3600;  // past the thirty days of a session
    // The client learns of the expiry only from the answer to its next request. Unlike a server
    // that cannot be reached, this refusal ends the session on the client.
    EXPECT_FALSE(phone.c.Report("achievement_odetojoy_easy"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "token expired"));
    EXPECT_FALSE(phone.service->IsAuthenticated()) << "an expired session still counts as signed in";
    EXPECT_FALSE(phone.c.Report("achievement_odetojoy_easy"));
    // The account itself is untouched by the expiry: signing in with the password gives a new
    // session, and the report refused before goes through.
    EXPECT_TRUE(phone.SignIn("Eva", kPassword, false));
    EXPECT_TRUE(phone.c.Report("achievement_odetojoy_easy"));
}

TEST(NetworkServiceTest, MalformedAnswersFailTheRequestAndTheGameGoesOn) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    // The bodies range from text that is no JSON, through valid JSON of the wrong shape, to a
    // field that fails only when decoded. The last is over 2 MiB, as 2 << 20 is 2097152
    // characters.
    const std::vector<Case> cases = {
        {"not JSON", 200, "<html>hello</html>"},
        {"a JSON list", 200, "[1,2,3]"},
        {"fields of the wrong type", 200, R"({"name":5,"save":{"name":7},"data":[],"achievement":"x"})"},
        {"data that is not base64", 200,
         R"({"save":{"name":"s","description":"","played_time":1,"modified":1,"version":1},"data":"@@@"})"},
        {"a server error", 500, "oops"},
        {"a redirect", 302, ""},
        {"an answer too large", 200, "{\"name\":\"" + std::string(2 << 20, 'x') + "\"}"},
    };
    auto dir = TempDir("malformed");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        httplib::Server garbage;
        auto answer = [&](const httplib::Request&, httplib::Response& res) {
            res.status = k.status;
            res.set_content(k.body, "application/json");
        };
        // The patterns match every path, so whatever the client asks for by GET or POST gets the
        // same bad answer.
        garbage.Get(".*", answer);
        garbage.Post(".*", answer);
        // Bound before the thread starts, so the port is known here and only the blocking listen
        // runs on the thread.
        int port = garbage.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        std::thread t([&] { garbage.listen_after_bind(); });
        while (!garbage.is_running()) std::this_thread::yield();

        std::string url = "http://127.0.0.1:" + std::to_string(port);
        auto data = dir / k.name;
        std::filesystem::create_directories(data);
        // Without a kept session a silent sign-in would fail before asking the server, and the bad
        // answer would never be seen.
        std::ofstream(data / "services-session.json")
            << R"({"server":")" + url + R"(","token":")" + std::string(64, 'b') + R"(","name":"Ana"})";
        {
            Device d(data, url);
            EXPECT_FALSE(d.c.SignIn(true));
            // The interactive way sends credentials instead of the kept token, so both ways of
            // signing in meet the bad answer.
            EXPECT_FALSE(d.SignIn("Ana", kPassword, false));
            // Made by hand and marked as open, since no sign-in succeeds here and no real Open can
            // supply one.
            es::SavedGameMetadata game = Handle("Velmora_SaveGame", true);
            EXPECT_NE(d.c.Read(game).first, es::SavedGameRequestStatus::Success);
            EXPECT_FALSE(d.service->IsAuthenticated());
        }
        // The device is gone by now, so no request is left. Stopping makes the listen call return,
        // which lets the join finish.
        garbage.stop();
        t.join();
    }
}

TEST(NetworkServiceTest, LeaderboardsRankTheBestRunsAndShowThePlayersOwn) {
    auto dir = TempDir("leaderboards");
    Server server(dir);
    const char* board = "leaderboard_odetojoy_easy";
    struct Run {
        const char* player;
        std::vector<int64_t> points;  // reported in turn; the best counts
    };
    // The best runs are Rui 12000, Ana 9000 and Lia 9000. Ana's runs have the best in the middle,
    // so keeping either the first or the last score would show up as a wrong one.
    std::vector<Run> runs = {{"Ana", {3000, 9000, 100}}, {"Rui", {12000}}, {"Lia", {9000}}};
    for (const Run& r : runs) {
        Device d(dir / r.player, server.Url());
        ASSERT_TRUE(d.SignIn(r.player, kPassword, true));
        // Every run is accepted, Ana's 100 after her 9000 too: a score below the player's best is
        // no error, it just changes nothing on the board.
        for (int64_t p : r.points) EXPECT_TRUE(d.c.Score(board, p));
        // Moves the server's clock on by a minute for each player, so equal scores have different
        // times and the tie between Ana and Lia has a definite order.
        server.now += 60;
    }
    // Uses the folder from Lia's run above, so the kept session signs her in silently.
    Device lia(dir / "Lia", server.Url());
    ASSERT_TRUE(lia.c.SignIn(true));
    EXPECT_FALSE(lia.c.Score("leaderboard_nosuchsong_easy", 5));
    EXPECT_FALSE(lia.c.Score(board, -5));
    auto scores = lia.c.Scores(board);
    ASSERT_TRUE(scores);
    // One entry for each player although Ana reported three runs, and nothing from Lia's refused
    // -5.
    ASSERT_EQ(scores->top.size(), 3u);
    EXPECT_EQ(scores->top[0].player, "Rui");
    EXPECT_EQ(scores->top[1].player, "Ana");  // her 9000 came before Lia's
    EXPECT_EQ(scores->top[1].score, 9000);
    ASSERT_TRUE(scores->player);
    // Lia ties with Ana at 9000 but came later, so she ranks third; equal scores do not share a
    // place.
    EXPECT_EQ(scores->player->rank, 3);
    EXPECT_EQ(scores->board.name, "Ode to Joy, Easy");
}
