// The track objects: the starting point, the ball's obstacle reaction as effects, the
// back trigger, and the two relays of contacts and moments into event hooks.
#include <gtest/gtest.h>

#include "RunTestKit.h"
#include "engine/physics/Physics.h"
#include "game/audio/MyMusicController.h"
#include "game/track/CheckPoint.h"
#include "game/track/Life.h"
#include "game/track/MyCollisionSystem.h"
#include "game/track/MyEventSystem.h"
#include "game/track/Plataform.h"
#include "game/track/PlayerBackTrigger.h"
#include "game/track/RemoveWhenPassed.h"

using engine::Object;
using engine::Scene;
using runtest::RunRig;

namespace {

// Each test builds a small scene around one track component, steps whole frames of 1/60 s and
// checks what the component did to the ball, the streak, the music or its event hooks. The fixture
// starts the rig first, because scenes can only be registered and stepped on a running frame loop.
// A builder passed to Build hands the objects it makes to the test through captured references.
// Objects that may be removed during a test are held in an engine::Ref, which reads as null
// afterwards.
class TrackObjectsTest : public ::testing::Test {
protected:
    RunRig rig{"track"};
    std::shared_ptr<SongInfo> song;
    void SetUp() override {
        // One note at 50 s gives a song of 56 s and a music event of 86 s, so music started by a
        // test can't run out during it.
        runtest::TestChart c;
        c.notes = {{50, runtest::PitchOfLayer(2)}};
        c.noteCount = 1;
        c.lastNoteSeconds = 50;
        song = rig.AddSong("track", c);
        rig.Start();
    }
    // ProcessEndOfFrame carries out the requested load, so the builder has run and the captured
    // pointers are set on return, before any frame. Tests that loop call this again under the same
    // scene name, with a builder that captures that round's locals.
    Scene& Build(std::function<void(Scene&)> build) {
        engine::SceneManager::Register("track", std::move(build));
        engine::SceneManager::LoadScene("track");
        engine::SceneManager::ProcessEndOfFrame();
        return *engine::SceneManager::ActiveScene();
    }
    // A ball: tagged, with a dynamic body and a solid sphere.
    static Object& Ball(Scene& s, engine::Vec3 at, engine::Vec3 velocity = {}) {
        Object& ball = s.CreateObject("Ball");
        ball.tag = "Player";
        ball.transform().SetPosition(at);
        ball.AddComponent<engine::RigidBody>().velocity = velocity;
        // With this radius a ball centred at y 1.0 just touches a surface whose top is at y 0.5,
        // which the platform tests rely on.
        ball.AddComponent<engine::SphereCollider>().radius = 0.5f;
        return ball;
    }
};

TEST_F(TrackObjectsTest, StartingPointStartsTheMusicOncePlayingAndOnlyWhilePlaying) {
    using S = GameController::GAME_STATE;
    for (S state : {S::PLAYING, S::PAUSED}) {
        CheckPoint* point = nullptr;
        MyMusicController* music = nullptr;
        Build([&](Scene& s) {
            music = &s.CreateObject("Music").AddComponent<MyMusicController>();
            music->musicRef = song->musicRefEvent;
            auto& gc = s.CreateObject("Game Controller").AddComponent<GameController>();
            Ball(s, {5, 0, 0});
            Object& p = s.CreateObject("Starting point");
            p.transform().SetPosition({5, 0, 0});  // the ball stands exactly on it
            point = &p.AddComponent<CheckPoint>();
            point->music = music;
            point->controller = &gc;
        });
        RunRig::Step();  // first frame: the run start sets PLAYING
        // The state is forced only after the first frame, since the run start would overwrite it.
        // That frame may also have set off the point already, so the flag and the music are put
        // back before the step that counts.
        GameController::instance->state = state;
        point->startedMusic = false;
        music->StopMusic();
        RunRig::Step();
        EXPECT_EQ(point->startedMusic, state == S::PLAYING) << static_cast<int>(state);
        EXPECT_EQ(music->isPlayingMusic, state == S::PLAYING) << static_cast<int>(state);
        // Half a second more shows that the music clock really runs in the PLAYING case and stays
        // at zero in the PAUSED one.
        RunRig::Step(30);
        EXPECT_EQ(music->GetTime() > 0, state == S::PLAYING);
    }
}

TEST_F(TrackObjectsTest, ObstacleInTheBallsTriggerIsRemovedOnceAndATouchedOneIsLeft) {
    struct Case {
        bool trigger;
        bool removed;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        Life* life = nullptr;
        engine::Ref<Object> spike;
        Build([&](Scene& s) {
            Object& ball = Ball(s, {0, 0, 0}, {10, 0, 0});
            life = &ball.AddComponent<Life>();
            // An effect prefab with an empty builder is enough here, as the test looks at the hit
            // count and the spike and not at particles.
            life->colisionParticles = {"sparks", [](Object&) {}};
            Object& o = s.CreateObject("Spike");
            o.tag = "Obstacule";
            o.transform().SetPosition({3, 0, 0});
            o.AddComponent<engine::BoxCollider>().isTrigger = c.trigger;
            spike = &o;
        });
        int hits = 0;
        life->OnObstaculeCollision.AddListener([&] { ++hits; });
        // 40 frames at 10 units a second are about 6.7 units of travel, enough to reach the spike
        // at x 3. Both cases must count one hit; only the trigger spike may be gone.
        RunRig::Step(40);
        EXPECT_EQ(hits, 1) << "trigger " << c.trigger;
        EXPECT_EQ(!spike, c.removed) << "trigger " << c.trigger;
    }
}

TEST_F(TrackObjectsTest, BackTriggerCostsTheStreakForScoringObjectsOnly) {
    GameController* gc = nullptr;
    Build([&](Scene& s) {
        gc = &s.CreateObject("Game Controller").AddComponent<GameController>();
        Object& back = s.CreateObject("Back trigger");
        back.AddComponent<engine::RigidBody>().velocity = {10, 0, 0};
        back.AddComponent<engine::BoxCollider>().isTrigger = true;
        back.AddComponent<PlayerBackTrigger>();  // finds the run controller itself
        // In its 61 frames the trigger travels about 10 units and so sweeps over both objects, at
        // x 3 and x 6. A single lost streak therefore means the untagged one was ignored, not that
        // it was out of reach.
        for (auto [x, tag] : {std::pair{3.0f, "Point"}, std::pair{6.0f, "Untagged"}}) {
            Object& o = s.CreateObject(tag);
            o.tag = tag;
            o.transform().SetPosition({x, 0, 0});
            o.AddComponent<engine::BoxCollider>().isTrigger = true;
        }
    });
    RunRig::Step();
    // Set after the first frame, in which the run starts; the trigger has then moved only about
    // 0.17 units and touched nothing.
    gc->streak = 5;
    int lost = 0;
    gc->onLostStreak.AddListener([&] { ++lost; });
    RunRig::Step(60);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(gc->streak, 0);
}

TEST_F(TrackObjectsTest, EventSystemHoldsEnableAndDisableUntilItsTime) {
    MyEventSystem* events = nullptr;
    Build([&](Scene& s) {
        Object& o = s.CreateObject("Events");
        events = &o.AddComponent<MyEventSystem>();
        events->runAfterTime = 2;
        // Switched off inside the builder, so the listeners below are in place before the test
        // first enables it. The two seconds pass although the object is inactive.
        o.SetActive(false);
    });
    int enabled = 0, disabled = 0, started = 0;
    events->onEnable.AddListener([&] { ++enabled; });
    events->onDisable.AddListener([&] { ++disabled; });
    events->onStart.AddListener([&] { ++started; });
    Object& o = events->gameObject();
    RunRig::Step(90);  // 1.5 s
    o.SetActive(true);
    o.SetActive(false);
    EXPECT_EQ(enabled + disabled, 0);
    RunRig::Step(60);  // 2.5 s
    o.SetActive(true);
    // A frame has to pass while the object is active for its start to happen; the on and off at
    // 1.5 s had none in between, so onStart is counted once, here.
    RunRig::Step();
    o.SetActive(false);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(started, 1);
}

TEST_F(TrackObjectsTest, CollisionSystemLogsTheBallOnEachContact) {
    MyCollisionSystem* relay = nullptr;
    Build([&](Scene& s) {
        Ball(s, {0, 0, 0}, {10, 0, 0});
        Object& wall = s.CreateObject("Wall");
        wall.transform().SetPosition({3, 0, 0});
        wall.AddComponent<engine::BoxCollider>();
        relay = &wall.AddComponent<MyCollisionSystem>();
        relay->objTag = "Player";
    });
    int contacts = 0;
    relay->onCollision.AddListener([&] { ++contacts; });
    // The capture has to exist before the frames run. The expected text is the ball's object name,
    // while the relay's filter uses its tag, "Player".
    engine::LogCapture log;
    RunRig::Step(30);
    EXPECT_EQ(contacts, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Ball"));
}

TEST_F(TrackObjectsTest, ThePlatformCarriesTheBallWhileItStandsOnIt) {
    Object* ball = nullptr;
    Object* platform = nullptr;
    Build([&](Scene& s) {
        platform = &s.CreateObject("Platform");
        platform->AddComponent<Plataform>();
        Object& surface = s.CreateObject("Surface", &platform->transform());
        surface.AddComponent<engine::BoxCollider>().size = {4, 1, 4};  // top at y 0.5, x -2 to 2
        surface.AddComponent<PlataformCollider>();
        ball = &Ball(s, {-1, 1.0f, 0}, {6, 0, 0});  // resting on the top, rolling off its end
    });
    RunRig::Step(2);
    // The new parent is the platform itself, not the child surface that holds the collider.
    EXPECT_EQ(ball->transform().parent(), &platform->transform());
    // At 6 units a second the ball covers the 3 units from x -1 to the edge at x 2 in about 30
    // frames, so 60 more take it well past the end.
    RunRig::Step(60);
    EXPECT_EQ(ball->transform().parent(), nullptr);
}

TEST_F(TrackObjectsTest, AMovingPlatformTakesItsSlideAndCarriesTheBallAlong) {
    Object* ball = nullptr;
    Object* platform = nullptr;
    Build([&](Scene& s) {
        platform = &s.CreateObject("Platform");
        auto& slide = platform->AddComponent<MoveHorizontaly>();
        slide.distancia = 3;
        slide.tempoMovimentacao = 1;
        platform->AddComponent<Plataform>();
        Object& surface = s.CreateObject("Surface", &platform->transform());
        surface.AddComponent<engine::BoxCollider>().size = {40, 1, 4};
        surface.AddComponent<PlataformCollider>();
        ball = &Ball(s, {0, 1.0f, 0});  // resting on the top, not rolling
    });
    RunRig::Step(2);
    // The test never sets hm: the platform has to find the slide on its own object.
    EXPECT_EQ(platform->GetComponent<Plataform>()->hm.get(), platform->GetComponent<MoveHorizontaly>());
    const float start = ball->transform().position().x;
    RunRig::Step(30);  // half a leg: 1.5 units along
    EXPECT_EQ(ball->transform().parent(), &platform->transform());
    // The platform began at x 0, so its position is also its displacement. It had already slid
    // about 0.1 in the two frames before `start` was read, which the tolerance of 0.2 covers.
    EXPECT_NEAR(ball->transform().position().x - start, platform->transform().position().x, 0.2f);
    // Without this the comparison above would also hold if neither of them had moved.
    EXPECT_GT(ball->transform().position().x - start, 1.0f);
}

TEST_F(TrackObjectsTest, PassedObstaclesLeaveOnceWellBehindTheBall) {
    engine::Ref<Object> near, far;
    Build([&](Scene& s) {
        Ball(s, {0, 0, 0});
        // The two distances lie on either side of the removal limit: 10 units behind the ball
        // stays, 30 units behind goes.
        for (auto [x, ref] : {std::pair{-10.0f, &near}, std::pair{-30.0f, &far}}) {
            Object& o = s.CreateObject("Spike");
            o.transform().SetPosition({x, 0, 0});
            o.AddComponent<RemoveWhenPassed>();
            *ref = &o;
        }
    });
    RunRig::Step(2);
    EXPECT_TRUE(near);
    EXPECT_FALSE(far);
}

}  // namespace
