/*
 * Checks two value-level pieces of the UI without a scene or frame loop: the markup parser that
 * cuts a string into styled runs, and the curve that interpolates between time-ordered keys. Both
 * tests run a table of cases through one call and print the case's label on failure, then check
 * separately what the table doesn't cover.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/AnimationCurve.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// The colour passed in for text outside any colour tag. It differs from every tag colour below, so
// a run that wrongly keeps or loses its tag's colour shows up.
const Color kBase{0.2f, 0.2f, 0.2f, 1};

TEST(TextMarkupTest, SplitsTextIntoColouredRuns) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<TextRun> runs;
    };
    const Color red{1, 0, 0}, yellow{1, 1, 0};
    Color teal;
    // Goes through the hex parser because the comparison below is exact, and 0x80 is 128/255, not
    // 0.5.
    Color::ParseHex("#00808080", teal);
    const Case cases[] = {
        {"plain", "Score 100", {{"Score 100", kBase}}},
        {"hex", "a<color=#FF0000>b</color>c", {{"a", kBase}, {"b", red}, {"c", kBase}}},
        {"hex with alpha", "<color=#00808080>x</color>", {{"x", teal}}},
        {"named with a blank, as the log screen writes it",
         "<color= yellow> - careful </color> \n",
         {{" - careful ", yellow}, {" \n", kBase}}},
        {"quoted name", "<color=\"red\">r</color>", {{"r", red}}},
        {"nested", "<color=red>a<color=yellow>b</color>c</color>", {{"a", red}, {"b", yellow}, {"c", red}}},
        {"bold and italic", "<b>B</b><i>I</i>", {{"B", kBase, true, false}, {"I", kBase, false, true}}},
        {"unclosed colour runs to the end", "<color=red>rest", {{"rest", red}}},
        {"stray closing tag stays as written", "x</color>", {{"x</color>", kBase}}},
        {"unknown tag stays as written", "<size=40>big", {{"<size=40>big", kBase}}},
        {"bad colour stays as written", "<color=#12>z", {{"<color=#12>z", kBase}}},
        {"lone bracket", "3 < 4", {{"3 < 4", kBase}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTextMarkup(c.text, kBase), c.runs) << c.what;

    // Only the tags go. The blank before the closing tag and the one after it both stay, hence two
    // spaces before the newline.
    EXPECT_EQ(StripTextMarkup("<color=green> - SONG STARTED </color> \n"), " - SONG STARTED  \n");
    Text t;
    t.text = "<b>raw</b>";
    t.richText = false;
    EXPECT_EQ(t.PlainText(), "<b>raw</b>");  // kept as written, markup and all
}

TEST(AnimationCurveTest, EvaluatesHermiteSegmentsAndClampsOutside) {
    AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 10);
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    struct Case {
        const char* what;
        const AnimationCurve* curve;
        float t, value;
    };
    const Case cases[] = {
        {"linear start", &line, 0, 0},
        {"linear middle", &line, 0.5f, 2.5f},
        {"linear end", &line, 2, 10},
        {"linear before", &line, -1, 0},
        {"linear after", &line, 5, 10},
        {"ease middle", &ease, 0.5f, 0.5f},
        // Flat tangents at both ends: the smoothstep 3t^2 - 2t^3.
        {"ease quarter", &ease, 0.25f, 0.15625f},
        {"ease after", &ease, 3, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.value, 1e-5f) << c.what;

    // Explicit tangents: slope 4 leaving 0 and arriving at 1 over one unit of time.
    AnimationCurve steep({{0, 0, 0, 4}, {1, 1, 4, 0}});
    // h10 * 4 + h01 at s = 0.5: 0.125 * 4 + 0.5 - 0.125 * 4 = 0.5; at s = 0.25 it overshoots the line.
    EXPECT_NEAR(steep.Evaluate(0.5f), 0.5f, 1e-5f);
    // The terms are h01, h10 * 4 and h11 * 4, with h11 negative: 0.15625 + 0.5625 - 0.1875 =
    // 0.53125, where a straight line would give 0.25.
    EXPECT_NEAR(steep.Evaluate(0.25f), 0.15625f + 0.140625f * 4 - 0.046875f * 4, 1e-5f);

    // A key holds time, value, arriving slope and leaving slope. An infinite leaving slope holds
    // the value 1 until the next key's time is reached, then jumps to 5.
    AnimationCurve step({{0, 1, 0, INFINITY}, {1, 5, 0, 0}});
    EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.Evaluate(1.0f), 5.0f);

    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(0.3f), 0.0f);
    AnimationCurve built;
    built.AddKey(1, 3);
    // A lone key gives its value at any time, even far before it.
    EXPECT_EQ(built.Evaluate(-10), 3.0f);
    // The return value is the key's index after sorting: time 0 goes in ahead of time 1.
    EXPECT_EQ(built.AddKey(0, 1), 0);  // keys keep time order
    EXPECT_NEAR(built.Evaluate(0.5f), 2.0f, 1e-5f);
    EXPECT_EQ(line.Evaluate(NAN), 0.0f);
}

}  // namespace
