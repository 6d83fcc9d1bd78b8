// The interface motion kit over scripted frames: panel and image fades, pop-ins with
// their delays, pulses, shrink-aways, bobbing and drifting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"
#include "game/ui/CanvasGroupLerp.h"
#include "game/ui/ImageOpacityLerp.h"
#include "game/ui/UiAnimations.h"

using namespace engine;

namespace {

// Gives each test a freshly reset app with one empty scene and a stretched canvas on a 1920x1080
// screen. The tests then run frames by hand with Step, so the frame lengths, and with them the
// expected values, are exact.
class MotionKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // App, Input, Time and SceneManager are reached through static calls, so their state would
        // otherwise pass from one test to the next.
        App::ResetForTests();
        Input::Install();
        Input::SetScreenSize(1920, 1080);
        // A fixed seed makes motions with a random start run alike every time.
        Random::Seed(3);
        SceneManager::Register("menu", [](Scene&) {});
        SceneManager::LoadScene("menu");
        // Ends the frame by hand, because scene() dereferences the active scene from here on.
        SceneManager::ProcessEndOfFrame();
        canvas_ = &scene().CreateObject("Canvas");
        canvas_->AddComponent<UiRect>().Stretch();
        canvas_->AddComponent<Canvas>();
    }
    void TearDown() override { App::ResetForTests(); }

    Scene& scene() { return *SceneManager::ActiveScene(); }
    Object& Element(const std::string& name, Transform* parent = nullptr) {
        // Without a parent the element goes straight under the canvas.
        Object& o = scene().CreateObject(name, parent ? parent : &canvas_->transform());
        o.AddComponent<UiRect>().sizeDelta = {200, 100};
        return o;
    }
    static void Step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) App::Frame(dt);
    }
    // Steps until the app has run past its first second, when enable and disable
    // points start motions.
    static void PastFirstSecond() {
        while (Time::time <= 1.0) Step(0.1f);
    }

    Object* canvas_ = nullptr;
};

// -1 before the element has a group opacity at all.
float Alpha(const Object& o) {
    const GroupOpacity* g = o.GetComponent<GroupOpacity>();
    return g ? static_cast<float>(g->alpha) : -1.0f;
}
// Reads x alone, which is enough while all axes scale alike.
float Scale(const Object& o) { return o.transform().localScale().x; }

TEST_F(MotionKitTest, PanelFadesInOnEverySwitchOnAndOutOnRequest) {
    Object& panel = Element("Panel");
    auto& fade = panel.AddComponent<CanvasGroupLerp>();
    // Read before any frame has run. The expected 0, not -1, means that adding the component has
    // already given the panel a group opacity and cleared it.
    std::vector<float> seen{Alpha(panel)};
    for (int i = 0; i < 5; ++i) {
        Step(0.25f);
        seen.push_back(Alpha(panel));
    }
    // Quarters are exact in binary, so the floats can be compared for equality; the last 1 shows
    // that the fade stays at its end.
    EXPECT_EQ(seen, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 1}));

    // Out over 0.6 s, switched off at the end; the time stays for the next fade in.
    fade.FadeOut(0.6f, true);
    float last = 1, elapsed = 0;
    // The limit of 2 s ends the loop if the panel is never switched off.
    while (panel.activeSelf() && elapsed < 2) {
        Step(0.05f);
        elapsed += 0.05f;
        EXPECT_LE(Alpha(panel), last);
        last = Alpha(panel);
    }
    EXPECT_FALSE(panel.activeSelf());
    // One frame of 0.05 s, plus a little for rounding.
    EXPECT_NEAR(elapsed, 0.6f, 0.051f);
    EXPECT_EQ(Alpha(panel), 0.0f);
    EXPECT_EQ(fade.lerpTime, 0.6f);

    panel.SetActive(true);
    Step(0.3f);
    // Halfway through the 0.6 s left over from the fade out: 0.3 / 0.6.
    EXPECT_NEAR(Alpha(panel), 0.5f, 1e-5f);
    Step(0.3f);
    EXPECT_EQ(Alpha(panel), 1.0f);

    // Frame time stopped: the fade holds where it stands.
    fade.FadeOutAndDisable();
    Step(0.3f);
    // Set in mid-fade, so the value held is a partial one; frames still run below, but with no
    // scaled time passing.
    Time::timeScale = 0;
    const float held = Alpha(panel);
    Step(0.3f, 5);
    EXPECT_EQ(Alpha(panel), held);
    Time::timeScale = 1;
    // Two frames are enough to finish from where the fade was held, which shows that it resumes.
    Step(0.3f, 2);
    EXPECT_FALSE(panel.activeSelf());
}

