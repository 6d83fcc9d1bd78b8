// Points and multipliers: the worked example's steps, the threshold edges, the
// difficulty and endless parts, the carried points, the lost-streak drop-back, the
// speed-up label and the empty-song guard.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/core/GameController.h"
#include "game/scoring/PointsController.h"
#include "game/values/GameVariables.h"

using namespace engine;

namespace {

// Drives the points controller directly with streak values, without a run or notes, and reads the
// effect from its labels and the corridor material. SetUp picks HARD, so the base multiplier is 3
// unless a test changes the difficulty before calling Start.
class PointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        ResetStatics();
        Prefs::OpenInMemory();
        GameVariables::dIFFICULT = GameController::GAME_DIFFICULT::HARD;
    }
    void TearDown() override {
        App::ResetForTests();
        ResetStatics();
    }
    // A scene with the controller and its labels, run to its first frame.
    PointsController& Start() {
        // pc is assigned inside this builder, so the reference Start returns is valid only after
        // the load has been processed. Calling Start is therefore the first step before a test
        // touches pc.
        SceneManager::Register("points", [this](Scene& s) {
            Object& o = s.CreateObject("Points");
            pc = &o.AddComponent<PointsController>();
            pc->pointsTxt = &s.CreateObject("pointsTxt").AddComponent<Text>();
            pc->multiplierTxt = &s.CreateObject("multiplierTxt").AddComponent<Text>();
            // The label grows from this size to maxSize as the streak ratio rises, so 40 and 80
            // make the expected sizes easy to work out.
            pc->multiplierTxt->fontSize = 40;
            pc->maxSize = 80;
            pc->multiplierTxtBG = &s.CreateObject("multiplierTxtBG").AddComponent<Image>();
            pc->speedUpText = &s.CreateObject("speedUpText").AddComponent<Text>();
            pc->gameOverPointsText = &s.CreateObject("gameOverPointsText").AddComponent<Text>();
            pc->corridorLineMaterial = corridor;
        });
        SceneManager::LoadScene("points");
        SceneManager::ProcessEndOfFrame();
        App::Frame(1.0f / 60);
        return *pc;
    }
    PointsController* pc = nullptr;
    // Held by the fixture as well as the controller, so a test can read the colour the controller
    // writes.
    std::shared_ptr<Material> corridor = std::make_shared<Material>("corridor");
};

}  // namespace

TEST_F(PointsTest, WorkedExampleOnHardWithAHundredNotes) {
    PointsController& p = Start();
    p.Set(100);
    EXPECT_FALSE(p.multiplierTxtBG->enabled());  // hidden until the first note
    EXPECT_EQ(p.multiplierTxt->text, "x3");
    // Black is the start colour, at a ratio of 0.
    EXPECT_EQ(corridor->color(), Color::Black());

    // Points each streak value scores; a ratio of exactly 0.2 (streak 5) still has no
    // streak part, just above it (streak 6) the part is 2.
    struct Step {
        int streak;
        int gain;
        const char* label;
    };
    // With 100 notes each streak step adds 0.04 to the ratio, and a note scores 10 times the sum
    // of base and streak part. Streak 6 gives 0.24, part 2, 3 + 2 = 5, so 50 points. Streak 28
    // gives 1.12, part 6, 3 + 6 = 9, so 90 points.
    const Step steps[] = {{1, 30, "x3"},  {5, 30, "x3"},  {6, 50, "x5"},  {10, 50, "x5"}, {11, 60, "x6"},
                          {16, 70, "x7"}, {21, 80, "x8"}, {27, 80, "x8"}, {28, 90, "x9"}};
    int before = 0;
    // Every streak is played in order, though only those in the table are checked. The total is
    // remembered after each note, so the difference is the gain of one note alone.
    for (int streak = 1; streak <= 28; ++streak) {
        p.EarnPoints(streak);
        for (const Step& s : steps)
            if (s.streak == streak) {
                EXPECT_EQ(p.points - before, s.gain) << "streak " << streak;
                EXPECT_EQ(p.multiplierTxt->text, s.label) << "streak " << streak;
            }
        before = p.points;
    }
    EXPECT_EQ(p.pointsTxt->text, std::to_string(p.points));
    EXPECT_TRUE(p.multiplierTxtBG->enabled());
    // Ratio 1.12: the label is at its largest and the corridor at the finish colour.
    EXPECT_EQ(p.multiplierTxt->fontSize, 80);
    EXPECT_EQ(corridor->color(), Color::White());
}

// Each limit belongs to the part below it, and nextafter supplies the very next float above, so
// changing a > to >= in the thresholds fails here. The parts go from 0 straight to 2. An infinite
// ratio must still land in the top part.
TEST(PointsThresholds, StrictEdgesOfTheStreakPart) {
    struct Case {
        float ratio;
        int part;
    };
    const Case cases[] = {{0.0f, 0},
                          {0.2f, 0},
                          {std::nextafter(0.2f, 1.0f), 2},
                          {0.4f, 2},
                          {0.41f, 3},
                          {0.6f, 3},
                          {0.61f, 4},
                          {0.8f, 4},
                          {0.81f, 5},
                          {1.1f, 5},
                          {std::nextafter(1.1f, 2.0f), 6},
                          {INFINITY, 6}};
    for (const Case& c : cases) EXPECT_EQ(PointsController::StreakMultiplierFor(c.ratio), c.part) << c.ratio;
}

