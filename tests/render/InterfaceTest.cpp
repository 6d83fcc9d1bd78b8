// Interface drawing without a window: draw lists from engine/ui controls, fills,
// opacity, the behind-the-world canvases, and the host's command-line flags.
#include <gtest/gtest.h>

#include <cstring>

#include "SceneFixture.h"
#include "engine/gl/UiPainter.h"
#include "engine/gl/WindowHost.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"

using namespace engine;

namespace {

// The area covered by a draw list's triangles, in square pixels.
float CoveredArea(const UiDrawList& list) {
    float area = 0;
    const auto& v = list.vertices();
    const auto& idx = list.indices();
    // Stepping by whole triples leaves out a trailing partial triangle, and an empty list gives 0.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const UiVertex &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
        // Half the cross product of two edges is the triangle's area. The absolute value makes
        // winding irrelevant. Overlapping triangles are counted twice and clip rectangles are
        // ignored, so the sum equals the visible area only for shapes drawn without overlap or
        // clip.
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

// Starts from an inside-out rectangle so that the first vertex sets all four sides. An empty list
// returns that inside-out rectangle with a negative width, so check that there are vertices before
// trusting the result.
DrawRect ListBounds(const UiDrawList& list) {
    DrawRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const UiVertex& v : list.vertices()) {
        r.x0 = std::min(r.x0, v.x);
        r.y0 = std::min(r.y0, v.y);
        r.x1 = std::max(r.x1, v.x);
        r.y1 = std::max(r.y1, v.y);
    }
    return r;
}

}  // namespace

TEST(UiDrawList, FillAmountsCutTheImage) {
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        float area;  // of a 100 x 100 image
    };
    // Each expected area is 10000 times the amount, except for None, which ignores its 0.3 and
    // draws the whole image. The radial amounts end on an axis or a diagonal of the square, where
    // the share of the angle equals the share of the area: 0.625 is two and a half quarters, 2 x
    // 2500 + 1250 = 6250.
    const Case cases[] = {
        {FillMethod::None, 0, 0.3f, 10000},      {FillMethod::Horizontal, 0, 0.25f, 2500},
        {FillMethod::Horizontal, 1, 0.5f, 5000}, {FillMethod::Vertical, 0, 0.75f, 7500},
        {FillMethod::Radial360, 2, 0.25f, 2500}, {FillMethod::Radial360, 0, 0.625f, 6250},
        {FillMethod::Radial360, 0, 1.0f, 10000}, {FillMethod::Horizontal, 0, 0.0f, 0},
        {FillMethod::Radial360, 1, 0.0f, 0},
    };
    for (const Case& c : cases) {
        UiDrawList list;
        list.AddImage({0, 0, 100, 100}, {}, nullptr, Color::White(), {c.method, c.origin, c.amount, true});
        EXPECT_NEAR(CoveredArea(list), c.area, 1.0f) << int(c.method) << " " << c.amount;
    }
    // A bar filled from the left keeps its left edge.
    UiDrawList bar;
    // The bar is 100 wide and half filled, so it should run from 10 to 10 + 50 = 60.
    bar.AddImage({10, 0, 110, 20}, {}, nullptr, Color::White(), {FillMethod::Horizontal, 0, 0.5f, true});
    EXPECT_NEAR(ListBounds(bar).x0, 10, 1e-3);
    EXPECT_NEAR(ListBounds(bar).x1, 60, 1e-3);
}