TEST_F(MotionKitTest, ImageFadesOnceAndKeepsItsColour) {
    using F = ImageOpacityLerp::FADE_OPTIONS;
    struct Case {
        F mode;
        bool runOnStart;
        std::vector<float> alphas;  // after each of four frames of 0.35 s
        bool finished;
    };
    // The first frame shows the start value, then the opacity moves by a half each frame: 0, 0.5,
    // 1 for a fade in.
    const Case cases[] = {
        {F::FADE_IN, true, {0, 0.5f, 1, 1}, true},
        {F::FADE_OUT, true, {1, 0.5f, 0, 0}, true},
        {F::FADE_IN, false, {0.8f, 0.8f, 0.8f, 0.8f}, false},  // left untouched
    };
    for (const Case& c : cases) {
        Object& o = Element("Picture");
        auto& img = o.AddComponent<Image>();
        // 0.8 is neither end of a fade, so the running cases show that the fade sets its own start
        // value, and the idle case shows that nothing was written.
        img.color = {0.2f, 0.4f, 0.6f, 0.8f};
        // Switched off before the lerp is added: an idle lerp must not switch the image back on,
        // which is checked after the frames.
        if (!c.runOnStart) img.SetEnabled(false);
        auto& lerp = o.AddComponent<ImageOpacityLerp>();
        lerp.fadeMode = c.mode;
        lerp.runOnStart = c.runOnStart;
        std::vector<float> seen;
        std::vector<bool> finished;
        for (int i = 0; i < 4; ++i) {
            Step(0.35f);
            seen.push_back(img.color.a);
            finished.push_back(lerp.finishedAnimation);
        }
        const std::string name = std::to_string(static_cast<int>(c.mode)) + (c.runOnStart ? " run" : " idle");
        ASSERT_EQ(seen.size(), c.alphas.size());
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.alphas[i], 1e-5f) << name << " frame " << i;
        // The end value lands on the frame after the progress reaches 1, not before.
        EXPECT_EQ(finished, (std::vector<bool>{false, false, false, c.finished})) << name;
        EXPECT_EQ(img.enabled(), c.runOnStart) << name;
        EXPECT_EQ(img.color.r, 0.2f);
        EXPECT_EQ(img.color.g, 0.4f);
        EXPECT_EQ(img.color.b, 0.6f);
        // Removed so that the next case's picture is alone on the canvas.
        scene().Destroy(&o);
    }
}

TEST_F(MotionKitTest, PopInFollowsTheCurveFrameByFrame) {
    Object& o = Element("Card");
    auto& anim = o.AddComponent<UiAnimations>();
    anim.runOnStart = true;
    anim.curveScale = AnimationCurve::Linear(0, 1, 1, 2);  // scale 1 + progress
    std::vector<float> scales;
    for (int i = 0; i < 6; ++i) {
        Step(0.1f);
        // Taken after the frame, so the first entry is the scale at progress 0.
        scales.push_back(Scale(o));
    }
    // The first frame switches the opacity on at progress 0; four steps of 0.2 follow;
    // the fifth ends exactly on the curve's value at 1.
    const std::vector<float> want{1, 1.2f, 1.4f, 1.6f, 1.8f, 2};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(scales[i], want[i], 1e-5f) << "frame " << i;
    EXPECT_EQ(scales.back(), 2.0f);
    EXPECT_EQ(Alpha(o), 1.0f);
}

