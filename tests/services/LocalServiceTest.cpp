// The local games service: completions on the main thread only, the profile named after
// the system user, achievements, saved games and their conflicts, a broken file.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "ServicesTestKit.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/services/AsyncGamesService.h"
#include "engine/services/LocalGamesService.h"

using namespace servicestest;
namespace es = engine::services;

// Goes through the real frame loop instead of the kit's helpers, because the point is the moment
// and the thread of delivery: not inside Authenticate, not when the worker finishes, only in
// App::Frame.
TEST(LocalServiceTest, CompletionsRunOnTheMainThreadWhenTheFrameDrainsThem) {
    engine::App::ResetForTests();
    auto dir = TempDir("frame");
    es::FrameCompletionQueue q;
    auto service = es::MakeLocalGamesService(dir / "services.sqlite", q);
    service->Initialize(TestCatalog(), false);

    // Stays empty until the callback runs, so it records both that it ran and on which thread.
    std::optional<std::thread::id> ranOn;
    service->Authenticate(true, [&](bool ok) {
        EXPECT_TRUE(ok);
        ranOn = std::this_thread::get_id();
    });
    EXPECT_FALSE(ranOn) << "a completion ran inside the request";
    // The signed-in state waits for the frame just as the callback does; the same check after
    // Frame gives true.
    EXPECT_FALSE(service->IsAuthenticated());

    // Once the worker is done, the next frame delivers the result.
    while (static_cast<es::AsyncGamesService&>(*service).InFlight() > 0) std::this_thread::yield();
    // Nothing is in flight any more, so the result already waits in the queue. The loop above runs
    // no frame, and a value here could only have been set from the worker's side.
    EXPECT_FALSE(ranOn) << "a completion ran outside the frame";
    engine::App::Frame(1.0f / 60);
    ASSERT_TRUE(ranOn);
    // The thread that calls Frame is the test's own, so it stands for the main thread.
    EXPECT_EQ(*ranOn, std::this_thread::get_id());
    EXPECT_TRUE(service->IsAuthenticated());
    engine::App::ResetForTests();
}

// The queue is declared outside the inner block and outlives the service, so a result can still be
// waiting when its service is destroyed.
TEST(LocalServiceTest, NoCompletionRunsOnceTheServiceIsGone) {
    auto dir = TempDir("gone");
    es::FrameCompletionQueue q;
    bool called = false;
    {
        auto service = es::MakeLocalGamesService(dir / "services.sqlite", q);
        service->Initialize(TestCatalog(), false);
        std::optional<bool> signedIn;
        service->Authenticate(true, [&](bool ok) { signedIn = ok; });
        // Signed in first, because a report made while signed out fails and would not be the case
        // meant here.
        Await(q, signedIn);
        service->ReportProgress("achievement_odetojoy_easy", 100, [&](bool) { called = true; });
        while (static_cast<es::AsyncGamesService&>(*service).InFlight() > 0) std::this_thread::yield();
    }  // the result is posted, the service is gone
    q.Drain();
    EXPECT_FALSE(called);
}

// Two services run one after the other on the same file. The first is destroyed at the end of its
// block, so what the second knows must come from the file.
TEST(LocalServiceTest, OneProfileNamedAfterTheSystemUserKeptAcrossStarts) {
    auto dir = TempDir("profile");
    es::FrameCompletionQueue q;
    {
        auto service = es::MakeLocalGamesService(dir / "services.sqlite", q);
        service->Initialize(TestCatalog(), false);
        SyncClient c{q, *service};
        EXPECT_TRUE(c.SignIn(true));
        EXPECT_EQ(service->LocalUserName(), es::SystemUserName());
        // Checked while the service still has the database open, since SQLite normally deletes the
        // -wal file when the last connection closes.
        EXPECT_TRUE(std::filesystem::exists(dir / "services.sqlite-wal")) << "the file is not in write-ahead mode";

        std::optional<bool> renamed;
        service->RenameLocalUser("Ana Sá", [&](bool ok) { renamed = ok; });
        EXPECT_TRUE(Await(q, renamed));
        service->RenameLocalUser(" bad\n", [&](bool ok) { renamed = ok; });
        // Emptied so that the true of the first rename is not taken for the second answer. Doing
        // it after the request is no race: the callback runs only when q is drained, which Await
        // does.
        renamed.reset();
        EXPECT_FALSE(Await(q, renamed));
        EXPECT_TRUE(c.Report("achievement_odetojoy_easy"));
    }
    auto service = es::MakeLocalGamesService(dir / "services.sqlite", q);
    service->Initialize(TestCatalog(), false);
    SyncClient c{q, *service};
    EXPECT_TRUE(c.SignIn(false));  // interactive needs no screen locally
    EXPECT_EQ(service->LocalUserName(), "Ana Sá");
    // The unlock was reported by the first service, so achievements persist along with the name.
    EXPECT_TRUE(c.Achievements().at(0).unlocked);
}