TEST(UiDrawList, CommandsSplitByTextureAndClip) {
    Texture a(1, 1), b(1, 1);
    UiDrawList list;
    list.AddImage({0, 0, 10, 10}, {}, &a, Color::White());
    list.AddImage({0, 0, 10, 10}, {}, &a, Color::White());
    list.AddImage({0, 0, 10, 10}, {}, &b, Color::White());
    list.PushClip({0, 0, 5, 5});
    list.AddImage({0, 0, 10, 10}, {}, &b, Color::White());
    list.PopClip();
    list.AddImage({0, 0, 10, 10}, {}, &b, {1, 1, 1, 0});  // invisible: nothing added
    // The two images with texture a share one command of 2 x 6 = 12 indices, b opens the second,
    // and the same b under a clip needs a third because the clip belongs to the command.
    ASSERT_EQ(list.commands().size(), 3u);
    EXPECT_EQ(list.commands()[0].indexCount, 12u);
    EXPECT_TRUE(list.commands()[2].clipped);
    EXPECT_EQ(list.commands()[2].clip.x1, 5);
}

TEST(UiDrawList, SlicedImagesKeepTheirEdgesAndCanLeaveTheMiddleOut) {
    struct Case {
        DrawRect rect;
        float edge;
        bool fillCenter;
        float area;
    };
    // With edges of 10 the middle is 80 x 80, so leaving it out removes 6400 of 10000. In the last
    // case 30 + 30 is more than the height of 40, so the top and bottom edges shrink to 20 each;
    // no middle remains and the full 4000 is covered even without fillCenter.
    const Case cases[] = {
        {{0, 0, 100, 100}, 10, true, 10000},
        {{0, 0, 100, 100}, 10, false, 10000 - 80 * 80},
        {{0, 0, 100, 40}, 30, false, 100 * 40},  // edges deeper than the rectangle shrink to meet
    };
    Texture tex(8, 8);
    for (const Case& c : cases) {
        UiDrawList list;
        list.AddSliced(c.rect, {}, &tex, Color::White(), {c.edge, c.edge, c.edge, c.edge}, {0, 0, 1, 1},
                       {0.25f, 0.25f, 0.75f, 0.75f}, c.fillCenter);
        EXPECT_NEAR(CoveredArea(list), c.area, 0.5f) << c.edge << " " << c.fillCenter;
        EXPECT_EQ(ListBounds(list).x1, c.rect.x1);
    }
    // The corner keeps the picture's corner: the top-left vertex reads uv (0, 1).
    UiDrawList list;
    list.AddSliced({0, 0, 100, 100}, {}, &tex, Color::White(), {10, 10, 10, 10}, {0, 0, 1, 1},
                   {0.25f, 0.25f, 0.75f, 0.75f}, false);
    bool topLeft = false;
    // Screen y grows downward while v grows upward, so the top of the rectangle has y = 0 but v =
    // 1. A flipped picture would fail here although its area and bounds were right.
    for (const UiVertex& v : list.vertices()) topLeft |= v.x == 0 && v.y == 0 && v.u == 0 && v.v == 1;
    EXPECT_TRUE(topLeft);
}

TEST(UiDrawList, EdgeGlowFadesInFromTheBorderWithoutATexture) {
    const Texture& atlas = *Font::Default()->atlas();
    UiDrawList list;
    list.SetSolidTexture(&atlas);  // the glow still draws without one
    list.AddEdgeGlow({0, 0, 100, 60}, {}, {1, 0.5f, 0, 0.4f}, 10);
    ASSERT_EQ(list.commands().size(), 1u);
    EXPECT_EQ(list.commands()[0].texture, nullptr);
    EXPECT_NEAR(CoveredArea(list), 100 * 60 - 80 * 40, 0.5f);  // the middle stays clear
    for (const UiVertex& v : list.vertices()) {
        float edge = std::min({v.x, v.y, 100 - v.x, 60 - v.y});  // distance to the nearest edge
        // The glow has vertices at three depths: 0.4 at the border, 0.1 halfway in at 5 pixels,
        // and 0 at 10. Halfway is a quarter of the border's alpha, not half, so the fade follows
        // the square of the remaining distance: 0.4 x 0.5 x 0.5 = 0.1.
        float want = edge < 1e-3f ? 0.4f : std::fabs(edge - 5) < 1e-3f ? 0.1f : 0.0f;
        EXPECT_NEAR(UnpackRgba(v.color).a, want, 0.01f) << v.x << "," << v.y;
    }
    // Deeper than the rectangle allows: it meets in the middle. Invisible: nothing.
    UiDrawList deep, none;
    // A depth of 100 has to be cut to 20, half of the 40-pixel side, or the borders would cross
    // and the summed area would exceed 1600.
    deep.AddEdgeGlow({0, 0, 40, 40}, {}, Color::White(), 100);
    EXPECT_NEAR(CoveredArea(deep), 40 * 40, 0.5f);
    none.AddEdgeGlow({0, 0, 40, 40}, {}, {1, 1, 1, 0}, 10);
    EXPECT_TRUE(none.commands().empty());
}

