// A server that answers one byte a second: each read's time-out began again with every
// byte, so a request (and quitting, which waited for it) lasted as long as the server
// liked. A request now has a deadline for the whole of it, quitting abandons what is in
// flight after its grace, and the reports left unsent wait in the data folder for the
// next start, which sends them once the player has signed in.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ServicesTestKit.h"
#include "SlowServer.h"
#include "engine/core/Log.h"
#include "engine/services/AsyncGamesService.h"
#include "engine/services/NetworkGamesService.h"

using namespace servicestest;
namespace es = engine::services;

namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

es::NetworkOptions SignedInTo(const SlowServer& server, const std::filesystem::path& dir) {
    // A kept session, as `velmora services-signin` leaves it.
    std::ofstream(dir / "services-session.json")
        << R"({"server":")" << server.Url() << R"(","token":"a-token","name":"tester"})";
    es::NetworkOptions o;
    o.url = server.Url();
    o.sessionFile = dir / "services-session.json";
    return o;
}

size_t Count(const std::vector<std::string>& requests, const std::string& fragment) {
    size_t n = 0;
    for (const std::string& r : requests) n += r.find(fragment) != std::string::npos;
    return n;
}

}  // namespace

TEST(SlowServerTest, ARequestEndsAtItsDeadlineHoweverTheAnswerTrickles) {
    auto dir = TempDir("deadline");
    SlowServer server;
    es::NetworkOptions o = SignedInTo(server, dir);
    o.requestDeadlineMs = 1500;
    auto backend = es::MakeNetworkBackend(o);
    ASSERT_TRUE(backend->Initialize({}).ok());
    ASSERT_TRUE(backend->SignIn(std::nullopt).ok());
    const auto r = backend->ReportProgress("achievement_odetojoy_easy", 100);
    EXPECT_EQ(r.fault, es::Fault::Timeout);
    EXPECT_NE(r.message.find("no whole answer from " + server.Url() + " within 1 s"), std::string::npos) << r.message;
    // The answer is some two hundred bytes: it was cut off near its start.
    EXPECT_LT(server.SlowBytesSent(), 20);
}

TEST(SlowServerTest, QuittingAbandonsWhatIsInFlightAndTheNextStartSendsTheKeptReports) {
    auto dir = TempDir("quit");
    SlowServer server;
    es::NetworkOptions o = SignedInTo(server, dir);
    const auto outbox = dir / "services-outbox.json";
    {
        es::FrameCompletionQueue q;
        auto service = es::MakeNetworkGamesService(o, q);
        static_cast<es::AsyncGamesService&>(*service).KeepUnsentReportsIn(outbox, server.Url());
        service->Initialize(TestCatalog(), false);
        SyncClient c{q, *service};
        ASSERT_TRUE(c.SignIn(true));
        service->ReportProgress("achievement_odetojoy_easy", 100, nullptr);
        service->ReportScore("leaderboard_odetojoy_easy", 4200, nullptr);
        // The first report is on its way, its answer trickling; the score waits behind it.
        while (Count(server.Requests(), "POST /v1/achievements") == 0) std::this_thread::yield();
        engine::LogCapture log;
        service.reset();  // quitting
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "a report was not sent before the game quit"));
    }
    const std::string kept = ReadAll(outbox);
    EXPECT_NE(kept.find("\"id\": \"achievement_odetojoy_easy\""), std::string::npos) << kept;
    EXPECT_NE(kept.find("\"score\": 4200"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\"player\": \"tester\""), std::string::npos) << kept;
    EXPECT_EQ(Count(server.Requests(), "POST /v1/scores"), 0u);

    // The next start, with the server answering again: sent after the sign-in.
    server.SetPrompt(true);
    {
        es::FrameCompletionQueue q;
        auto service = es::MakeNetworkGamesService(o, q);
        static_cast<es::AsyncGamesService&>(*service).KeepUnsentReportsIn(outbox, server.Url());
        service->Initialize(TestCatalog(), false);
        SyncClient c{q, *service};
        engine::LogCapture log;
        ASSERT_TRUE(c.SignIn(true));
        for (int i = 0; i < 12000 && !log.Contains("reports kept from an earlier session sent"); ++i)
            q.WaitAndDrain(std::chrono::milliseconds(10));
        EXPECT_TRUE(log.Contains("2 of 2 reports kept from an earlier session sent"));
    }
    EXPECT_FALSE(std::filesystem::exists(outbox));
    const auto requests = server.Requests();
    EXPECT_EQ(Count(requests, "POST /v1/achievements"), 2u);  // the abandoned one, and again
    EXPECT_EQ(Count(requests, "\"score\":4200"), 1u);
}