TEST(LocalServiceTest, AchievementsUnlockOnceAndUnknownOnesFail) {
    auto dir = TempDir("achievements");
    es::FrameCompletionQueue q;
    auto service = es::MakeLocalGamesService(dir / "services.sqlite", q);
    RecordingScreens screens;
    service->SetScreens(&screens);
    service->Initialize(TestCatalog(), false);
    SyncClient c{q, *service};

    EXPECT_FALSE(c.Report("achievement_odetojoy_easy")) << "a report while signed out went through";
    ASSERT_TRUE(c.SignIn(true));
    EXPECT_TRUE(c.Report("achievement_odetojoy_easy"));
    EXPECT_TRUE(c.Report("achievement_odetojoy_easy"));  // again: harmless, no second pop-up
    EXPECT_FALSE(c.Report("achievement_nosuchsong_easy"));
    EXPECT_FALSE(c.Report("achievement_odetojoy_hard", 250.0));
    // Five reports were made: signed out, the unlock, its repeat, an unknown id and a progress of
    // 250. Only the unlock may show a pop-up.
    ASSERT_EQ(screens.popups.size(), 1u);
    EXPECT_EQ(screens.popups[0].name, "Ode to Joy, Easy");

    auto list = c.Achievements();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].unlocked);
    EXPECT_GT(list[0].unlockedAt, 0);
    EXPECT_FALSE(list[1].unlocked);

    service->ShowAchievementsUI();
    // ShowAchievementsUI takes no callback, so the test drains until the list reaches the
    // recording screens. 12000 rounds of up to 10 ms give a slow machine about two minutes.
    for (int i = 0; i < 12000 && !screens.achievements; ++i) q.WaitAndDrain(std::chrono::milliseconds(10));
    ASSERT_TRUE(screens.achievements);
    EXPECT_EQ(screens.achievements->size(), 2u);
}

TEST(LocalServiceTest, SavedGamesRoundTripAndConflictsKeepTheLongestPlayedCopy) {
    auto dir = TempDir("saves");
    es::FrameCompletionQueue q;
    auto service = es::MakeLocalGamesService(dir / "services.sqlite", q);
    service->Initialize(TestCatalog(), false);
    SyncClient c{q, *service};
    ASSERT_TRUE(c.SignIn(true));

    EXPECT_EQ(c.Commit(Handle("Velmora_SaveGame", false), "x", 1).first, es::SavedGameRequestStatus::BadInputError)
        << "a handle that was never opened was committed";

    // Opening a name that was never saved succeeds and gives an empty game with no played time, so
    // a first save needs no separate create step.
    auto [st, fresh] = c.Open("Velmora_SaveGame");
    ASSERT_EQ(st, es::SavedGameRequestStatus::Success);
    EXPECT_TRUE(fresh.isOpen);
    EXPECT_EQ(fresh.totalTimePlayed, 0);
    EXPECT_EQ(c.Read(fresh).second, "");

    const std::string text = "1:12:0:0:5:0:0:900:0:0-2:0:0:0:0:0:0:0:0:0-";
    auto [cst, first] = c.Commit(fresh, text, 600);
    ASSERT_EQ(cst, es::SavedGameRequestStatus::Success);
    EXPECT_EQ(first.totalTimePlayed, 600);
    EXPECT_EQ(c.Read(first).second, text);

    // Two copies opened from the same version; the one played longer stays.
    es::SavedGameMetadata a = c.Open("Velmora_SaveGame").second, b = c.Open("Velmora_SaveGame").second;
    // This commit replaces the version that both a and b were opened from, so b is stale from here
    // on.
    ASSERT_EQ(c.Commit(a, "A-", 700).first, es::SavedGameRequestStatus::Success);
    auto [lost, kept] = c.Commit(b, "B-", 650);
    EXPECT_EQ(lost, es::SavedGameRequestStatus::ConflictError);
    // A lost conflict hands back the metadata of the copy that stayed: 650 s against 700 s keeps
    // a's, and its handle reads "A-".
    EXPECT_EQ(kept.totalTimePlayed, 700);
    EXPECT_EQ(c.Read(kept).second, "A-");
    // The same stale handle is committed again without reopening. 800 s beats the stored 700 s, so
    // played time decides, not the age of the handle.
    EXPECT_EQ(c.Commit(b, "B-", 800).first, es::SavedGameRequestStatus::Success);
    EXPECT_EQ(c.Read(c.Open("Velmora_SaveGame").second).second, "B-");

    // 70 * 1024 is 71680 bytes. The size is refused as bad input even though 900 s would win over
    // the stored 800 s.
    EXPECT_EQ(c.Commit(a, std::string(70 * 1024, 'x'), 900).first, es::SavedGameRequestStatus::BadInputError);
}

TEST(LocalServiceTest, ABrokenFileIsMovedAsideAndPlayGoesOn) {
    auto dir = TempDir("broken");
    // A run of 'G' has no SQLite header, so it cannot be read as a database. The temporary stream
    // closes at the end of this statement, so the whole file is on disk before the service starts.
    std::ofstream(dir / "services.sqlite") << std::string(8192, 'G');
    engine::LogCapture log;
    es::FrameCompletionQueue q;
    auto service = es::MakeLocalGamesService(dir / "services.sqlite", q);
    service->Initialize(TestCatalog(), false);
    SyncClient c{q, *service};
    EXPECT_TRUE(c.SignIn(true));
    EXPECT_TRUE(c.Report("achievement_odetojoy_easy"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "moved it to"));
    // The sign-in and the report above already worked on a new file. Counting the moved ones shows
    // that the broken file was set aside once and not again with each request.
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos) ++aside;
    EXPECT_EQ(aside, 1);
}
