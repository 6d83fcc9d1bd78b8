// The note-sync calibration in the game: the tap test played through the mixer with
// scripted key taps, and the stored shift moving every note the spawner places.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "RunTestKit.h"
#include "engine/input/Input.h"
#include "game/player/MapCorrection.h"
#include "game/player/TapCalibration.h"
#include "game/track/MyNote.h"

using namespace runtest;

namespace {

class CalibrationRunTest : public ::testing::Test {
protected:
    RunRig rig{"calibration"};
    std::shared_ptr<SongInfo> song;

    void SetUp() override {
        song = rig.AddSong("calibration", MakeChart(30));
        // The tap test's click track, as the shipped effects bank has it (its stem is
        // missing here: the timeline runs all the same, silent).
        std::ofstream(rig.root / "audio" / "clicks.bank")
            << "[event:/sfx/clicktrack]\nlength = 11\ntail = 0.5\ntempo = 0 100 4/4\nstem main = notes\n"
               "note main = 1.2 0.05 76 127 drums\n";
        rig.Start();
    }
};

TEST_F(CalibrationRunTest, ScriptedTapsFortyMillisecondsLateGiveFortyAndUseItSetsTheShift) {
    engine::Slider* slider = nullptr;
    TapCalibration* tap = nullptr;
    engine::SceneManager::Register("taps", [&](engine::Scene& s) {
        engine::Object& o = s.CreateObject("Tap test");
        slider = &o.AddComponent<engine::Slider>();
        slider->SetMinValue(-3);
        slider->SetMaxValue(3);
        tap = &o.AddComponent<TapCalibration>();
        tap->syncSlider = slider;
    });
    engine::SceneManager::LoadScene("taps");
    engine::SceneManager::ProcessEndOfFrame();
    // Frames of 1 ms, so a tap lands within a millisecond of where it was meant.
    constexpr float kStep = 0.001f;
    RunRig::Step(1, kStep);
    tap->StartTest();
    const int64_t start = engine::Time::frameCount;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> jitter(-8, 8);
    auto at = [&](double seconds) { return start + static_cast<int64_t>(seconds * 1000.0 + 0.5); };
    const auto beats = TapCalibration::Beats();
    for (size_t i = 0; i < beats.size(); ++i)
        engine::Input::Script().KeyPress(at(beats[i] + 0.040 + jitter(rng) / 1000.0), engine::Key::Space);
    engine::Input::Script().KeyPress(at(beats[5] + 0.30), engine::Key::A);  // wild taps between beats
    engine::Input::Script().KeyPress(at(beats[11] - 0.28), engine::Key::A);
    for (int i = 0; i < 11000 && tap->running(); ++i) RunRig::Step(1, kStep);
    ASSERT_FALSE(tap->running());
    EXPECT_EQ(tap->taps.size(), 18u);
    EXPECT_EQ(tap->result.used, 14);
    EXPECT_NEAR(tap->result.offsetMs, 40, 2);
    tap->UseResult();
    // 40 ms later at the run's 15 units a second is 0.6 units further along.
    EXPECT_NEAR(slider->value(), 0.04f * 15, 0.03f);
}

TEST_F(CalibrationRunTest, TheStoredShiftMovesWhatTheSpawnerPlaces) {
    auto firstNoteX = [&](float shift) {
        engine::Prefs::DeleteAll();
        if (shift != 0) engine::Prefs::SetFloat("correctionX", shift);
        engine::Random::Seed(7);
        GameController& gc = rig.Load(song);
        engine::Ref<GameController> watch = &gc;
        for (int i = 0; i < 60 * 20 && watch; ++i) {
            RunRig::Step();
            auto notes = engine::SceneManager::ActiveScene()->FindObjectsOfType<MyNote>();
            if (!notes.empty()) return notes.front()->transform().position().x;
        }
        return -1e9f;
    };
    const float plain = firstNoteX(0);
    const float shifted = firstNoteX(0.75f);
    EXPECT_NEAR(shifted - plain, 0.75f, 1e-3f);
    engine::Object* map = engine::SceneManager::ActiveScene()->Find("Map  Basics");
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(map->transform().position().x, 0.75f);
}

}  // namespace
