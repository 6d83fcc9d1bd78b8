// Sky themes: the blend of a theme change, replacing a running change, the theme
// lists, the quit theme, and the theme data the game ships.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Core.h"
#include "game/cosmetics/ChangeSkybox.h"
#include "game/cosmetics/SkyGradient.h"
#include "game/cosmetics/SkyThemes.h"

using namespace engine;

namespace {

// Drives a ChangeSkybox and a SkyGradient through scripted frames and compares the sky's two
// colours with values worked out by hand. The fixture builds a scene holding both components,
// joins them and paints the sky black; a test then starts a change and moves it on with Step,
// whose frame length decides how far the blend gets. Theme and List make their data in memory. The
// SkyThemesData tests do without the fixture and judge the parser by what it logs and returns.
std::shared_ptr<ScriptableSkybox> Theme(const char* name, Color up, Color down, float time = 2) {
    auto t = std::make_shared<ScriptableSkybox>();
    t->name = name;
    t->UpColor = up;
    t->downColor = down;
    t->changeColorLerpTime = time;
    return t;
}

std::shared_ptr<RandomSkybox> List(const char* name, std::vector<std::shared_ptr<ScriptableSkybox>> themes) {
    auto l = std::make_shared<RandomSkybox>();
    l->name = name;
    l->skyboxes = std::move(themes);
    return l;
}

// The tolerance absorbs rounding inside a blend; tests use EXPECT_EQ where a change must land on
// the theme's own colour. A failure is reported at a line in here, so `what` has to name the
// moment in the test.
void ExpectColor(Color got, Color want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-5) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5) << what;
}

class SkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Random::Seed(7);
        // The factory fills sky and changer, so neither may be used until the load below has run
        // it. It captures the fixture and must not run after the test ends.
        SceneManager::Register("sky", [this](Scene& s) {
            Object& skyObj = s.CreateObject("Sky");
            skyObj.AddComponent<RawImage>();
            sky = &skyObj.AddComponent<SkyGradient>();
            sky->img = skyObj.GetComponent<RawImage>();
            changer = &s.CreateObject("Game Controller").AddComponent<ChangeSkybox>();
            changer->sky = sky;
        });
        SceneManager::LoadScene("sky");
        SceneManager::ProcessEndOfFrame();
        Step();
        sky->SetColor(Color::Black(), Color::Black());
    }
    void TearDown() override { App::ResetForTests(); }
    static void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i) App::Frame(dt);
    }
    SkyGradient* sky = nullptr;
    ChangeSkybox* changer = nullptr;
};

}  // namespace

TEST_F(SkyTest, ChangeBlendsFromWhatTheSkyShowsAndEndsExactly) {
    auto red = Theme("red", {1, 0, 0, 1}, {0, 0, 1, 1}, 2);
    changer->EVENT_Change(red);  // frame 1: the start colours unchanged
    ExpectColor(sky->color1, Color::Black(), "frame 1");
    EXPECT_TRUE(changer->isChanging);
    const float blends[] = {0.25f, 0.5f, 0.75f};
    for (float a : blends) {
        Step(1, 0.5f);
        ExpectColor(sky->color1, {a, 0, 0, 1}, "color1 mid-blend");
        ExpectColor(sky->color2, {0, 0, a, 1}, "color2 mid-blend");
        EXPECT_TRUE(changer->isChanging);
    }
    Step(1, 0.5f);
    // Four frames of 0.5 s use up the 2 s, and the comparison is now exact: the last frame has to
    // leave the theme's own values, not a blend that comes close.
    EXPECT_EQ(sky->color1, red->UpColor);
    EXPECT_EQ(sky->color2, red->downColor);
    EXPECT_FALSE(changer->isChanging);

    // The texture shows color1 on the bottom row and color2 on the top row.
    ASSERT_TRUE(sky->texture());
    EXPECT_EQ(sky->texture()->GetPixel(0, 0), Color(1, 0, 0, 1));
    EXPECT_EQ(sky->texture()->GetPixel(0, 1), Color(0, 0, 1, 1));
    EXPECT_EQ(sky->img->texture, sky->texture());
}

TEST_F(SkyTest, ReplacingARunningChangeStartsFromTheHalfBlend) {
    changer->EVENT_Change(Theme("white", Color::White(), Color::White(), 1));
    Step(1, 0.5f);  // halfway: grey
    ExpectColor(sky->color1, {0.5f, 0.5f, 0.5f, 1}, "halfway");

    auto red = Theme("red", {1, 0, 0, 1}, {1, 0, 0, 1}, 1);
    changer->EVENT_Change(red);
    ExpectColor(sky->color1, {0.5f, 0.5f, 0.5f, 1}, "second change starts where the first stopped");
    Step(1, 0.5f);
    // Halfway from grey to red gives 0.5 + 0.5 x 0.5 = 0.75 in red and 0.5 - 0.5 x 0.5 = 0.25 in
    // green and blue. The white change also had 0.5 s left, so if it still ran it would write full
    // white on this frame.
    ExpectColor(sky->color1, {0.75f, 0.25f, 0.25f, 1}, "the first change no longer writes");
    EXPECT_TRUE(changer->isChanging);
    Step(1, 0.5f);
    EXPECT_EQ(sky->color1, red->UpColor);
    EXPECT_FALSE(changer->isChanging);
}

