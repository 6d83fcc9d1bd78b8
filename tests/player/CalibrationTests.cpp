// Note-sync calibration: the slider's amount moving the map object (and with it what the
// spawner places), stored and applied again at the next start; stored values that are
// no amount; and the tap test's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/core/Core.h"
#include "engine/ui/Ui.h"
#include "game/player/MapCorrection.h"
#include "game/player/TapCalibration.h"
#include "game/values/GameVariables.h"

using namespace engine;

namespace {

// Holds raw pointers into the scene that Load built last. The scene owns the objects, so every
// pointer is filled anew by each Load and a copy kept from before it must not be used. The two
// MapCorrection components differ by role: side is flagged as the slider's and reaches map through
// outro.
class MapCorrectionTest : public ::testing::Test {
protected:
    MapCorrection* map = nullptr;
    MapCorrection* side = nullptr;
    Slider* slider = nullptr;
    Text* value = nullptr;

    void SetUp() override {
        App::ResetForTests();
        Prefs::OpenInMemory();
        Prefs::DeleteAll();
        // The language is a static shared by all tests, so it is set here and put back in
        // TearDown; the expected texts with a decimal point depend on it.
        GameVariables::lang = GameVariables::Language::ENGLISH;
    }
    void TearDown() override {
        GameVariables::lang = GameVariables::Language::ENGLISH;
        App::ResetForTests();
    }
    // The slider made first, as the scenes make their interface before the map.
    void Load(float sliderDefault = 0) {
        // The counter outlives a single call, so a second Load in one test registers its own scene
        // name and builder instead of reusing the first.
        static int n = 0;
        const std::string name = "sync" + std::to_string(++n);
        SceneManager::Register(name, [this, sliderDefault](Scene& s) {
            Object& row = s.CreateObject("Slider notes sync");
            row.AddComponent<UiRect>();
            slider = &row.AddComponent<Slider>();
            slider->SetMinValue(-3);
            slider->SetMaxValue(3);
            slider->SetValueWithoutNotify(sliderDefault);
            value = &s.CreateObject("Text slider corretion value").AddComponent<Text>();
            side = &row.AddComponent<MapCorrection>();
            side->isTheSlider = true;
            side->slider = slider;
            side->amountTxt = value;
            Object& mapObj = s.CreateObject("Map  Basics");
            // Starting away from 0 lets a test tell a shift from a plain assignment: an amount of
            // 0.5 must give 10.5, not 0.5.
            mapObj.transform().SetPosition({10, 0, 0});
            map = &mapObj.AddComponent<MapCorrection>();
            side->outro = map;
            // Added after SetValueWithoutNotify, so setting the default does not reach UpdateText;
            // later SetValue calls do.
            slider->onValueChanged.AddListener([this](float) { side->UpdateText(); });
        });
        SceneManager::LoadScene(name);
        SceneManager::ProcessEndOfFrame();
        App::Frame(1.0f / 60);
    }
    float MapX() const { return map->transform().position().x; }
};

TEST_F(MapCorrectionTest, TheShiftIsAbsoluteStoredAndAppliedAgainAtTheNextStart) {
    Load();
    EXPECT_EQ(MapX(), 10.0f) << "nothing stored and a default of 0: no shift";
    // The fallback of 99 would show up here if the key were missing, so reading 0 proves that it
    // was written.
    EXPECT_EQ(Prefs::GetFloat("correctionX", 99), 0.0f) << "the default is stored";
    struct Case {
        float amount;
        const char* text;
    };
    // Amounts run on without a reset: after 0.5, an amount of -1 must give 9, not 9.5. 0.25 lies
    // exactly between two one-decimal texts, and "0.2" is the one expected.
    for (Case c : {Case{0.5f, "0.5"}, Case{-1.0f, "-1.0"}, Case{0.25f, "0.2"}}) {
        slider->SetValue(c.amount);
        EXPECT_FLOAT_EQ(MapX(), 10 + c.amount) << c.amount;
        EXPECT_FLOAT_EQ(Prefs::GetFloat("correctionX"), c.amount);
        EXPECT_EQ(value->text, c.text);
    }
    slider->SetValue(-1.5f);
    // Preferences are kept between the two loads while the slider's default is 0 again, so 10 -
    // 1.5 = 8.5 can only come from the stored amount.
    Load();  // a restart: the stored amount comes back before anything is placed
    EXPECT_FLOAT_EQ(MapX(), 8.5f);
    EXPECT_FLOAT_EQ(slider->value(), -1.5f);
    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    side->UpdateText();
    EXPECT_EQ(value->text, "-1,5");
}

TEST_F(MapCorrectionTest, AStoredValueThatIsNoAmountIsIgnoredWithAWarningNamingTheKey) {
    struct Case {
        const char* what;
        std::function<void()> store;
    };
    for (const Case& c : {Case{"text", [] { Prefs::SetString("correctionX", "far"); }},
                          Case{"out of range", [] { Prefs::SetFloat("correctionX", 40); }}}) {
        // Clears what the previous case left under the key, so each load meets only its own bad
        // value.
        Prefs::DeleteAll();
        c.store();
        LogCapture log;
        // A default other than 0 separates falling back to the slider's value (10.5) from applying
        // no shift (10).
        Load(0.5f);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "correctionX")) << c.what;
        EXPECT_FLOAT_EQ(MapX(), 10.5f) << c.what << ": the slider's own value stands";
    }
}

TEST(TapCalibrationTest, TheMedianOfTheBeatTapsLeavingOutTheFirstTwoAndTheWildOnes) {
    const std::vector<double> beats = TapCalibration::Beats();
    ASSERT_EQ(beats.size(), 16u);
    EXPECT_DOUBLE_EQ(beats[1] - beats[0], 0.6);  // 100 beats a minute

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    std::vector<double> taps = {beats[0] - 0.3, beats[1] + 0.14};  // the first two: finding the beat
    // Beats 2 to 15 give 14 taps, each 28 to 52 ms late; these are the ones counted in used.
    for (size_t i = 2; i < beats.size(); ++i) taps.push_back(beats[i] + 0.040 + jitter(rng));
    taps.push_back(beats[6] + 0.29);  // two wild taps, near no beat
    taps.push_back(beats[9] - 0.25);
    TapCalibration::Result r = TapCalibration::Evaluate(taps, beats);
    EXPECT_EQ(r.used, 14);
    EXPECT_NEAR(r.offsetMs, 40, 2);
    EXPECT_LT(r.spreadMs, 12);
    EXPECT_TRUE(r.ok());

    // Seven usable taps are too few to say anything.
    std::vector<double> few(taps.begin(), taps.begin() + 9);
    // Nine taps less the first two leave seven.
    EXPECT_FALSE(TapCalibration::Evaluate(few, beats).ok());
    EXPECT_FALSE(TapCalibration::Evaluate({}, beats).ok());
}

}  // namespace