TEST_F(MotionKitTest, DelaysGrowWithTheSiblingIndexOnEverySwitchOn) {
    Object& panel = Element("List");
    std::vector<Object*> cards;
    for (int i = 0; i < 3; ++i) {
        Object& c = Element("Card " + std::to_string(i), &panel.transform());
        auto& a = c.AddComponent<UiAnimations>();
        a.runOnStart = true;
        a.startDelay = 0.1f;
        // The delay is multiplied by the sibling index, so the cards wait 0, 0.1 and 0.2 s.
        a.deleyBaseOnChildPosition = true;
        cards.push_back(&c);
    }
    // When each card turns visible, from the moment the list is switched on.
    auto startTimes = [&] {
        // -1 means not seen yet; the first time a card reaches full opacity is kept and later
        // frames leave it alone.
        std::vector<double> at(cards.size(), -1);
        const double t0 = Time::time;
        // Round 0 of this loop looks without stepping, so a card visible at the very moment of the
        // switch counts as time 0. Forty frames of 0.025 s cover one second, well past the longest
        // delay.
        for (int f = 0; f <= 40; ++f) {
            if (f > 0) Step(0.025f);
            for (size_t i = 0; i < cards.size(); ++i)
                if (at[i] < 0 && Alpha(*cards[i]) == 1) at[i] = Time::time - t0;
        }
        return at;
    };
    // The first round measures the start after creation, the second a start by switching the list
    // off and on.
    for (int round = 0; round < 2; ++round) {
        std::vector<double> at = startTimes();
        // Each card a step of 0.1 s after the one before (to within a frame).
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i] - at[0], 0.1 * static_cast<double>(i), 0.026) << "round " << round << " card " << i;
        EXPECT_LE(at[0], 0.03) << "round " << round << ": the first card starts at once";
        // The first card tells most: a delay multiplied in place would have become 0.1 * 0 = 0.
        EXPECT_EQ(cards[0]->GetComponent<UiAnimations>()->startDelay, 0.1f) << "the delay itself stays";
        // Needed before the switch below, since enabling starts a motion only after the app's
        // first second.
        PastFirstSecond();
        panel.SetActive(false);
        panel.SetActive(true);
    }
}

TEST_F(MotionKitTest, DisableObjShrinksAwayOnlyWhenAllowed) {
    auto window = [&](const char* name, bool runOnDisable) -> UiAnimations& {
        Object& o = Element(name);
        // 0.7 is neither end of the curve, so a window that moved or was reset would show it.
        o.transform().SetLocalScale({0.7f, 0.7f, 0.7f});
        auto& anim = o.AddComponent<UiAnimations>();
        anim.runOnDisable = runOnDisable;
        // Here the scale equals the progress, so shrinking reads straight off as 0.8, 0.6, 0.4,
        // 0.2.
        anim.curveScale = AnimationCurve::Linear(0, 0, 1, 1);
        return anim;
    };
    // Three windows that differ in one condition each: the first is allowed to shrink but asked
    // too soon, the second is asked in time but not allowed, and only the third meets both.
    UiAnimations& early = window("asked in the first second", true);
    UiAnimations& kept = window("no shrink-away", false);
    UiAnimations& goes = window("shrinks away", true);
    Step(0.1f);
    early.DisableObj();
    PastFirstSecond();
    kept.DisableObj();
    goes.DisableObj();
    std::vector<float> scales;
    // Ends with the frame that switches the window off, or after eight frames if that never
    // happens.
    for (int i = 0; i < 8 && goes.gameObject().activeSelf(); ++i) {
        Step(0.1f);
        scales.push_back(Scale(goes.gameObject()));
    }
    for (UiAnimations* a : {&early, &kept}) {
        EXPECT_TRUE(a->gameObject().activeSelf()) << a->name();
        EXPECT_EQ(Scale(a->gameObject()), 0.7f) << a->name() << ": unchanged";
    }
    // From full size down by 0.2 a frame, then off, at full size for the next time.
    EXPECT_FALSE(goes.gameObject().activeSelf());
    // Guards the index 3 below. The list may also hold the scale read after the switch-off, so its
    // length is not fixed at four.
    ASSERT_GE(scales.size(), 4u);
    EXPECT_NEAR(scales[0], 0.8f, 1e-5f);
    EXPECT_NEAR(scales[3], 0.2f, 1e-5f);
    EXPECT_EQ(goes.transform().localScale(), (Vec3{1, 1, 1}));
}