TEST_F(SkyTest, ZeroChangeTimeEndsOnTheSecondFrameEvenWhilePaused) {
    // EVENT_Change plays the first frame of a change itself, so the single Step below is the
    // second and has to finish it, although no game time passes.
    auto green = Theme("green", {0, 1, 0, 1}, {0, 1, 0, 1}, 0);
    changer->EVENT_Change(green);
    Time::timeScale = 0;  // frame time 0: 0 / 0 must not leave the sky on NaN
    Step();
    EXPECT_EQ(sky->color1, green->UpColor);
    EXPECT_FALSE(changer->isChanging);
}

TEST_F(SkyTest, RandomChangesPickFromTheCurrentListOnly) {
    auto light =
        List("light", {Theme("l1", {1, 1, 0, 1}, {1, 1, 0, 1}, 0), Theme("l2", {1, 0, 1, 1}, {1, 0, 1, 1}, 0)});
    auto dark = List(
        "dark", {Theme("d1", {0, 0, 0.1f, 1}, {0, 0, 0.1f, 1}, 0), Theme("d2", {0, 0, 0.2f, 1}, {0, 0, 0.2f, 1}, 0)});
    changer->randomListLight = light;
    changer->randomListDark = dark;
    changer->SetList(ChangeSkybox::LISTS::DARK);
    EXPECT_EQ(changer->currentList(), dark);

    auto shownIn = [this](const RandomSkybox& l) {
        // Change time 0 lets one Step show a pick in full, and the four upper colours differ, so
        // an exact match tells which list it came from. The black from SetUp matches none of them,
        // so a first pick that changed nothing would fail.
        for (auto& t : l.skyboxes)
            if (t->UpColor == sky->color1) return true;
        return false;
    };
    for (int i = 0; i < 20; ++i) {
        changer->EVENT_ChangeRandom();
        Step();
        EXPECT_TRUE(shownIn(*dark)) << "pick " << i;
    }
    changer->EVENT_ChangeRandom2(light);
    Step();
    EXPECT_TRUE(shownIn(*light));
    EXPECT_EQ(changer->currentList(), dark);  // a given list does not become current

    changer->SetList(static_cast<ChangeSkybox::LISTS>(5));  // unknown: nothing changes
    EXPECT_EQ(changer->currentList(), dark);
}

TEST_F(SkyTest, QuittingMidChangeShowsTheBlackTheme) {
    changer->blackBox = Theme("black", Color::Black(), Color::Black(), 0);
    // The sky has to leave black before the quit, or the checks below would prove nothing: 0.5 s
    // into this 2 s change it stands at 0.25 in red, green and blue.
    changer->EVENT_Change(Theme("white", Color::White(), Color::White(), 2));
    Step(1, 0.5f);
    SceneManager::ActiveScene()->BroadcastAppQuit();
    EXPECT_EQ(sky->color1, Color::Black());
    EXPECT_EQ(sky->color2, Color::Black());
    // These frames add 2 s, more than the 1.5 s the white change had left, so if it were still
    // running it would end on full white.
    Step(4, 0.5f);  // the interrupted change must not paint over it
    EXPECT_EQ(sky->color1, Color::Black());
}

TEST(SkyThemesData, ShippedThemesParseCleanlyIntoSharedLists) {
    if (const char* root = std::getenv("VELMORA_ASSETS")) Assets::SetRoot(root);
    Assets::Clear();
    LogCapture log;
    auto themes = SkyThemes::Shared();
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.Lines().empty() ? "" : log.Lines()[0].text);
    auto light = themes->List(SkyThemes::kLightList);
    auto dark = themes->List(SkyThemes::kDarkList);
    ASSERT_TRUE(light && dark);
    EXPECT_FALSE(light->skyboxes.empty());
    EXPECT_FALSE(dark->skyboxes.empty());
    auto black = themes->Theme(SkyThemes::kBlackTheme);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->UpColor, Color::Black());
    // Every scene asking gets the very same objects.
    EXPECT_EQ(SkyThemes::Shared(), themes);
    EXPECT_EQ(SkyThemes::Shared()->List(SkyThemes::kLightList), light);
    Assets::Clear();
}

TEST(SkyThemesData, MistakesAreNamedWithTheirLineAndSkipped) {
    LogCapture log;
    auto themes = SkyThemes::Parse(
        "[theme a]\n"
        "UpColor = #FF0000\n"
        "downColor = red\n"           // line 3: not a colour, default kept
        "changeColorLerpTime = -1\n"  // line 4: negative time refused
        "[list l]\n"
        "a\n"
        "missing\n"  // line 7: unknown theme skipped
        "[list empty]\n"
        "nope\n",
        "t.txt");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "t.txt:3"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "t.txt:4"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "t.txt:7"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"empty\" has no themes"));
    auto a = themes->Theme("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->UpColor, Color(1, 0, 0, 1));
    EXPECT_EQ(a->downColor, Color::White());
    EXPECT_EQ(a->changeColorLerpTime, 2);
    ASSERT_TRUE(themes->List("l"));
    EXPECT_EQ(themes->List("l")->skyboxes.size(), 1u);
    // A list left without themes still exists, which is why it can be dereferenced here; its pick
    // is null, and whoever asks for one has to allow for that.
    EXPECT_EQ(themes->List("empty")->GetRandomSkybox(), nullptr);
}
