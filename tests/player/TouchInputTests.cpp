// Touch input: the stored control mode, the half-screen tap rule in both modes, and
// the one-finger region rule, held fingers and the paused state.
#include "PlayerFixture.h"
#include "engine/ui/Dropdown.h"
#include "game/player/TouchInput.h"

using namespace engine;

namespace {

class TouchTest : public PlayerFixture {
protected:
    // TouchInput's object comes before the ball, so a request is taken the same frame.
    void Build(TOUCH_MODE mode, int layer, bool withController = true) {
        if (mode == TOUCH_MODE::ONE_FINGER) Prefs::SetInt(TouchInput::kPrefsKey, 0);
        controller = nullptr;
        Start([=, this](Scene& s) {
            Object& dd = s.CreateObject("control mode");
            dropdown = &dd.AddComponent<Dropdown>();
            dropdown->AddOptions({"One finger", "Two fingers"});
            Object& in = s.CreateObject("Touch input");
            touch = &in.AddComponent<TouchInput>();
            touch->dropdown = dropdown;
            dropdown->onValueChanged.AddListener([t = touch](int) { t->ChangeControlMode(); });
            if (withController) {
                controller = &s.CreateObject("Game Controller").AddComponent<GameController>();
                touch->controller = controller;
            }
            touch->player = &AddBall(s, layer);
        });
        Step(1, kDt);
    }
    // Lets a running change finish.
    void Settle() { Step(6, kDt); }
    static constexpr float kDt = 1.0f / 16;
    static constexpr float kY = 100;

    TouchInput* touch = nullptr;
    Dropdown* dropdown = nullptr;
    GameController* controller = nullptr;
};

}  // namespace

TEST_F(TouchTest, StoredModeIsReadWithTwoFingersAsTheFallback) {
    struct Case {
        bool stored;
        int value;
        TOUCH_MODE mode;
    };
    const Case cases[] = {{false, 0, TOUCH_MODE::TWO_FINGERS},
                          {true, 0, TOUCH_MODE::ONE_FINGER},
                          {true, 1, TOUCH_MODE::TWO_FINGERS},
                          {true, 7, TOUCH_MODE::TWO_FINGERS}};
    for (const Case& c : cases) {
        Reset();
        if (c.stored) Prefs::SetInt(TouchInput::kPrefsKey, c.value);
        Build(TOUCH_MODE::TWO_FINGERS, 2);
        EXPECT_EQ(touch->mode, c.mode) << "stored " << c.stored << " " << c.value;
        EXPECT_EQ(dropdown->value(), static_cast<int>(c.mode));
    }
}

TEST_F(TouchTest, ChoosingAModeStoresItAtOnceForTheNextScene) {
    Build(TOUCH_MODE::TWO_FINGERS, 2);
    dropdown->SetValue(0);
    EXPECT_EQ(touch->mode, TOUCH_MODE::ONE_FINGER);
    EXPECT_EQ(Prefs::GetInt(TouchInput::kPrefsKey, -1), 0);

    SceneManager::LoadScene("player-test");  // the scene starts again
    Step(2, kDt);
    auto* again = SceneManager::ActiveScene()->FindObjectOfType<TouchInput>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mode, TOUCH_MODE::ONE_FINGER);

    again->SaveMode(TOUCH_MODE::TWO_FINGERS);
    EXPECT_EQ(Prefs::GetInt(TouchInput::kPrefsKey, -1), 1);
}

TEST_F(TouchTest, TapOnEitherHalfAsksOneLayerInEitherMode) {
    struct Case {
        TOUCH_MODE mode;
        float x;
        int layerAfter;
    };
    const float half = kScreenW / 2;
    const Case cases[] = {{TOUCH_MODE::TWO_FINGERS, half, 3},     {TOUCH_MODE::TWO_FINGERS, half - 1, 1},
                          {TOUCH_MODE::ONE_FINGER, half, 3},      {TOUCH_MODE::ONE_FINGER, half - 1, 1},
                          {TOUCH_MODE::TWO_FINGERS, kScreenW, 3}, {TOUCH_MODE::TWO_FINGERS, 0, 1}};
    for (const Case& c : cases) {
        Reset();
        Build(c.mode, 2);
        Input::Script().Tap(NextFrame(), c.x, kY);
        Step(1, kDt);
        EXPECT_EQ(ball->layer, c.layerAfter) << "mode " << static_cast<int>(c.mode) << " x " << c.x;
    }
}