TEST_F(MotionKitTest, PulseRestartsFromRestDroppingTheExcess) {
    Object& o = Element("Badge");
    auto& anim = o.AddComponent<UiAnimations>();
    anim.loop = true;
    // With one second per pulse the progress equals the elapsed time, and the curve makes the
    // scale 1 + progress.
    anim.animationTime = 1;
    anim.curveScale = AnimationCurve::Linear(0, 1, 1, 2);
    PastFirstSecond();
    // Off and on again after the first second, because the pulse is started by enabling.
    o.SetActive(false);
    o.SetActive(true);  // the pulse starts at progress 0
    Step(0.05f, 19);    // progress 0.95
    EXPECT_NEAR(Scale(o), 1.95f, 1e-4f);
    Step(0.1f);  // 1.05: back to exactly 0, not 0.05
    // Compared exactly: carrying the excess over would give 1.05.
    EXPECT_EQ(Scale(o), 1.0f);
    Step(0.25f);
    // A quarter second on from the restart at 0.
    EXPECT_NEAR(Scale(o), 1.25f, 1e-5f);
}

TEST_F(MotionKitTest, BobbingSwingsByTheAmplitudeWithPeriodPi) {
    Object& o = Element("Cloud");
    o.GetComponent<UiRect>()->SetAnchoredPosition({30, 50});
    auto& bob = o.AddComponent<UiAnimationLevitate>();
    bob.amplitude = 10;
    // A sine of 2t repeats every 2 * pi / 2 = pi seconds, the period that the frames below divide
    // by 100.
    bob.velocity = 2;
    // The random start is read only after a first frame has run.
    Step(0.01f);
    EXPECT_GE(bob.randomStart, -5);
    EXPECT_LE(bob.randomStart, 5);
    // Out of reach on both sides, so the first sample replaces them.
    float lo = 1e9f, hi = -1e9f;
    std::vector<float> firstPeriod;
    const int perPeriod = 100;  // frames of pi / 100 seconds
    for (int i = 0; i < 2 * perPeriod; ++i) {
        Step(3.14159265f / perPeriod);
        const Vec3 p = o.transform().localPosition();
        // The motion is vertical only; x stays where it was placed.
        EXPECT_EQ(p.x, 30);
        lo = std::min(lo, p.y - 50);
        hi = std::max(hi, p.y - 50);
        if (i < perPeriod)
            firstPeriod.push_back(p.y);
        else
            EXPECT_NEAR(p.y, firstPeriod[static_cast<size_t>(i - perPeriod)], 1e-3f) << "frame " << i;
    }
    // Frames need not hit the peak itself. A frame turns the phase by 0.063, so the nearest one is
    // at most 0.031 away and falls short by about 10 * 0.0005 = 0.005, inside the tolerance.
    EXPECT_NEAR(lo, -10, 0.01f);
    EXPECT_NEAR(hi, 10, 0.01f);
}

TEST_F(MotionKitTest, DriftWithoutVariationKeepsItsSpeedAndJumpsBackPastMaxDistance) {
    Object& o = Element("Star");
    o.GetComponent<UiRect>()->SetAnchoredPosition({0, 20});
    auto& drift = o.AddComponent<UIAnimationsPostion>();
    // Without variation the speed is the same each time, and the distance can be worked out: 4
    // units for every second.
    drift.velocityVariation = 0;
    drift.direction = {1, 0, 0};
    const Vec3 start = o.transform().position();
    int framesAway = 0;
    for (int i = 1; i <= 30; ++i) {
        Step(1.0f);
        const float moved = o.transform().position().x - start.x;
        // An exact 0 can only be the jump back, since every other frame adds 4 units.
        if (moved == 0) {
            framesAway = i;
            break;
        }
        EXPECT_NEAR(moved, 4.0f * static_cast<float>(i), 1e-3f) << "frame " << i;
    }
    // 100 units away is still in reach; the frame that reaches 104 puts it back.
    EXPECT_EQ(framesAway, 26);
    EXPECT_EQ(drift.startPos, start);
}

}  // namespace