TEST(UiDrawList, PlainPanelsJoinTheFontAtlasDrawCallAtItsWhiteCorner) {
    auto font = Font::Default();
    const Texture& atlas = *font->atlas();
    // The texel loop and the uv checks below need a real white point, so a negative x stops the
    // test here.
    ASSERT_GE(atlas.whiteTexel.x, 0);
    // The texels around the white point, which bilinear filtering reads, are opaque white.
    const int tx = int(atlas.whiteTexel.x * atlas.width()), ty = int(atlas.whiteTexel.y * atlas.height());
    for (int y = ty - 1; y <= ty; ++y)
        for (int x = tx - 1; x <= tx; ++x) EXPECT_EQ(atlas.GetPixel(x, y), Color::White()) << x << "," << y;

    TextLayout layout;
    TextStyle style;
    style.fontSize = 24;
    layout.Build(*font, nullptr, "12", style, 200, 40);
    UiDrawList list;
    list.SetSolidTexture(&atlas);
    list.AddRect({0, 0, 100, 40}, {0, 0, 0, 0.5f});
    list.AddText(layout, {}, *font, nullptr);
    list.AddRect({0, 50, 100, 60}, Color::White());
    // Panel, text and panel all sample the atlas, so nothing forces a new command between them
    // even though the text lies over the first panel.
    ASSERT_EQ(list.commands().size(), 1u);
    EXPECT_EQ(list.commands()[0].texture, &atlas);
    // The first rectangle wrote vertices 0 to 3. All four carry the same uv, so the whole quad
    // samples the white point and its look comes from the vertex colour alone.
    for (int k : {0, 1, 2, 3}) {
        EXPECT_EQ(list.vertices()[k].u, atlas.whiteTexel.x);
        EXPECT_EQ(list.vertices()[k].v, atlas.whiteTexel.y);
    }
    // Without a solid texture, and for a texture with no white point, plain quads stay untextured.
    const Texture plain(1, 1);
    // The cast is needed because the list must have a single element type, and a bare nullptr
    // beside a const Texture* would not give one.
    for (const Texture* solid : {static_cast<const Texture*>(nullptr), &plain}) {
        UiDrawList other;
        other.SetSolidTexture(solid);
        other.AddRect({0, 0, 10, 10}, Color::White());
        ASSERT_EQ(other.commands().size(), 1u);
        EXPECT_EQ(other.commands()[0].texture, nullptr);
    }
}