TEST_F(PointsTest, FirstNoteOnEasyAndTheLostStreakDropBack) {
    GameVariables::dIFFICULT = GameController::GAME_DIFFICULT::EASY;
    PointsController& p = Start();
    p.Set(100);
    p.EarnPoints(1);  // ratio 0.04
    EXPECT_FLOAT_EQ(p.percentage, 0.04f);
    EXPECT_EQ(p.points, 10);
    EXPECT_EQ(p.multiplierTxt->text, "x1");
    EXPECT_TRUE(p.multiplierTxtBG->enabled());

    // Streak 30 is a ratio of 1.2, past the last threshold, so the part is 6.
    for (int s = 2; s <= 30; ++s) p.EarnPoints(s);
    EXPECT_EQ(p.multiplierTxt->text, "x7");  // 1 + 6
    // The streak was lost: the label keeps its look until the next note, which
    // starts again from a streak of 1.
    p.EarnPoints(1);
    EXPECT_EQ(p.multiplierTxt->text, "x1");
    // 40 + 40 * 0.04 = 41.6, cut to 41 by the cast and not rounded.
    EXPECT_EQ(p.multiplierTxt->fontSize, static_cast<int>(40 + 40 * 0.04f));
    // Between black and white the red channel equals the ratio itself.
    EXPECT_NEAR(corridor->color().r, 0.04f, 1e-6);
}

TEST_F(PointsTest, EndlessRepeatAddsItsSpeedPartAndStartsFromTheCarriedPoints) {
    // These statics are set before Start so that the controller finds them when it begins.
    GameVariables::songRepeat = 3;
    PointsController::acumulatedPoints = 1234;
    GameVariables::dIFFICULT = GameController::GAME_DIFFICULT::MEDIUM;
    PointsController& p = Start();
    p.Set(100);
    EXPECT_EQ(p.points, 1234);
    EXPECT_EQ(p.pointsTxt->text, "1234");
    EXPECT_EQ(p.speedtMultiplier, 3);
    p.EarnPoints(1);
    // Medium base 2, no streak part at ratio 0.04, and 3 for the repeat: 5 in all, so the note
    // scores 50. A product would give 0 here.
    EXPECT_EQ(p.totalMultiplier, 2 + 0 + 3);  // a sum, not a product
    EXPECT_EQ(p.points, 1234 + 50);
    p.SetGameOver();
    EXPECT_EQ(p.gameOverPointsText->text, "1284");
}

TEST_F(PointsTest, SpeedUpLabelOffersTheNextSpeed) {
    Start();
    EXPECT_EQ(pc->speedUpText->text, "Speed up! (1.1x)");
    struct Case {
        float repeat;
        GameVariables::Language lang;
        const char* label;
    };
    // The label names the speed of the next repeat, 1 + (repeat + 1) / 10. Repeat 2 gives 1.3 and
    // repeat 9 gives 2, printed without a trailing ".0". Portuguese uses a decimal comma.
    const Case cases[] = {{0, GameVariables::Language::ENGLISH, "Speed up! (1.1x)"},
                          {1, GameVariables::Language::ENGLISH, "Speed up! (1.2x)"},
                          {2, GameVariables::Language::ENGLISH, "Speed up! (1.3x)"},
                          {9, GameVariables::Language::ENGLISH, "Speed up! (2x)"},
                          {14, GameVariables::Language::ENGLISH, "Speed up! (2.5x)"},
                          {0, GameVariables::Language::PORTUGUESE, "Acelere! (1,1x)"}};
    for (const Case& c : cases)
        EXPECT_EQ(PointsController::SpeedUpLabel(c.repeat, static_cast<int>(c.lang)), c.label) << c.repeat;
    EXPECT_EQ(PointsController::SpeedUpLabel(0, 7), "");  // unknown language: label left as it is
}

TEST_F(PointsTest, SongWithoutNotesGetsTheTopOfEveryScale) {
    PointsController& p = Start();
    // With zero notes there is no finite ratio to scale by. The streak part, font size and colour
    // must all stop at their upper limits and not run past them.
    p.Set(0);
    p.EarnPoints(1);
    EXPECT_EQ(p.streaktMultiplier, 6);
    EXPECT_EQ(p.multiplierTxt->fontSize, 80);
    EXPECT_EQ(corridor->color(), Color::White());
}

TEST_F(PointsTest, TotalPointsRoundTripThroughThePreferenceStore) {
    PointsController& p = Start();
    p.LoadTotalPoints();
    EXPECT_EQ(p.totalPoints, 0);  // nothing stored yet
    p.totalPoints = 987;
    p.SaveTotalPoints();
    // Cleared so that the 987 read back can come from the store alone and not from the field.
    p.totalPoints = 0;
    p.LoadTotalPoints();
    EXPECT_EQ(p.totalPoints, 987);
}
