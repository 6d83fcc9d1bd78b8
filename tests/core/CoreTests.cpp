// The object model and the frame loop, driven as the host drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"

using namespace engine;

namespace {

// Every Recorder appends here, so one list gives the call order across objects. It lives outside
// any scene, so the "destroy" entry can still be read once its component is gone. SetUp clears it,
// which the tests comparing the whole list rely on.
std::vector<std::string> gCalls;

// The tag keeps entries apart when several objects record at once: a Recorder tagged "h" writes
// "h:start" and so on.
struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    void Say(const char* what) { gCalls.push_back(tag + ":" + what); }
    void OnCreate() override { Say("create"); }
    void OnEnable() override { Say("enable"); }
    void OnStart() override { Say("start"); }
    void OnUpdate() override { Say("update"); }
    void OnLateUpdate() override { Say("late"); }
    void OnDisable() override { Say("disable"); }
    void OnDestroy() override { Say("destroy"); }
    void OnAppPause(bool p) override { Say(p ? "pause" : "resume"); }
    void OnAppQuit() override { Say("quit"); }
};

}  // namespace

// Scenes, time and the app are reached through static calls, so state would leak from one test to
// the next. The reset therefore runs on both sides of each test.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        gCalls.clear();
    }
    void TearDown() override { App::ResetForTests(); }
    // LoadScene only asks for the scene; ProcessEndOfFrame makes the switch. Calling it directly
    // makes the scene active before any frame has run, so its objects have heard create and enable
    // but not yet start.
    Scene& Start(SceneBuilder builder) {
        SceneManager::Register("test", std::move(builder));
        SceneManager::LoadScene("test");
        SceneManager::ProcessEndOfFrame();
        return *SceneManager::ActiveScene();
    }
    // With the default dt, 60 steps make one second of frame time; the frame counts in the tests
    // below are worked out from that.
    static void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i) App::Frame(dt);
    }
};

TEST_F(CoreTest, CallInOrderOverALife) {
    Scene& s = Start([](Scene& s) { s.CreateObject("a").AddComponent<Recorder>("a"); });
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:create", "a:enable"}));
    Step();
    Object* a = s.Find("a");
    a->SetActive(false);
    a->SetActive(true);
    App::SetPaused(true);
    App::SetPaused(false);
    Step();
    // Destroy only marks the object. The next Step gives it no third update, just disable and
    // destroy, and by Shutdown it is gone, so no "quit" is recorded.
    s.Destroy(a);
    EXPECT_EQ(gCalls.back(), "a:late");  // nothing happens before the end of the frame
    Step();
    App::Shutdown();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:create", "a:enable", "a:start", "a:update", "a:late", "a:disable",
                                                "a:enable", "a:pause", "a:resume", "a:update", "a:late", "a:disable",
                                                "a:destroy"}));
}

// The frame skips components that leave OnUpdate and OnLateUpdate as they are, and
// objects with nothing live; what is added, or shown, later is still called.
TEST_F(CoreTest, FramesSkipWhatNeverUpdatesButNotWhatComesLater) {
    struct Idle : Component {};
    struct LateOnly : Component {
        void OnLateUpdate() override { gCalls.push_back("late only"); }
    };
    Object* hidden = nullptr;  // Find sees active objects only
    Scene& s = Start([&hidden](Scene& s) {
        s.CreateObject("idle").AddComponent<Idle>();
        hidden = &s.CreateObject("hidden");
        hidden->AddComponent<Recorder>("h");
        hidden->SetActive(false);
    });
    Step(3);  // the idle object is found out and skipped from here
    // Even "h:create" is absent. Callbacks wait until the builder has finished, and by then the
    // object is hidden, so its component is not created while it stays inactive.
    EXPECT_TRUE(gCalls.empty());
    Object& idle = *s.Find("idle");
    idle.AddComponent<Recorder>("i");
    idle.AddComponent<LateOnly>();
    hidden->SetActive(true);
    // Drops the create and enable entries made by the lines above, leaving only what the frames
    // call.
    gCalls.clear();
    Step(2);
    // Each phase runs over the whole scene before the next begins: starts, then updates, then late
    // updates. Within a phase, the object created first goes first, and components follow the
    // order they were added. Start appears in the first frame only.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"i:start", "h:start", "i:update", "h:update", "i:late", "late only",
                                                "h:late", "i:update", "h:update", "i:late", "late only", "h:late"}));
}

