/*
 * Builds controls on one canvas, runs app frames with scripted touches, and checks the resulting
 * rectangles, values, events and draw lists. Elements are placed in canvas units from the centre,
 * while touches and screen rectangles are in pixels with y growing upwards. At the fixture's scale
 * of 2/3, 300 units cover 200 pixels, and the centre of the canvas is pixel (640, 360). A tap
 * spreads over several frames, so a control sees a finger land, perhaps move, and lift.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"

using namespace engine;

namespace {

// The tolerance takes up the rounding that a scale of 2/3 brings.
void ExpectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.width, want.width, 1e-3f);
    EXPECT_NEAR(got.height, want.height, 1e-3f);
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Input::Install();
        Input::SetScreenSize(1280, 720);  // a 1920x1080 canvas at 2/3 scale
        SceneManager::Register("menu", [](Scene&) {});
        SceneManager::LoadScene("menu");
        // Ends the frame by hand before scene() dereferences the active scene.
        SceneManager::ProcessEndOfFrame();
        canvas_ = &scene().CreateObject("Canvas");
        canvas_->AddComponent<Canvas>();
    }
    void TearDown() override { App::ResetForTests(); }

    Scene& scene() { return *SceneManager::ActiveScene(); }
    Transform* canvas() { return &canvas_->transform(); }

    // An element anchored at the canvas centre; position and size in canvas units.
    Object& Element(const std::string& name, Vec2 pos, Vec2 size, Transform* parent = nullptr) {
        // The position counts from the parent's centre when a parent is given, otherwise from the
        // canvas.
        Object& o = scene().CreateObject(name, parent ? parent : canvas());
        auto& r = o.AddComponent<UiRect>();
        r.sizeDelta = size;
        r.SetAnchoredPosition(pos);
        return o;
    }
    Button& MakeButton(const std::string& name, Vec2 pos, Vec2 size, int& clicks) {
        Object& o = Element(name, pos, size);
        o.AddComponent<Image>();
        auto& b = o.AddComponent<Button>();
        // Holds a reference to the caller's counter, which therefore has to outlive every click on
        // the button.
        b.onClick.AddListener([&clicks] { ++clicks; });
        return b;
    }
    static void Frame() { App::Frame(1 / 60.f); }
    // Lands at `from` and lifts at `to`, in screen pixels; runs the frames it takes.
    static void Tap(Vec2 from, Vec2 to) {
        // Each phase gets its own frame, starting with the next one to run: a tap in place uses
        // two frames, a slide three. All of them are scripted before the first is run.
        int64_t frame = Time::frameCount + 1;
        Input::Script().Touch(frame, 0, TouchPhase::Began, from.x, from.y);
        // A finger that stays put sends no move.
        if (!(from == to)) Input::Script().Touch(++frame, 0, TouchPhase::Moved, to.x, to.y);
        Input::Script().Touch(++frame, 0, TouchPhase::Ended, to.x, to.y);
        while (Time::frameCount <= frame) Frame();
        Frame();  // the lifted finger leaves the list
    }
    static void Tap(Vec2 at) { Tap(at, at); }

    Object* canvas_ = nullptr;
};

TEST_F(UiTest, CanvasScaleBlendsWidthAndHeightMatch) {
    struct Case {
        int w, h;
        float match;
        float scale;
    };
    // The two ratios are blended by multiplying, not by averaging: at 0.5 the scale is the square
    // root of 0.5625 * 1.778, which is 1, where a plain average would give 1.17.
    const Case cases[] = {
        {1280, 720, 0.5f, 2 / 3.f},   // same shape as the reference
        {1080, 1920, 0.5f, 1.0f},     // portrait: 0.5625 and 1.778 meet at 1
        {1080, 1920, 0.0f, 0.5625f},  // match width
        {1080, 1920, 1.0f, 1920 / 1080.f}, {3840, 2160, 0.5f, 2.0f},
    };
    auto& c = *canvas_->GetComponent<Canvas>();
    for (const Case& k : cases) {
        c.matchWidthOrHeight = k.match;
        EXPECT_NEAR(c.ScaleFor(k.w, k.h), k.scale, 1e-4f) << k.w << "x" << k.h << " match " << k.match;
    }
    // A least size scales a tall or a flat screen down until it fits, and leaves the
    // others alone.
    c.matchWidthOrHeight = 0.5f;
    // In canvas units: at least this much of the canvas has to fit on the screen.
    c.minimumSize = {1280, 720};
    // On 1080x1920 the blend gives 1 and only 1080 units across, so the scale drops to 1080 /
    // 1280. On 2520x1080 the blend leaves more than the least size both ways and stands.
    const Case fitted[] = {
        {400, 700, 0.5f, 400 / 1280.f},  // 0.367 by the blend would leave 1089 units across
        {1080, 1920, 0.5f, 1080 / 1280.f}, {2000, 400, 0.5f, 400 / 720.f},  // 644 units up by the blend
        {1280, 720, 0.5f, 2 / 3.f},        {2520, 1080, 0.5f, 1.1456f},     // 21:9 keeps 943 units up
    };
    for (const Case& k : fitted)
        EXPECT_NEAR(c.ScaleFor(k.w, k.h), k.scale, 1e-4f) << k.w << "x" << k.h << " with a least size";
    // Turned off again, so that the last check depends on the reference size alone.
    c.minimumSize = {0, 0};
    c.referenceResolution = {0, 0};  // a broken reference keeps one unit per pixel
    EXPECT_EQ(c.ScaleFor(1280, 720), 1.0f);
}

TEST_F(UiTest, RectanglesLandOnScreenPixels) {
    Object& box = Element("Box", {150, -75}, {300, 150});
    // 300x150 units are 200x100 pixels. The centre lies at 640 + 100 and 360 - 50, which puts the
    // lower left corner at (640, 260).
    ExpectRect(box.GetComponent<UiRect>()->ScreenRect(), {640, 260, 200, 100});

    // Stretched with a 50-unit margin all round.
    Object& panel = scene().CreateObject("Panel", canvas());
    auto& pr = panel.AddComponent<UiRect>();
    pr.Stretch();
    // On a stretched element sizeDelta is added to the parent's size: -100 takes 50 units, or 33.3
    // pixels, off each side.
    pr.sizeDelta = {-100, -100};
    Rect p = pr.ScreenRect();
    EXPECT_NEAR(p.x, 100 / 3.f, 1e-3f);
    EXPECT_NEAR(p.width, 1280 - 200 / 3.f, 1e-3f);
    // size() is in canvas units, 1920 - 100, unlike the screen rectangle above.
    EXPECT_NEAR(pr.size().x, 1820, 1e-2f);

    // A child anchored at its parent's top-right corner, pivot at its own, inside a
    // parent scaled to half: the scale carries down.
    box.transform().SetLocalScale({0.5f, 0.5f, 1});
    Object& corner = Element("Corner", {0, 0}, {60, 30}, &box.transform());
    auto& cr = *corner.GetComponent<UiRect>();
    // With both anchors and the pivot at (1, 1), a position of zero puts the child's top right
    // corner on the parent's.
    cr.anchorMin = cr.anchorMax = cr.pivot = {1, 1};
    Rect b = box.GetComponent<UiRect>()->ScreenRect();
    Rect c = cr.ScreenRect();
    ExpectRect(b, {690, 285, 100, 50});
    // The box's top right corner is (790, 335). The child's 60x30 units shrink by 2/3 and then by
    // a half, to 20x10 pixels.
    ExpectRect(c, {790 - 20, 335 - 10, 20, 10});

    // The screen size is read live.
    Input::SetScreenSize(1920, 1080);
    // No frame runs in between. At scale 1 only the box's own half is left: 300 * 0.5.
    EXPECT_NEAR(box.GetComponent<UiRect>()->ScreenRect().width, 150.0f, 1e-3f);
}

TEST_F(UiTest, TapClicksTheButtonUnderItOnly) {
    int clicks = 0;
    Button& b = MakeButton("Play", {0, 0}, {300, 150}, clicks);  // screen 540..740 x 310..410
    struct Case {
        const char* what;
        Vec2 from, to;
        int clicks;
    };
    // A click needs the finger to land and to lift on the button; what it does in between does not
    // matter.
    const Case cases[] = {
        {"inside", {640, 360}, {640, 360}, 1},
        {"just inside a corner", {541, 311}, {541, 311}, 1},
        {"outside", {500, 360}, {500, 360}, 0},
        {"landed inside, lifted outside", {640, 360}, {900, 360}, 0},
        {"landed outside, lifted inside", {900, 360}, {640, 360}, 0},
        {"slid within", {600, 360}, {700, 380}, 1},
    };
    for (const Case& c : cases) {
        clicks = 0;
        Tap(c.from, c.to);
        EXPECT_EQ(clicks, c.clicks) << c.what;
    }

    clicks = 0;
    b.interactable = false;
    Tap({640, 360});
    // Invoke() obeys the same switch as a tap, so neither of the two counts.
    b.Invoke();
    EXPECT_EQ(clicks, 0);

    b.interactable = true;
    // The button itself is interactable again, so only the group above it can be holding the tap
    // back.
    auto& group = canvas_->AddComponent<GroupOpacity>();
    group.interactable = false;
    Tap({640, 360});
    EXPECT_EQ(clicks, 0);
    group.interactable = true;
    b.Invoke();  // as a tap would
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, TopmostElementTakesTheTouch) {
    int back = 0, front = 0;
    Button& a = MakeButton("Back", {0, 0}, {300, 150}, back);
    MakeButton("Front", {100, 0}, {300, 150}, front);  // later sibling: drawn over Back
    // Pixel 660 lies in both: Back covers 540 to 740 and Front about 607 to 807.
    Tap({660, 360});
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0);

    // The last sibling is drawn last and is the first to be offered a touch.
    a.gameObject().transform().SetAsLastSibling();
    Tap({660, 360});
    EXPECT_EQ(back, 1);

    // A panel over both keeps the touch from them, unless it lets touches through.
    Object& panel = Element("Panel", {0, 0}, {1920, 1080});
    panel.AddComponent<Image>();
    Tap({660, 360});
    // Still the one click each from before, so the panel took this tap.
    EXPECT_EQ(back + front, 2);
    EXPECT_EQ(UiLayout::Raycast(scene(), {660, 360}).object, &panel);
    panel.AddComponent<GroupOpacity>().blocksRaycasts = false;
    Tap({660, 360});
    // Back is the one clicked, being above Front since the reordering.
    EXPECT_EQ(back, 2);

    // A label on a button clicks the button.
    int labelled = 0;
    Button& l = MakeButton("Labelled", {-500, 300}, {200, 80}, labelled);
    Object& label = Element("Label", {0, 0}, {200, 80}, &l.transform());
    // As a raycast target the label is what the touch hits, and the click has to find its way up
    // to the button.
    label.AddComponent<Text>().raycastTarget = true;
    Rect r = l.rect()->ScreenRect();
    Tap(r.center());
    EXPECT_EQ(labelled, 1);
    // The hit reports the button as its selectable even though the label lies on top.
    EXPECT_EQ(UiLayout::Raycast(scene(), r.center()).selectable, &l);
}

TEST_F(UiTest, ToggleNotifiesOnlyWhenToldToAndFlipsOnClick) {
    Object& o = Element("Vibrate", {0, 0}, {100, 100});
    auto& toggle = o.AddComponent<Toggle>();
    Object& mark = Element("Mark", {0, 0}, {50, 50}, &o.transform());
    // The toggle shows its state by switching this image on and off.
    toggle.graphic = &mark.AddComponent<Image>();
    std::vector<bool> heard;
    toggle.onValueChanged.AddListener([&](bool v) { heard.push_back(v); });

    toggle.SetIsOn(true);
    toggle.SetIsOn(true);  // no change, no event
    // Silent for listeners, but the mark still follows at once, as checked below.
    toggle.SetIsOnWithoutNotify(false);
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_FALSE(mark.GetComponent<Image>()->enabled());

    Tap({640, 360});
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(mark.GetComponent<Image>()->enabled());
    // The second entry comes from the tap; the silent change to off left none.
    EXPECT_EQ(heard, (std::vector<bool>{true, true}));
}

TEST_F(UiTest, SliderKeepsItsValueInRangeAndNotifiesChangesOnly) {
    Object& o = Element("Volume", {0, 0}, {600, 60});  // screen 440..840
    auto& s = o.AddComponent<Slider>();
    std::vector<float> heard;
    s.onValueChanged.AddListener([&](float v) { heard.push_back(v); });
    s.SetMaxValue(10);

    // Held to the maximum and reported as 10, which makes the next call no change at all.
    s.SetValue(15);
    s.SetValue(10);  // unchanged
    s.SetValueWithoutNotify(3);
    // Not a number is ignored: the value stays at 3 and nobody is told.
    s.SetValue(NAN);
    EXPECT_EQ(s.value(), 3.0f);
    EXPECT_EQ(heard, std::vector<float>{10});

    s.SetWholeNumbers(true);
    // Rounds to the nearest whole number, 4.
    s.SetValue(3.6f);
    EXPECT_EQ(s.value(), 4.0f);
    s.SetMaxValue(2);  // the value follows the range in
    EXPECT_EQ(s.value(), 2.0f);
    // The 2 was reported although only the range was changed.
    EXPECT_EQ(heard, (std::vector<float>{10, 4, 2}));

    // Dragging: the value follows the finger along the slider's width.
    s.SetMaxValue(10);
    s.SetWholeNumbers(false);
    // Drops the earlier events so that the drag is counted alone.
    heard.clear();
    Object& fill = Element("Fill", {0, 0}, {0, 0}, &o.transform());
    s.fillRect = fill.GetComponent<UiRect>();
    // The slider covers pixels 440 to 840, so landing at 540 gives 100 / 400 of the range, 2.5,
    // and moving to 740 gives 300 / 400, 7.5.
    Tap({540, 360}, {740, 360});
    EXPECT_NEAR(s.value(), 7.5f, 1e-4f);
    // Lifting at the place last moved to changes nothing and adds no event.
    EXPECT_EQ(heard.size(), 2u);  // landing at 2.5, then the drag
    // The fill's right anchor is the value's share of the range, 7.5 / 10.
    EXPECT_NEAR(fill.GetComponent<UiRect>()->anchorMax.x, 0.75f, 1e-5f);
}

TEST_F(UiTest, DropdownClampsItsValueAndChoosesFromItsOpenList) {
    int behind = 0;
    MakeButton("Behind", {0, -400}, {300, 100}, behind);
    Object& o = Element("Language", {0, 0}, {300, 60});  // screen 540..740 x 340..380
    auto& d = o.AddComponent<Dropdown>();
    Object& caption = Element("Caption", {0, 0}, {300, 60}, &o.transform());
    d.captionText = &caption.AddComponent<Text>();
    std::vector<int> heard;
    // Added before the options, so an event from AddOptions would show up as an extra first entry.
    d.onValueChanged.AddListener([&](int v) { heard.push_back(v); });
    d.AddOptions({"English", "Português", "Español"});
    EXPECT_EQ(d.captionText->text, "English");

    // With three options the index is held within 0 to 2: 7 becomes 2 and -3 becomes 0.
    d.SetValue(7);
    d.SetValue(-3);
    d.SetValueWithoutNotify(1);
    d.SetValue(1);  // unchanged
    EXPECT_EQ(heard, (std::vector<int>{2, 0}));
    EXPECT_EQ(d.captionText->text, "Português");
    d.options[1].text = "Portuguese";
    // The option's text was changed directly, so the caption is asked to read it again.
    d.RefreshShownValue();
    EXPECT_EQ(d.captionText->text, "Portuguese");

    // Open it, then tap the third item (items of 40 px hang below the dropdown).
    Tap({640, 360});
    ASSERT_TRUE(d.expanded());
    // The dropdown's lower edge is at 340. Two items of 40 pixels lie above the third, and 20 more
    // reach its middle, at 240.
    Tap({640, 340 - 40 * 2 - 20});
    EXPECT_FALSE(d.expanded());
    EXPECT_EQ(d.value(), 2);
    EXPECT_EQ(heard, (std::vector<int>{2, 0, 2}));
    // Closing takes effect at once for expanded(), while the list object is looked for only after
    // one more frame.
    Frame();
    EXPECT_EQ(scene().Find("Dropdown List"), nullptr);

    // A tap elsewhere only closes the list: the button under it is not clicked.
    Tap({640, 360});
    ASSERT_TRUE(d.expanded());
    // The middle of the button behind, 400 units below the centre and clear of the open list.
    Tap({640, 360 - 400 * 2 / 3.f});
    EXPECT_FALSE(d.expanded());
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(d.value(), 2);

    d.ClearOptions();
    d.SetValue(3);
    // With no options left, every index comes down to 0 and the caption is blank.
    EXPECT_EQ(d.value(), 0);
    EXPECT_EQ(d.captionText->text, "");
}

TEST_F(UiTest, DropdownItemsComeFromTheTemplate) {
    // An item: background, mark with a toggle, label third.
    Template item{"Item", [](Object& root) {
                      Scene& s = root.scene();
                      root.AddComponent<UiRect>();
                      s.CreateObject("Item Background", &root.transform()).AddComponent<Image>();
                      Object& mark = s.CreateObject("Item Checkmark", &root.transform());
                      mark.AddComponent<UiRect>().Stretch();
                      mark.AddComponent<Toggle>();
                      // Created third, which is where the label is looked up below; the order of
                      // these children matters.
                      s.CreateObject("Item Label", &root.transform()).AddComponent<Text>();
                  }};
    Object& o = Element("Difficulty", {0, 0}, {300, 60});
    auto& d = o.AddComponent<Dropdown>();
    d.itemTemplate = item;
    d.AddOptions({"Easy", "Medium", "Hard"});
    // Chosen before the list is opened, so its item has to come up already marked.
    d.SetValueWithoutNotify(1);
    d.Show();
    // An assert, because the list is dereferenced straight away.
    ASSERT_NE(d.list(), nullptr);
    auto& items = d.list()->transform();
    ASSERT_EQ(items.childCount(), 3);
    // The outer index picks the third item, the inner one its label.
    EXPECT_EQ(items.GetChild(2).GetChild(2).gameObject().GetComponent<Text>()->text, "Hard");
    EXPECT_TRUE(items.GetChild(1).gameObject().GetComponentInChildren<Toggle>()->isOn());

    // Asks the item for its rectangle, so the tap does not depend on the height the template
    // gives.
    Tap(items.GetChild(2).gameObject().GetComponent<UiRect>()->ScreenRect().center());
    EXPECT_EQ(d.value(), 2);
    EXPECT_FALSE(d.expanded());
}

TEST_F(UiTest, GroupOpacityMultipliesDownTheHierarchy) {
    Object& panel = Element("Panel", {0, 0}, {400, 400});
    panel.AddComponent<GroupOpacity>().alpha = 0.5f;
    Object& row = Element("Row", {0, 0}, {400, 100}, &panel.transform());
    auto& rowGroup = row.AddComponent<GroupOpacity>();
    rowGroup.alpha = 0.5f;
    Object& icon = Element("Icon", {0, 0}, {50, 50}, &row.transform());
    auto& img = icon.AddComponent<Image>();
    img.color = {1, 0, 0, 0.8f};
    // 0.5 from the row times 0.5 from the panel; the image's own 0.8 then makes it 0.2.
    EXPECT_FLOAT_EQ(GroupOpacity::EffectiveAlpha(icon), 0.25f);
    EXPECT_FLOAT_EQ(img.EffectiveColor().a, 0.2f);

    // Cuts the chain at the row, so only the row's own 0.5 is left.
    rowGroup.ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(GroupOpacity::EffectiveAlpha(icon), 0.5f);
    // The same 0.5 comes from elsewhere now: the row drops out along with its ignoreParentGroups,
    // and the panel's 0.5 counts again.
    rowGroup.SetEnabled(false);  // a switched-off group counts for nothing
    EXPECT_FLOAT_EQ(GroupOpacity::EffectiveAlpha(icon), 0.5f);

    // The limit applies on assignment, so reading it back gives 1.
    rowGroup.alpha = 7;  // always within 0..1
    EXPECT_EQ(float(rowGroup.alpha), 1.0f);
    img.fillAmount = -2;
    EXPECT_EQ(float(img.fillAmount), 0.0f);

    // The draw list carries the same opacity, back to front.
    Object& top = Element("Top", {0, 0}, {10, 10});
    top.AddComponent<Image>();
    std::vector<UiDrawItem> items;
    UiLayout::CollectDrawList(scene(), items);
    // Only the two images are drawn; the panel and the row have no graphic of their own.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].graphic, &img);
    // The image's 0.8 times the panel's 0.5, with the row's group still switched off.
    EXPECT_FLOAT_EQ(items[0].color.a, 0.4f);
    EXPECT_EQ(&items[1].graphic->gameObject(), &top);
}

// What the draw list holds inside `area` (screen pixels), other than `except`'s own graphics.
std::vector<UiDrawItem> DrawnWithin(Scene& scene, const Rect& area, const Object* except = nullptr) {
    std::vector<UiDrawItem> items, inside;
    UiLayout::CollectDrawList(scene, items);
    for (const UiDrawItem& it : items) {
        const Rect& r = it.screenRect;
        // The whole rectangle has to lie inside, with half a pixel allowed for rounding, so
        // something that only overlaps the area does not count.
        bool within = r.x >= area.x - 0.5f && r.xMax() <= area.xMax() + 0.5f && r.y >= area.y - 0.5f &&
                      r.yMax() <= area.yMax() + 0.5f;
        if (within && &it.graphic->gameObject() != except) inside.push_back(it);
    }
    return inside;
}

TEST_F(UiTest, ControlsGivenNoPartsShowTheirValues) {
    // A slider: the fill runs from the left edge to the value, the knob stands at it.
    Object& so = Element("Volume", {0, 200}, {600, 60});  // screen 440..840 wide
    so.AddComponent<Image>();
    auto& slider = so.AddComponent<Slider>();
    // A toggle: its mark is drawn exactly while it is on.
    Object& to = Element("Vibrate", {0, 0}, {600, 60});
    to.AddComponent<Image>();
    auto& toggle = to.AddComponent<Toggle>();
    // Set silently before the first frame, so the mark has to pick up a state it was never told
    // about.
    toggle.SetIsOnWithoutNotify(true);
    // A dropdown: its caption reads the chosen option.
    Object& dd = Element("Mode", {0, -200}, {600, 60});
    dd.AddComponent<Image>();
    auto& dropdown = dd.AddComponent<Dropdown>();
    dropdown.AddOptions({"One finger", "Two fingers"});
    dropdown.SetValueWithoutNotify(1);
    // The parts that were not given are looked for only after this frame.
    Frame();

    ASSERT_TRUE(slider.fillRect && slider.handleRect);
    const Rect track = so.GetComponent<UiRect>()->ScreenRect();
    for (float v : {0.0f, 0.25f, 1.0f}) {
        // The rectangles are read right after the change with no frame between: 0.25 of the 400
        // pixel track is a fill 100 pixels wide.
        slider.SetValue(v);
        const Rect fill = slider.fillRect->ScreenRect(), knob = slider.handleRect->ScreenRect();
        EXPECT_NEAR(fill.x, track.x, 0.01f) << v;
        EXPECT_NEAR(fill.width, track.width * v, 0.01f) << v;
        EXPECT_NEAR(knob.center().x, track.x + track.width * v, 0.01f) << v;
        EXPECT_GT(knob.height, track.height) << "the knob stands out of the track";
    }
    std::vector<UiDrawItem> drawn;
    // Collected with the slider at 1, the last value of the loop, so the fill has its full width.
    UiLayout::CollectDrawList(scene(), drawn);
    auto isDrawn = [&](const UiRect* part) {
        return std::any_of(drawn.begin(), drawn.end(),
                           [&](const UiDrawItem& d) { return &d.graphic->gameObject() == &part->gameObject(); });
    };
    EXPECT_TRUE(isDrawn(slider.fillRect.get()));
    EXPECT_TRUE(isDrawn(slider.handleRect.get()));

    const Rect toggleRect = to.GetComponent<UiRect>()->ScreenRect();
    ASSERT_TRUE(toggle.graphic);
    for (bool on : {true, false, true}) {
        // The first round checks the state set above; the later ones tap to reach theirs.
        if (on != toggle.isOn()) Tap(toggleRect.center());
        ASSERT_EQ(toggle.isOn(), on);
        // Leaves out the toggle's own background, which is drawn in either state.
        auto inside = DrawnWithin(scene(), toggleRect, &to);
        bool markDrawn = std::any_of(inside.begin(), inside.end(),
                                     [&](const UiDrawItem& d) { return d.graphic == toggle.graphic.get(); });
        EXPECT_EQ(markDrawn, on);
    }

    auto caption = [&] {
        // Finds the caption by a word both options share, so it works without knowing which object
        // holds the text. With none drawn it returns a text that matches neither option.
        for (const UiDrawItem& d : DrawnWithin(scene(), dd.GetComponent<UiRect>()->ScreenRect(), &dd))
            if (auto* t = dynamic_cast<const Text*>(d.graphic); t && t->text.find("finger") != std::string::npos)
                return t->text;
        return std::string("(nothing)");
    };
    EXPECT_EQ(caption(), "Two fingers");
    // The caption changes with the value, before another frame is run.
    dropdown.SetValue(0);
    EXPECT_EQ(caption(), "One finger");
}

TEST_F(UiTest, ControlsKeepThePartsTheSceneGaveThem) {
    Object& so = Element("Volume", {0, 0}, {600, 60});
    auto& slider = so.AddComponent<Slider>();
    Object& bar = Element("Bar", {0, 0}, {0, 0}, &so.transform());
    // Parts are assigned before the first frame, the point by which a slider without any has been
    // given its own.
    slider.fillRect = bar.GetComponent<UiRect>();  // a fill and, on purpose, no knob
    Object& dd = Element("Mode", {0, 200}, {600, 60});
    auto& dropdown = dd.AddComponent<Dropdown>();
    Object& icon = Element("Icon", {0, 0}, {60, 60}, &dd.transform());
    // An image alone counts as a given part, so no caption text may be added.
    dropdown.captionImage = &icon.AddComponent<Image>();
    Frame();
    // Still one child after the frame: nothing was built beside the given part. The dropdown is
    // held to the same below.
    EXPECT_EQ(so.transform().childCount(), 1);
    EXPECT_FALSE(slider.handleRect);
    EXPECT_EQ(dd.transform().childCount(), 1);
    EXPECT_FALSE(dropdown.captionText);
}

TEST_F(UiTest, FlowLayoutKeepsItsBlocksOnScreenAtEveryShape) {
    // A full-screen panel holding two blocks, as a pause panel holds its buttons and
    // its settings.
    Object& panel = scene().CreateObject("Panel", canvas());
    panel.AddComponent<UiRect>().Stretch();
    Object& flowObj = Element("Flow", {0, 0}, {10, 10}, &panel.transform());
    auto& flow = flowObj.AddComponent<FlowLayout>();
    Object& a = Element("Buttons", {0, 0}, {700, 800}, &flowObj.transform());
    Object& b = Element("Settings", {0, 0}, {460, 760}, &flowObj.transform());
    struct Case {
        int w, h;
        bool stacked;
        bool shrunk;
    };
    // On a 200x1000 screen, matching width and height equally gives a scale of about 0.31 and some
    // 644 units across, too few for a block 700 wide. On 1500x400 it leaves about 744 units of
    // height for a block of 800.
    const Case cases[] = {
        {1280, 720, false, false},   // 16:9
        {2520, 1080, false, false},  // 21:9
        {1024, 768, false, false},   // 4:3
        {720, 1280, true, false},    // tall, though a row would fit too
        {400, 700, true, false},     // a tall window
        {1080, 1920, true, false},   // 9:16
        {200, 1000, true, true},     // narrower than any phone: the column shrinks
        {1500, 400, false, true},    // a strip: the row shrinks
    };
    for (const Case& c : cases) {
        Input::SetScreenSize(c.w, c.h);
        // The layout is brought up to date by a frame, so the blocks are measured only after it.
        Frame();
        const Rect ra = a.GetComponent<UiRect>()->ScreenRect(), rb = b.GetComponent<UiRect>()->ScreenRect();
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(flow.stacked(), c.stacked) << at;
        // A scale below 1 is what counts as shrunk.
        EXPECT_EQ(flow.fitScale() < 1, c.shrunk) << at << " scale " << flow.fitScale();
        for (const Rect& r : {ra, rb}) {
            EXPECT_GE(r.x, 0) << at;
            EXPECT_GE(r.y, 0) << at;
            EXPECT_LE(r.xMax(), c.w) << at;
            EXPECT_LE(r.yMax(), c.h) << at;
        }
        // Two rectangles are apart if one ends before the other begins, on either axis. Touching
        // edges are allowed.
        const bool apart = ra.xMax() <= rb.x || rb.xMax() <= ra.x || ra.y >= rb.yMax() || rb.y >= ra.yMax();
        EXPECT_TRUE(apart) << at << ": the blocks overlap";
        // With y growing upwards, the block on top has the larger y.
        if (c.stacked)
            EXPECT_GT(ra.y, rb.y) << at << ": the first block comes on top";
        else
            EXPECT_LT(ra.x, rb.x) << at << ": the first block comes on the left";
    }
    // A block switched off takes no room: the other one is centred alone.
    Input::SetScreenSize(1280, 720);
    b.SetActive(false);
    Frame();
    // 640 is half the screen's width; room kept for the missing block would push this one to the
    // left.
    EXPECT_NEAR(a.GetComponent<UiRect>()->ScreenRect().center().x, 640, 0.01f);
}

}  // namespace
