// The ball: the eased layer change and what may interrupt it, the edge layers, the
// speed factor, the speed reset, and obstacle contacts.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "PlayerFixture.h"
#include "engine/render/Animator.h"
#include "game/chart/SongInfo.h"
#include "game/scenes/GameScene.h"

using namespace engine;

namespace {
constexpr float kDt = 1.0f / 16;  // exact in binary: 4 frames make a 0.25 s change
}

TEST_F(PlayerFixture, LayerChangeEasesAcrossAndEndsExactlyWhileTheBallRunsOn) {
    int hooks = 0;
    Start([&](Scene& s) { AddBall(s, 1).OnChangeLayer.AddListener([&] { ++hooks; }); });
    Step(1, kDt);
    EXPECT_FLOAT_EQ(BallPos().y, GameVariables::playerY);
    EXPECT_FLOAT_EQ(BallPos().z, GameVariables::firstLayer);

    ball->touchLayerUp = true;
    Step(1, kDt);  // the change begins: layer 2 at once, the slide from z 2.5 to 0
    EXPECT_EQ(ball->layer, 2);
    EXPECT_TRUE(ball->isChangingLayer);
    EXPECT_FALSE(ball->touchLayerUp);
    EXPECT_EQ(hooks, 1);

    // Each frame's physics step takes the ball to the previous frame's eased z, while x
    // keeps its full 6 units per second.
    for (int k = 1; k <= 4; ++k) {
        float x0 = BallPos().x;
        Step(1, kDt);
        float t = (k - 1) * 0.25f;
        float want = 2.5f + (0.0f - 2.5f) * (t * t * t * (t * (t * 6 - 15) + 10));
        EXPECT_NEAR(BallPos().z, want, 1e-5) << "frame " << k;
        EXPECT_NEAR(BallPos().x - x0, 6 * kDt, 1e-5) << "frame " << k;
        EXPECT_EQ(ball->isChangingLayer, k < 4) << "frame " << k;
    }
    Step(1, kDt);
    EXPECT_EQ(BallPos().z, GameVariables::secondLayer);  // exactly on the layer
    EXPECT_EQ(hooks, 1);
}

TEST_F(PlayerFixture, RequestsPastTheEdgeLayersAreRefusedSilently) {
    struct Case {
        int layer;
        bool up;
    };
    for (Case c : {Case{3, true}, Case{1, false}}) {
        Reset();
        int hooks = 0;
        Start([&](Scene& s) { AddBall(s, c.layer).OnChangeLayer.AddListener([&] { ++hooks; }); });
        Step(1, kDt);
        const float z = BallPos().z;
        (c.up ? ball->touchLayerUp : ball->touchLayerDown) = true;
        Step(3, kDt);
        EXPECT_EQ(ball->layer, c.layer);
        EXPECT_FALSE(ball->isChangingLayer);
        EXPECT_FALSE(ball->touchLayerUp);
        EXPECT_FALSE(ball->touchLayerDown);
        EXPECT_EQ(hooks, 0) << "a refused request invokes no hook and plays no whoosh";
        EXPECT_EQ(BallPos().z, z);
    }
}

TEST_F(PlayerFixture, PressesAndTouchesDuringAChangeWaitAsOneRequestTheLatestDirectionWins) {
    // Each case starts a change 1 -> 2 with a touch, then presses mid-change; the
    // request left when the change ends is carried out on the next frame.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> presses;  // frame after the change began, key or button
        int layerAfter;
    };
    const Case cases[] = {
        {"a second press the same way moves a second lane", {{1, "right"}}, 3},
        {"a named button counts as the key does", {{2, "LayerUp"}}, 3},
        {"a press the other way replaces the waiting one", {{1, "right"}, {2, "left"}}, 1},
        {"the latest press decides", {{1, "left"}, {3, "LayerUp"}}, 3},
    };
    for (const Case& c : cases) {
        Reset();
        Start([&](Scene& s) { AddBall(s, 1); });
        Step(1, kDt);
        ball->touchLayerUp = true;
        Step(1, kDt);  // change 1 -> 2 begins; it ends on the fourth frame from here
        const int64_t began = engine::Time::frameCount;
        for (auto [after, name] : c.presses) {
            const std::string n = name;
            if (n == "right")
                Input::Script().KeyPress(began + after, Key::Right);
            else if (n == "left")
                Input::Script().KeyPress(began + after, Key::Left);
            else
                Input::Script().ButtonPress(began + after, n);
        }
        Step(4, kDt);
        EXPECT_FALSE(ball->isChangingLayer) << c.what;
        EXPECT_EQ(ball->layer, 2) << c.what;
        Step(6, kDt);
        EXPECT_EQ(ball->layer, c.layerAfter) << c.what;
        EXPECT_FALSE(ball->isChangingLayer) << c.what;
        EXPECT_FALSE(ball->touchLayerUp || ball->touchLayerDown) << c.what << ": nothing waits twice";
    }
}