TEST_F(CoreTest, TemplateCopiesGetFieldsBeforeStartAndWaitForNextFrame) {
    struct Probe : Component {
        int value = 0;
        int seenAtStart = -1;
        // Copies the field as it stands when start runs: 7 if the spawner's write came first, 0 if
        // start had run inside Instantiate, and -1 if it never ran.
        void OnStart() override { seenAtStart = value; }
    };
    Template t{"probe", [](Object& root) {
                   root.AddComponent<Probe>();
                   root.scene().CreateObject("child", &root.transform());
               }};
    Scene& s = Start([](Scene&) {});
    Object* o = s.Instantiate(t, {1, 2, 3}, Quat::Identity());
    ASSERT_NE(o, nullptr);
    o->GetComponent<Probe>()->value = 7;  // set by the spawner after the copy
    EXPECT_EQ(o->transform().position(), (Vec3{1, 2, 3}));
    Step();
    EXPECT_EQ(o->GetComponent<Probe>()->seenAtStart, 7);

    LogCapture log;
    // A template with nothing in it gives null and an error naming the requester, so the log tells
    // which spawner was left unset.
    EXPECT_EQ(s.Instantiate(Template{}, nullptr, "Spawner"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Spawner"));
}

TEST_F(CoreTest, RemovalAtEndOfFrameAndRefsReadAsNone) {
    Scene& s = Start([](Scene& s) {
        Object& parent = s.CreateObject("parent");
        parent.AddComponent<Recorder>("p");
        Object& child = s.CreateObject("child", &parent.transform());
        child.AddComponent<Recorder>("c");
    });
    Step();
    Object* parent = s.Find("parent");
    Ref<Object> parentRef(parent);
    Ref<Recorder> childRef(s.Find("child")->GetComponent<Recorder>());
    s.Destroy(parent);
    EXPECT_TRUE(parentRef);  // still there for the rest of the frame
    // Find stops seeing the object as soon as it is marked, although a Ref to it still holds until
    // the end of the frame.
    EXPECT_EQ(s.Find("parent"), nullptr);
    s.RunEndOfFrame();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);  // children go with their parent
    // Going through a dead Ref throws rather than reading freed memory. The cast only discards the
    // value.
    EXPECT_THROW(static_cast<void>(childRef->tag), MissingReference);
    EXPECT_EQ(s.ObjectCount(), 0u);

    // Delayed removal counts frame time.
    Object& late = s.CreateObject("late");
    Ref<Object> lateRef(late);
    s.Destroy(&late, 0.5f);
    // 29 frames are about 0.483 s, short of the 0.5 s delay; two more make about 0.517 s. Frame 30
    // falls right on the limit, where float rounding could decide, so it is not checked by itself.
    Step(29);
    EXPECT_TRUE(lateRef);
    Step(2);
    EXPECT_FALSE(lateRef);
}

TEST_F(CoreTest, StaticInstanceRefsEndWithTheirScene) {
    // Static, so it outlives the scene it points into and the captureless builder can assign it.
    static Ref<Recorder> instance;
    SceneManager::Register("other", [](Scene&) {});
    Start([](Scene& s) { instance = &s.CreateObject("ctl").AddComponent<Recorder>(); });
    EXPECT_TRUE(instance);
    SceneManager::LoadScene("other");
    Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "other");
    EXPECT_FALSE(instance);
}

TEST_F(CoreTest, FailingCallInIsLoggedWithTheObjectAndTheLoopGoesOn) {
    // The Ref is never set, so each update throws. Two frames give two log entries: a failing
    // component is called again in the next frame, and the objects after it still get their
    // update.
    struct Thrower : Component {
        Ref<Object> missing;
        void OnUpdate() override { missing->name = "x"; }
    };
    Start([](Scene& s) {
        s.CreateObject("broken").AddComponent<Thrower>();
        s.CreateObject("fine").AddComponent<Recorder>("f");
    });
    LogCapture log;
    Step(2);
    EXPECT_EQ(log.Count(LogLevel::Exception), 2);
    EXPECT_TRUE(log.Contains("\"broken\""));
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "f:update"), 2);
}

// ---- timed routines -------------------------------------------------------------