// Fixture that lays out a scene with one canvas and paints it into two draw lists: behind_ for
// canvases drawn before the world and over_ for the rest. The painter and both lists live through
// the whole test, and every Paint refills the lists, so copy out any measure that must be compared
// with a later paint.
class Painter : public SceneFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the next line already uses scene().
        SceneFixture::SetUp();
        canvas_ = &scene().CreateObject("Canvas");
        // Both axes give the same scale, 1280 / 1920 = 720 / 1080 = 2/3, so a length of 600 units
        // becomes 400 pixels.
        canvas_->AddComponent<Canvas>();  // 1920 x 1080 reference on a 1280 x 720 screen
    }
    // Adds an object with a rectangle under the given parent, or directly under the canvas when
    // parent is null. Position and size are in reference units, and a position of zero centres the
    // element in its parent.
    Object& Element(const std::string& name, Vec2 pos, Vec2 size, Transform* parent = nullptr) {
        Object& o = scene().CreateObject(name, parent ? parent : &canvas_->transform());
        auto& r = o.AddComponent<engine::UiRect>();
        r.sizeDelta = size;
        r.SetAnchoredPosition(pos);
        return o;
    }
    void Paint() {
        // The scene is stepped before it is painted, so each Paint also advances animations by one
        // step. Tests that count frames must include it.
        Step();
        painter_.Paint(scene(), 1280, 720, behind_, over_);
    }
    Object* canvas_ = nullptr;
    gl::UiPainter painter_;
    UiDrawList behind_, over_;
};

TEST_F(Painter, ImagesLandAtTheirAnchoredPlaceScaledToTheWindow) {
    Object& bar = Element("progress", {0, 0}, {600, 60});
    auto& img = bar.AddComponent<Image>();
    img.color = {0, 1, 0, 1};
    img.type = Image::Type::Filled;
    img.fillMethod = Image::FillMethod::Horizontal;
    img.fillAmount = 0.5f;
    Paint();
    ASSERT_EQ(over_.commands().size(), 1u);
    // 600 x 60 reference units at 2/3 scale, centred: 400 x 40 pixels, half filled.
    DrawRect r = ListBounds(over_);
    // Centred, the full bar would span (1280 - 400) / 2 = 440 to 840. Half of it ends at 640,
    // while the height stays whole from 340 to 380.
    EXPECT_NEAR(r.x0, 440, 0.5f);
    EXPECT_NEAR(r.x1, 640, 0.5f);
    EXPECT_NEAR(r.y0, 340, 0.5f);
    EXPECT_NEAR(r.y1, 380, 0.5f);
    EXPECT_EQ(UnpackRgba(over_.vertices()[0].color), Color(0, 1, 0, 1));
}

TEST_F(Painter, GroupOpacityAndAnAnimatedPanelFadeWhatTheyHold) {
    Object& panel = Element("mensagem p jogador - EVENT", {0, 0}, {300, 300});
    auto& group = panel.AddComponent<GroupOpacity>();
    group.alpha = 0.5f;
    Object& word = Element("Text mensagem p jogador - EVENT", {0, 0}, {300, 100}, &panel.transform());
    auto& text = word.AddComponent<Text>();
    text.text = "Perfeito!";
    text.color = Color::White();
    Paint();
    ASSERT_FALSE(over_.vertices().empty());
    // The panel has no picture of its own, so every vertex belongs to the text. Its white has
    // alpha 1, and the group on the parent turns that into 0.5.
    for (const UiVertex& v : over_.vertices()) EXPECT_NEAR(UnpackRgba(v.color).a, 0.5f, 0.01f);

    auto& anim = panel.AddComponent<Animator>();
    // The rest pose applies while no clip is playing, so zero opacity hides the panel until it is
    // triggered. The animated opacity and the group's alpha multiply: 0 x 0.5 draws nothing, and a
    // fully shown panel gives 1 x 0.5, the value checked at the end.
    anim.restPose.opacity = 0;
    anim.AddClip("show", clips::PanelShow());
    Paint();
    EXPECT_TRUE(over_.vertices().empty());  // hidden between prizes
    anim.SetTrigger("show");
    Step(2);
    Paint();  // a few frames in: popping in, smaller than at rest
    DrawRect popping = ListBounds(over_);
    // Long enough for the pop to finish, so these bounds are the full size that the earlier,
    // smaller ones are compared with.
    Step(40);
    Paint();
    DrawRect held = ListBounds(over_);
    EXPECT_LT(popping.width(), held.width());
    EXPECT_NEAR((popping.x0 + popping.x1) / 2, (held.x0 + held.x1) / 2, 1.0f);  // about the panel's pivot
    EXPECT_NEAR(UnpackRgba(over_.vertices()[0].color).a, 0.5f, 0.02f);
}