TEST_F(PlayerFixture, TwoQuickPressesMoveTwoLanesAtTheScenesChangeTime) {
    // At 60 frames a second: the second press mid-change, as the change ends, and after it.
    for (int gapFrames : {1, 3, 6, 9}) {
        Reset();
        Start([&](Scene& s) { AddBall(s, 1).changeLayerTime = GameSceneData::kLayerChangeTime; });
        Step();
        const int64_t first = NextFrame();
        Input::Script().KeyPress(first, Key::Right);
        Input::Script().KeyPress(first + gapFrames, Key::Right);
        Step(gapFrames + 20);
        EXPECT_EQ(ball->layer, 3) << "second press " << gapFrames << " frames after the first";
        EXPECT_EQ(BallPos().z, GameVariables::thirdLayer) << gapFrames;
    }
}

TEST_F(PlayerFixture, TouchRequestsWaitForTheChangeAndWhileChangesAreBarred) {
    Start([&](Scene& s) { AddBall(s, 2); });
    Step(1, kDt);

    // A touch request made mid-change is carried out on the first frame after it ends.
    ball->touchLayerDown = true;  // not free: 2 -> 1 waits
    ball->SetCanChanceLayers(false);
    Step(5, kDt);
    EXPECT_EQ(ball->layer, 2);
    EXPECT_TRUE(ball->touchLayerDown);
    ball->SetCanChanceLayers(true);
    Step(1, kDt);
    EXPECT_EQ(ball->layer, 1);
    ball->touchLayerUp = true;  // made while 2 -> 1 runs
    Step(3, kDt);
    EXPECT_TRUE(ball->isChangingLayer);
    EXPECT_EQ(ball->layer, 1);
    Step(1, kDt);  // the 2 -> 1 change ends here
    EXPECT_FALSE(ball->isChangingLayer);
    Step(1, kDt);
    EXPECT_EQ(ball->layer, 2);
    EXPECT_TRUE(ball->isChangingLayer);

    // Arrow keys and the named buttons work when the ball is free: right and LayerUp go
    // up, left and LayerDown go down.
    Step(5, kDt);
    Input::Script().KeyPress(NextFrame(), Key::Left);
    Step(1, kDt);
    EXPECT_EQ(ball->layer, 1);
    Step(5, kDt);
    Input::Script().ButtonPress(NextFrame(), "LayerUp");
    Step(1, kDt);
    EXPECT_EQ(ball->layer, 2);
}

TEST_F(PlayerFixture, APausedChangeHoldsItsPlaceUntilPlayResumes) {
    Start([&](Scene& s) { AddBall(s, 2); });
    Step(1, kDt);
    ball->touchLayerUp = true;
    Step(3, kDt);  // two eased steps taken
    const float z = BallPos().z;
    EXPECT_LT(z, 0);
    EXPECT_GT(z, GameVariables::thirdLayer);
    Time::timeScale = 0;
    Step(20, kDt);
    EXPECT_EQ(BallPos().z, z);
    EXPECT_TRUE(ball->isChangingLayer);
    Time::timeScale = 1;
    Step(3, kDt);
    EXPECT_EQ(BallPos().z, GameVariables::thirdLayer);
    EXPECT_FALSE(ball->isChangingLayer);
}

TEST_F(PlayerFixture, SpeedFactorCountsFromNineTenthsOn) {
    struct Case {
        float acel;
        float speed;
    };
    for (Case c : {Case{0, 6}, Case{0.5f, 6}, Case{0.9f, 5.4f}, Case{2, 12}}) {
        Reset();
        Start([&](Scene& s) { AddBall(s).acel = c.acel; });
        Step(1);
        ball->corpo->velocity = {1, 2, 3};  // y and z are reset every frame
        Step(1);
        EXPECT_FLOAT_EQ(ball->corpo->velocity.x, c.speed) << "acel " << c.acel;
        EXPECT_EQ(ball->corpo->velocity.y, 0);
        EXPECT_EQ(ball->corpo->velocity.z, 0);
    }
}

