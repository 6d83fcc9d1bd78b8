// Work handed back from other threads, and listeners removed one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Event.h"
#include "engine/core/MainThread.h"

using namespace engine;

namespace {

// Needs no lock: the workers only post functions, and the functions that write here run on the
// thread that calls App::Frame.
std::vector<std::string> gSeen;

struct Updater : Component {
    void OnStart() override { gSeen.push_back("start"); }
    void OnUpdate() override { gSeen.push_back("update"); }
};

class MainThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        gSeen.clear();
    }
    void TearDown() override { App::ResetForTests(); }
};

TEST_F(MainThreadTest, CompletionsRunInOrderAfterInputBeforeGameCode) {
    SceneManager::Register("q", [](Scene& s) { s.CreateObject("o").AddComponent<Updater>(); });
    SceneManager::LoadScene("q");
    SceneManager::ProcessEndOfFrame();
    // Marks where the input phase falls. The hook stays in place, so "input" is logged in the
    // second frame too.
    App::AddHook(FramePhase::Input, [] { gSeen.push_back("input"); });

    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            // Four threads post at the same time, so Post has to cope with concurrent callers. The
            // inner lambda copies t because it runs after the thread has ended.
            for (int i = 0; i < 100; ++i) MainThread::Post([t] { gSeen.push_back("done" + std::to_string(t)); });
        });
    // Joining first puts all 400 entries in the queue ahead of the one posted below, which fixes
    // that one at index 401.
    for (auto& w : workers) w.join();
    MainThread::Post([] {
        gSeen.push_back("posts again");
        // Work posted by a running completion waits for the next frame, so a function that keeps
        // reposting itself cannot hold a frame up.
        MainThread::Post([] { gSeen.push_back("next frame"); });
    });
    App::Frame(1.0f / 60);
    // 404 is 1 input, 400 completions, "posts again", start and update.
    ASSERT_EQ(gSeen.size(), 404u);
    EXPECT_EQ(gSeen.front(), "input");
    EXPECT_EQ(gSeen[401], "posts again");
    EXPECT_EQ(gSeen[402], "start");
    EXPECT_EQ(gSeen[403], "update");
    // How the four threads interleave is not fixed, so only the count for each is checked.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(std::count(gSeen.begin(), gSeen.end(), "done" + std::to_string(t)), 100);

    gSeen.clear();
    App::Frame(1.0f / 60);
    EXPECT_EQ(gSeen, (std::vector<std::string>{"input", "next frame", "update"}));

    MainThread::Post([] { gSeen.push_back("at shutdown"); });
    gSeen.clear();
    // Shutdown runs what is still queued, though no frame follows.
    App::Shutdown();
    EXPECT_EQ(gSeen, std::vector<std::string>{"at shutdown"});
    EXPECT_EQ(MainThread::Pending(), 0u);
}

TEST(EventHandle, RemovesExactlyOneListenerEvenDuringInvoke) {
    Event<int> e;
    std::vector<std::string> calls;
    ListenerHandle a = e.AddListener([&](int v) { calls.push_back("a" + std::to_string(v)); });
    // Declared ahead of the listeners that capture them by reference; both hold their handles by
    // the time Invoke runs.
    ListenerHandle b;
    ListenerHandle c;
    b = e.AddListener([&](int v) {
        calls.push_back("b" + std::to_string(v));
        e.RemoveListener(b);  // itself
        e.RemoveListener(c);  // one not yet called this time
    });
    c = e.AddListener([&](int v) { calls.push_back("c" + std::to_string(v)); });
    e.Invoke(1);
    e.Invoke(2);
    // Invoke(1) calls a and b; b removes itself and c, so c is skipped in that same pass.
    // Invoke(2) finds only a.
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(e.Count(), 1u);
    EXPECT_FALSE(e.RemoveListener(b));  // already gone
    EXPECT_FALSE(e.RemoveListener({}));
    EXPECT_TRUE(e.RemoveListener(a));
    EXPECT_EQ(e.Count(), 0u);

    // A listener that clears them all, and one that adds another, mid-invoke.
    calls.clear();
    e.AddListener([&](int) {
        calls.push_back("adder");
        // A listener added during a pass is not called in it. The clearer then drops this one and
        // "never" too, so the second Invoke calls nothing.
        e.AddListener([&](int) { calls.push_back("added"); });
    });
    e.AddListener([&](int) {
        calls.push_back("clearer");
        e.RemoveAllListeners();
    });
    e.AddListener([&](int) { calls.push_back("never"); });
    e.Invoke(0);
    e.Invoke(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "clearer"}));
    EXPECT_EQ(e.Count(), 0u);
}

}  // namespace