TEST_F(Painter, TextMarkupColoursItsGlyphs) {
    Object& o = Element("log", {0, 0}, {1200, 200});
    auto& text = o.AddComponent<Text>();
    text.text = "<color=red>Erro</color> ok";
    text.color = {0, 0, 1, 1};
    text.fontSize = 40;
    Paint();
    int red = 0, blue = 0;
    // Each drawn glyph is a quad of four vertices, so looking at every fourth vertex counts each
    // glyph once.
    for (size_t i = 0; i < over_.vertices().size(); i += 4) {
        Color c = UnpackRgba(over_.vertices()[i].color);
        red += c == Color(1, 0, 0, 1);
        blue += c == Color(0, 0, 1, 1);
    }
    EXPECT_EQ(red, 4);   // E r r o
    EXPECT_EQ(blue, 2);  // o k (the blank draws nothing)
    // 40 units at 2/3 scale: glyphs about 27 pixels tall at most.
    DrawRect r = ListBounds(over_);
    EXPECT_LT(r.height(), 40 * 2.0f / 3 * 1.3f);
    EXPECT_GT(r.height(), 10);
}

TEST_F(Painter, NegativeCanvasOrderGoesBehindTheWorld) {
    Object& skyCanvas = scene().CreateObject("Sky canvas");
    auto& c = skyCanvas.AddComponent<Canvas>();
    c.sortingOrder = -10;
    Object& sky = scene().CreateObject("Sky", &skyCanvas.transform());
    // Stretching makes the sky fill its canvas, so its area must be the whole window, 1280 x 720
    // pixels. The button stays on the fixture's own canvas and must land in over_ alone.
    sky.AddComponent<engine::UiRect>().Stretch();
    auto& raw = sky.AddComponent<RawImage>();
    auto gradient = Texture::Gradient({0, 0, 1, 1}, {1, 0, 0, 1});
    raw.texture = gradient;
    Element("button", {0, 0}, {100, 100}).AddComponent<Image>();
    Paint();
    ASSERT_EQ(behind_.commands().size(), 1u);
    EXPECT_EQ(behind_.commands()[0].texture, gradient.get());
    EXPECT_NEAR(CoveredArea(behind_), 1280 * 720, 1);
    EXPECT_EQ(over_.commands().size(), 1u);
}

TEST_F(Painter, OpenDropdownListIsDrawnOverEverything) {
    Object& d = Element("touch mode", {0, 0}, {400, 80});
    d.AddComponent<Image>();
    auto& dropdown = d.AddComponent<Dropdown>();
    dropdown.AddOptions({"One finger", "Two fingers"});
    Paint();
    float closed = CoveredArea(over_);
    dropdown.Show();
    Paint();
    // CoveredArea counts overlapping quads twice, so the open list raises the sum even where it
    // lies over other controls.
    EXPECT_GT(CoveredArea(over_), closed);
    dropdown.Hide();
    Paint();
    EXPECT_NEAR(CoveredArea(over_), closed, 1);
}

TEST_F(Painter, MissingPictureIsNamedOnceAndDrawnAsPlaceholder) {
    auto& img = Element("skin", {0, 0}, {100, 100}).AddComponent<Image>();
    img.sprite.textureName = "no-such-skin.png";
    // The capture has to exist before the first Paint, since that is when the missing picture is
    // reported. The second Paint shows that the report is not repeated every frame.
    LogCapture log;
    Paint();
    Paint();
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("no-such-skin.png"));
    ASSERT_EQ(over_.commands().size(), 1u);
    ASSERT_NE(over_.commands()[0].texture, nullptr);
    EXPECT_TRUE(over_.commands()[0].texture->isPlaceholder);
}