namespace {
// The routines are members that use this after they resume, so they must not outlive the
// component. Events collects what ran past its wait, in order.
struct Waiter : Component {
    std::vector<std::string> events;
    Routine Seconds(float s) {
        co_await WaitSeconds(s);
        events.push_back("scaled");
    }
    Routine Real(float s) {
        co_await WaitRealSeconds(s);
        events.push_back("real");
    }
    Routine Child() {
        co_await NextFrame{};
        events.push_back("child");
    }
    Routine Parent() {
        events.push_back("parent-begin");
        // Awaiting another routine runs it to its end before the parent goes on, so "child" comes
        // before "parent-end".
        co_await Child();
        events.push_back("parent-end");
    }
    bool flag = false;
    Routine Until() {
        co_await WaitUntil([this] { return flag; });
        events.push_back("until");
    }
};
}  // namespace

TEST_F(CoreTest, RoutineWaitsFollowTheirClocks) {
    Scene& s = Start([](Scene& s) { s.CreateObject("w").AddComponent<Waiter>(); });
    Waiter& w = *s.Find("w")->GetComponent<Waiter>();
    Step();
    w.StartRoutine(w.Seconds(1.0f));
    w.StartRoutine(w.Real(1.0f));
    // 120 steps pass 2 s of real time but no frame time, so only the real wait ends. Real time
    // here is the dt handed to each frame, not the wall clock. Afterwards 59 frames give about
    // 0.983 s, and the 60th completes the scaled second.
    Time::timeScale = 0;  // paused: frame time stands still, real time goes on
    Step(120);
    EXPECT_EQ(w.events, (std::vector<std::string>{"real"}));
    Time::timeScale = 1;
    Step(59);
    EXPECT_EQ(w.events.size(), 1u);
    Step(1);
    EXPECT_EQ(w.events, (std::vector<std::string>{"real", "scaled"}));
}

TEST_F(CoreTest, RoutinesNestStopAndEndWithTheirObject) {
    Scene& s = Start([](Scene& s) { s.CreateObject("w").AddComponent<Waiter>(); });
    Waiter& w = *s.Find("w")->GetComponent<Waiter>();
    Step();
    w.StartRoutine(w.Parent());
    EXPECT_EQ(w.events, (std::vector<std::string>{"parent-begin"}));  // runs at once to its first wait
    Step();
    EXPECT_EQ(w.events, (std::vector<std::string>{"parent-begin", "child", "parent-end"}));

    w.events.clear();
    RoutineHandle h = w.StartRoutine(w.Until());
    RoutineHandle keep = w.StartRoutine(w.Seconds(0.1f));
    // Stopped before the flag is raised, so a routine that was still alive would add "until"
    // during the ten frames below.
    w.StopRoutine(h);
    w.flag = true;
    Step(10);
    EXPECT_EQ(w.events, (std::vector<std::string>{"scaled"}));
    // The 0.1 s routine has already finished, yet its handle still tests true, so a handle does
    // not tell whether its routine is running.
    EXPECT_TRUE(keep);

    w.events.clear();
    w.flag = false;
    w.StartRoutine(w.Until());
    w.StartRoutine(w.Seconds(0.05f));
    EXPECT_EQ(s.RoutineCount(), 2u);
    w.gameObject().SetActive(false);  // disabling the object ends its routines
    // The count drops inside SetActive, with no frame needed. Showing the object again does not
    // bring the routines back, even with the flag raised and the 0.05 s long past.
    EXPECT_EQ(s.RoutineCount(), 0u);
    w.gameObject().SetActive(true);
    w.flag = true;
    Step(10);
    EXPECT_TRUE(w.events.empty());
}

// ---- scenes -------------------------------------------------------------------

TEST_F(CoreTest, BackgroundLoadHoldsAtNineTenthsUntilAllowed) {
    Start([](Scene& s) { s.CreateObject("old"); });
    SceneManager::Register("next", [](Scene& s) { s.CreateObject("new").AddComponent<Recorder>("n"); });
    auto load = SceneManager::LoadSceneAsync("next");
    // Has to be cleared before the next frame, or the scene would switch as soon as it was ready.
    load->allowSceneActivation = false;
    Step(5);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "test");
    // The staged scene is already listed as loaded beside the active one, so being listed does not
    // mean being active.
    EXPECT_EQ(SceneManager::LoadedSceneNames().size(), 2u);
    EXPECT_TRUE(gCalls.empty());  // the staged scene's objects hear nothing yet
    load->allowSceneActivation = true;
    Step();
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "next");
    // The switch comes at the end of the frame, so start is left for the next one.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"n:create", "n:enable"}));
}