TEST_F(PlayerFixture, SpeedResetKeepsTheSpeedForItsTimeThenStops) {
    Start([&](Scene& s) { AddBall(s); });
    Step(1, 0.25f);
    ball->ZerarSpeed(2);
    Step(8, 0.25f);  // 2 s of frame time
    EXPECT_EQ(ball->horizontalSpeed, 6);
    Step(1, 0.25f);
    EXPECT_EQ(ball->horizontalSpeed, 0);
    // The velocity written this frame still carries the ball through the next step.
    const float x = BallPos().x;
    Step(3, 0.25f);
    EXPECT_NEAR(BallPos().x, x + 6 * 0.25f, 1e-4);

    ball->SetSpeedX(4);
    EXPECT_EQ(ball->horizontalSpeed, 4);
    EXPECT_EQ(ball->corpo->velocity.x, 4);
}

namespace {

struct ObstacleRun {
    GameController* gc = nullptr;
    Animator* cam = nullptr;
    Ref<Object> spike, crate;
};

// The run controller, a camera with its "col" clip, a spike at x 3 and a plain crate
// at x 8 in the ball's way.
ObstacleRun BuildObstacleRun(Scene& s, CharacetMoviment& b) {
    ObstacleRun r;
    r.gc = &s.CreateObject("Game Controller").AddComponent<GameController>();
    Object& camObj = s.CreateObject("Main Camera");
    r.cam = &camObj.AddComponent<Animator>();
    r.cam->AddClip("col", clips::CameraCol());
    b.controller = r.gc;
    b.camAnimator = r.cam;
    Object& sp = s.CreateObject("spike");
    sp.tag = "Obstacule";
    sp.transform().SetPosition({3, GameVariables::playerY, 0});
    sp.AddComponent<BoxCollider>();
    r.spike = &sp;
    Object& w = s.CreateObject("crate");
    w.transform().SetPosition({8, GameVariables::playerY, 0});
    w.AddComponent<BoxCollider>();
    r.crate = &w;
    return r;
}

std::shared_ptr<SongInfo> HundredNoteSong() {
    auto song = std::make_shared<SongInfo>();
    song->songName = "test";
    song->totalNotesEasy = 100;
    return song;
}

}  // namespace

class ObstacleTest : public PlayerFixture {
protected:
    ObstacleRun StartRun() {
        ObstacleRun r;
        GameVariables::songToLoad = HundredNoteSong();
        Start([&](Scene& s) { r = BuildObstacleRun(s, AddBall(s, 2)); });
        GameVariables::songToLoad = nullptr;
        Step(2);
        return r;
    }
};

TEST_F(ObstacleTest, HittingAnObstacleCostsALifeAndTheStreakAndRemovesIt) {
    ObstacleRun r = StartRun();
    r.gc->streak = 7;
    for (int i = 0; i < 60 && r.spike; ++i) Step();
    EXPECT_FALSE(r.spike) << "the obstacle is removed";
    EXPECT_EQ(r.gc->curretnLifes, 2);
    EXPECT_EQ(r.gc->streak, 0);
    EXPECT_EQ(r.cam->currentClip(), "col");
    Step(60);  // on into the crate
    EXPECT_TRUE(r.crate) << "other contacts are ignored";
    EXPECT_EQ(r.gc->curretnLifes, 2);
    EXPECT_GT(BallPos().x, 3.0f);
}

TEST_F(ObstacleTest, LosingTheLastLifeCanStopTheBallThroughTheSpeedReset) {
    ObstacleRun r = StartRun();
    r.gc->curretnLifes = 1;
    r.gc->onDead.AddListener([b = ball] { b->ZerarSpeed(0.5f); });  // as the scene data binds it
    for (int i = 0; i < 60 && r.spike; ++i) Step();
    ASSERT_FALSE(r.spike);
    EXPECT_EQ(r.gc->curretnLifes, 0);
    EXPECT_GT(ball->horizontalSpeed, 0) << "the speed holds for the reset's time";
    Step(32);
    EXPECT_EQ(ball->horizontalSpeed, 0);
    Step(1);
    const float x = BallPos().x;
    Step(30);
    EXPECT_EQ(BallPos().x, x) << "the ball stands still";
}