TEST_F(TouchTest, OnlyTheFirstNewTouchOfAFrameCounts) {
    Build(TOUCH_MODE::TWO_FINGERS, 2);
    Input::Script().Touch(NextFrame(), 0, TouchPhase::Began, 900, kY);
    Input::Script().Touch(NextFrame(), 1, TouchPhase::Began, 100, kY);
    Step(1, kDt);
    EXPECT_EQ(ball->layer, 3);
    Settle();
    EXPECT_EQ(ball->layer, 3) << "the second finger asked for nothing";

    // A finger that is only held (not new) asks for nothing in TWO_FINGERS mode.
    Step(20, kDt);
    EXPECT_EQ(ball->layer, 3);
}

TEST_F(TouchTest, OneFingerHeldOnASideWalksToTheEdgeAndStaysThere) {
    Build(TOUCH_MODE::ONE_FINGER, 3);
    const float leftBound = 2 * (kScreenW / 5);
    Input::Script().Touch(NextFrame(), 0, TouchPhase::Began, leftBound - 1, kY);
    Step(40, kDt);
    EXPECT_EQ(ball->layer, 1);
    EXPECT_FALSE(ball->isChangingLayer);
    EXPECT_FALSE(ball->touchLayerDown) << "at the edge the finger stops asking";
}

TEST_F(TouchTest, OneFingerInTheMiddleBringsTheBallBackToTheMiddle) {
    Build(TOUCH_MODE::ONE_FINGER, 3);
    // Lands in the middle region on the right half: the new touch decides its own frame
    // (up, refused in layer 3); held there, the region rule takes the ball to layer 2.
    Input::Script().Touch(NextFrame(), 0, TouchPhase::Began, kScreenW / 2 + 50, kY);
    Step(1, kDt);
    EXPECT_EQ(ball->layer, 3);
    Step(20, kDt);
    EXPECT_EQ(ball->layer, 2);
    EXPECT_FALSE(ball->touchLayerUp);
    EXPECT_FALSE(ball->touchLayerDown);

    // A touch exactly on a region bound belongs to no region.
    Input::Script().Touch(NextFrame(), 0, TouchPhase::Ended, kScreenW / 2 + 50, kY);
    Step(2, kDt);
    ball->SetCharLayer(3);
    Input::Script().Touch(NextFrame(), 0, TouchPhase::Began, 3 * (kScreenW / 5), kY);
    Step(20, kDt);
    EXPECT_EQ(ball->layer, 3);
}

TEST_F(TouchTest, RegionRuleWaitsForPlayAndAControllerButTapsDoNot) {
    struct Case {
        bool wired;
        GameController::GAME_STATE state;
        int layerAfter;
    };
    const Case cases[] = {{true, GameController::GAME_STATE::PLAYING, 2},
                          {true, GameController::GAME_STATE::PAUSED, 3},
                          {true, GameController::GAME_STATE::GAME_OVER, 3},
                          {false, GameController::GAME_STATE::PLAYING, 3}};
    for (const Case& c : cases) {
        Reset();
        Build(TOUCH_MODE::ONE_FINGER, 2, c.wired);
        if (controller) controller->state = c.state;
        EXPECT_EQ(touch->usesController, c.wired);
        // A tap in the middle region on the right half: up at once; held, the region
        // rule (when it applies) brings the ball back to the middle.
        Input::Script().Touch(NextFrame(), 0, TouchPhase::Began, kScreenW / 2 + 50, kY);
        Step(1, kDt);
        EXPECT_EQ(ball->layer, 3);
        Step(20, kDt);
        EXPECT_EQ(ball->layer, c.layerAfter) << "wired " << c.wired << " state " << static_cast<int>(c.state);
    }
}

TEST_F(TouchTest, WithoutABallNothingHappens) {
    Build(TOUCH_MODE::ONE_FINGER, 2);
    touch->player = nullptr;
    Input::Script().Touch(NextFrame(), 0, TouchPhase::Began, 10, kY);
    Step(5, kDt);
    EXPECT_EQ(ball->layer, 2);
}