TEST_F(CoreTest, BackgroundLoadWaitsForItsDataBelowNineTenths) {
    Start([](Scene& s) { s.CreateObject("old"); });
    SceneManager::Register("next", [](Scene& s) { s.CreateObject("new").AddComponent<Recorder>("n"); });
    SceneManager::Register("other", [](Scene&) {});
    float share = 0;
    std::vector<std::string> asked;
    // Gives the share of a scene's data that is ready, from 0 to 1; 1 means there is nothing to
    // wait for.
    SceneManager::SetDataWait([&](const std::string& scene) {
        asked.push_back(scene);
        return scene == "next" ? share : 1.0f;
    });
    auto load = SceneManager::LoadSceneAsync("next");
    Step(3);
    // Built, waiting: the progress stays under the 0.9 a loading screen waits for.
    EXPECT_FLOAT_EQ(load->dataProgress, 0);
    // Once the scene is built, the data moves progress from 0.5 towards 0.9: a share of 0 gives
    // 0.5, and 0.5 gives 0.5 + 0.4 * 0.5 = 0.7.
    EXPECT_FLOAT_EQ(load->progress, 0.5f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "test");
    share = 0.5f;
    Step();
    EXPECT_FLOAT_EQ(load->dataProgress, 0.5f);
    EXPECT_FLOAT_EQ(load->progress, 0.7f);
    EXPECT_FALSE(load->isDone);
    EXPECT_TRUE(gCalls.empty());
    share = 1;
    Step();
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->dataProgress, 1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "next");
    EXPECT_EQ(asked.front(), "next");
    // A scene whose data is at hand loads as before; a held one waits for both.
    auto other = SceneManager::LoadSceneAsync("other");
    other->allowSceneActivation = false;
    Step(2);
    EXPECT_FLOAT_EQ(other->progress, 0.9f);
    EXPECT_FALSE(other->isDone);
    other->allowSceneActivation = true;
    Step();
    EXPECT_TRUE(other->isDone);
}

TEST_F(CoreTest, UnknownSceneKeepsTheCurrentOne) {
    Start([](Scene&) {});
    LogCapture log;
    SceneManager::LoadScene("nowhere");
    Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "test");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "nowhere"));
}

TEST_F(CoreTest, TransformHierarchyKeepsWorldPose) {
    Scene& s = Start([](Scene&) {});
    Object& parent = s.CreateObject("p");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetRotation(Quat::Euler(0, 90, 0));
    Object& child = s.CreateObject("c");
    child.transform().SetPosition({10, 0, 5});
    // Reparenting keeps the world position and recomputes the local one. The child stays 5 units
    // along world z, which is the turned parent's own x axis, so moving the parent to the origin
    // carries it to (0, 0, 5).
    child.transform().SetParent(&parent.transform());
    Vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.z, 5, 1e-4);
    parent.transform().SetPosition({0, 0, 0});
    EXPECT_NEAR(child.transform().position().z, 5, 1e-4);
    EXPECT_NEAR(child.transform().position().x, 0, 1e-4);
    Vec3 e = Quat::Euler(10, 20, 30).EulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 20, 1e-3);
    EXPECT_NEAR(e.z, 30, 1e-3);
}

// The generator is shared, so seeding again restarts the same sequence. The upper bound is left
// out: Range(0, 3) gives 0, 1 or 2. An empty range such as (5, 5) returns its lower bound, while
// picking from an empty list throws.
TEST(RandomTest, SeedRepeatsAndRangesHold) {
    Random::Seed(42);
    std::vector<int> first;
    for (int i = 0; i < 100; ++i) first.push_back(Random::Range(0, 3));
    Random::Seed(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Random::Range(0, 3), first[i]);
    for (int v : first) EXPECT_TRUE(v >= 0 && v < 3);
    EXPECT_EQ(Random::Range(5, 5), 5);
    std::vector<int> empty;
    EXPECT_THROW(Random::Pick(empty), std::invalid_argument);
}