TEST(HostOptions, FlagsAreTakenOutAndBadValuesRefused) {
    std::vector<std::string> args = {"velmora", "--window",     "800x600", "play",       "--stats", "--frames",
                                     "90",      "--screenshot", "out.png", "--no-vsync", "song"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not be changed or destroyed while
    // argv is in use. The closing null follows the convention for main and is not counted in argc.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(args.size());
    gl::HostOptions o;
    std::string error;
    ASSERT_TRUE(gl::ParseHostOptions(argc, argv.data(), o, &error)) << error;
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_TRUE(o.stats);
    EXPECT_FALSE(o.vsync);
    EXPECT_EQ(o.frames, 90);
    EXPECT_EQ(o.screenshot, "out.png");
    // Parsing rewrites argc and argv in place. Of the 11 arguments the flags and their values take
    // 8, leaving the program's name and the two plain words in their old order.
    ASSERT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "play");
    EXPECT_STREQ(argv[2], "song");

    // In order: a missing height, a zero width, text after the size, a zero count, a count that is
    // no number, and a flag without its value. The first entry spells out its type because the
    // loop deduces the element type from it. Each case is copied, since the list's own elements
    // are const and could not give writable pointers.
    for (std::vector<std::string> bad : {std::vector<std::string>{"v", "--window", "800"},
                                         {"v", "--window", "0x600"},
                                         {"v", "--window", "800x600x"},
                                         {"v", "--frames", "0"},
                                         {"v", "--frames", "ten"},
                                         {"v", "--screenshot"}}) {
        std::vector<char*> bv;
        for (auto& a : bad) bv.push_back(a.data());
        bv.push_back(nullptr);
        int bc = int(bad.size());
        gl::HostOptions bo;
        std::string err;
        // The last case has only two strings, so the message must not read a third.
        EXPECT_FALSE(gl::ParseHostOptions(bc, bv.data(), bo, &err)) << bad[1] << " " << (bad.size() > 2 ? bad[2] : "");
        EXPECT_FALSE(err.empty());
    }
}

// A list of cards, each a picture with a label on a plain back: pictures that overlap
// nothing drawn between them are drawn together, and whatever overlaps keeps its order.
TEST_F(Painter, ItemsOfOnePictureDrawTogetherWhereNothingBetweenOverlaps) {
    auto art = std::make_shared<Texture>(8, 8, Color::White());
    std::vector<const Image*> icons;
    for (int i = 0; i < 4; ++i) {
        // Cards are 150 high and 200 apart, which leaves a gap of 50 between them. Within a card
        // the icon spans x from -350 to -250 and the label's box from -100 to 300, so the two
        // never touch.
        Object& card = Element("card " + std::to_string(i), {0, 300.0f - 200.0f * i}, {800, 150});
        card.AddComponent<Image>().color = {0.2f, 0.1f, 0.4f, 1};
        Object& icon = Element("icon", {-300, 0}, {100, 100}, &card.transform());
        auto& img = icon.AddComponent<Image>();
        img.sprite.texture = art;
        icons.push_back(&img);
        Object& label = Element("label", {100, 0}, {400, 100}, &card.transform());
        label.AddComponent<Text>().text = "Song " + std::to_string(i);
    }
    // A plain badge over the last icon must still be drawn after it.
    Element("badge", {-300, -300}, {40, 40}).AddComponent<Image>().color = {1, 0, 0, 1};
    Paint();
    // Backs and labels share the font's atlas, the icons their picture, the badge comes last.
    ASSERT_EQ(over_.commands().size(), 3u);
    EXPECT_EQ(over_.commands()[1].texture, art.get());
    EXPECT_EQ(over_.commands()[1].indexCount, 4u * 6u);
    EXPECT_NE(over_.commands()[2].texture, art.get());
    EXPECT_EQ(over_.commands()[2].indexCount, 6u);
}
