// Menus walked with keys and the gamepad: the focus list of each panel, modal panels,
// activation, dropdown lists, sliders, and the stacks and lists the kit lays out with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"

using namespace engine;

namespace {

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Input::Install();
        Input::SetScreenSize(1920, 1080);  // one unit a pixel
        SceneManager::Register("menu", [](Scene&) {});
        SceneManager::LoadScene("menu");
        SceneManager::ProcessEndOfFrame();
        Object& c = scene().CreateObject("Canvas");
        c.AddComponent<Canvas>();
        canvas_ = &c.transform();
    }
    void TearDown() override { App::ResetForTests(); }

    Scene& scene() { return *SceneManager::ActiveScene(); }
    UiFocus& focus() { return UiFocus::Of(scene()); }
    std::string Focused() { return focus().focused() ? focus().focused()->name() : "(none)"; }

    Object& Element(const std::string& name, Vec2 pos, Vec2 size, Transform* parent) {
        Object& o = scene().CreateObject(name, parent);
        auto& r = o.AddComponent<UiRect>();
        r.sizeDelta = size;
        r.SetAnchoredPosition(pos);
        return o;
    }
    Object& Panel(const std::string& name, bool modal = false) {
        Object& p = scene().CreateObject(name, canvas_);
        p.AddComponent<UiRect>().Stretch();
        p.AddComponent<FocusGroup>().modal = modal;
        return p;
    }
    Button& AddButton(Object& panel, const std::string& name, Vec2 pos) {
        Object& o = Element(name, pos, {200, 80}, &panel.transform());
        o.AddComponent<Image>();
        auto& b = o.AddComponent<Button>();
        b.onClick.AddListener([this, name] { clicked.push_back(name); });
        return b;
    }
    static void Frame() { App::Frame(1 / 60.f); }
    static void Press(Key k) {
        Input::Script().KeyPress(Time::frameCount + 1, k);
        Frame();
        Frame();
    }
    static void Pad(GamepadButton b) {
        Input::FeedGamepadButton(b, true);
        Frame();
        Input::FeedGamepadButton(b, false);
        Frame();
    }

    std::vector<std::string> clicked;
    Transform* canvas_ = nullptr;
};

TEST_F(FocusTest, KeysWalkThePanelsSpatially) {
    // A column of three on the left, two side by side on the right.
    Object& list = Panel("List");
    list.GetComponent<FocusGroup>()->takesFocus = true;
    AddButton(list, "A", {-500, 200});
    AddButton(list, "B", {-500, 0});
    AddButton(list, "C", {-500, -200});
    Object& side = Panel("Side");
    AddButton(side, "Easy", {300, 0});
    AddButton(side, "Play", {600, 0});
    Frame();
    EXPECT_EQ(Focused(), "A") << "a panel that takes the focus gives it to its first control";

    struct Step {
        Key key;
        const char* focused;
    };
    const Step steps[] = {
        {Key::Down, "B"},     {Key::Down, "C"},     {Key::Down, "C"},  // nothing further down: stays
        {Key::Up, "B"},       {Key::Right, "Easy"}, {Key::Right, "Play"},
        {Key::Right, "Play"}, {Key::Left, "Easy"},  {Key::Left, "B"},
    };
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_EQ(Focused(), s.focused) << "after a key press, expected " << s.focused;
    }
    // The d-pad walks the same way; Enter, Space and the south button click.
    Pad(GamepadButton::DPadUp);
    EXPECT_EQ(Focused(), "A");
    Press(Key::Enter);
    Press(Key::Space);
    Pad(GamepadButton::South);
    EXPECT_EQ(clicked, (std::vector<std::string>{"A", "A", "A"}));
    // The frame shows on the focused control.
    Object* frame = focus().focused()->transform().Find("Focus frame")
                        ? &focus().focused()->transform().Find("Focus frame")->gameObject()
                        : nullptr;
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->activeInHierarchy());
}

TEST_F(FocusTest, ModalPanelKeepsTheFocusAndGivesItBack) {
    Object& menu = Panel("Menu");
    menu.GetComponent<FocusGroup>()->takesFocus = true;
    AddButton(menu, "Song", {0, 0});
    AddButton(menu, "Settings", {0, -200});
    Frame();
    Press(Key::Down);
    ASSERT_EQ(Focused(), "Settings");

    Object& dialog = Panel("Dialog", true);
    AddButton(dialog, "Close", {0, 300});
    AddButton(dialog, "Volume", {0, 150});
    Frame();
    EXPECT_EQ(Focused(), "Close") << "a modal panel takes the focus when it opens";
    Press(Key::Down);
    EXPECT_EQ(Focused(), "Volume");
    Press(Key::Down);  // the menu's controls lie below, but the dialog keeps the focus
    EXPECT_EQ(Focused(), "Volume");

    dialog.SetActive(false);
    Frame();
    EXPECT_EQ(Focused(), "Settings") << "closing the dialog returns the focus";

    // A notice that opened before anything had the focus gives it, when it closes, to
    // the first control of the panel that takes the focus.
    focus().SetFocus(nullptr);
    Object& notice = Panel("Notice", true);
    AddButton(notice, "OK", {0, -400});
    Frame();
    ASSERT_EQ(Focused(), "OK");
    notice.SetActive(false);
    Frame();
    EXPECT_EQ(Focused(), "Song");
}

TEST_F(FocusTest, TouchFocusesAndUnreachableControlsAreSkipped) {
    Object& menu = Panel("Menu");
    AddButton(menu, "Top", {0, 200});
    Button& off = AddButton(menu, "Off", {0, 0});
    off.interactable = false;
    AddButton(menu, "Bottom", {0, -200});
    Frame();
    EXPECT_EQ(Focused(), "(none)") << "a panel that does not take the focus leaves it alone";
    Input::Script().Tap(Time::frameCount + 1, 960, 540 - 200);
    Frame();
    EXPECT_EQ(Focused(), "Bottom");
    Press(Key::Up);
    EXPECT_EQ(Focused(), "Top") << "a control that cannot be used is passed over";
}

TEST_F(FocusTest, SliderTakesLeftAndRightAndDropdownListIsWalked) {
    Object& panel = Panel("Settings");
    panel.GetComponent<FocusGroup>()->takesFocus = true;
    Object& so = Element("Volume", {0, 200}, {400, 40}, &panel.transform());
    auto& slider = so.AddComponent<Slider>();
    slider.SetValue(0.5f);
    Object& dobj = Element("Mode", {0, 0}, {400, 60}, &panel.transform());
    dobj.AddComponent<Image>();
    auto& dropdown = dobj.AddComponent<Dropdown>();
    dropdown.AddOptions({"One", "Two", "Three"});
    int changes = 0;
    dropdown.onValueChanged.AddListener([&](int) { ++changes; });
    Frame();
    ASSERT_EQ(Focused(), "Volume");
    Press(Key::Right);
    EXPECT_NEAR(slider.value(), 0.55f, 1e-4f);
    Press(Key::Left);
    Press(Key::Left);
    EXPECT_NEAR(slider.value(), 0.45f, 1e-4f);
    EXPECT_EQ(Focused(), "Volume") << "left and right move the value, not the focus";

    Press(Key::Down);
    ASSERT_EQ(Focused(), "Mode");
    Press(Key::Enter);
    ASSERT_TRUE(dropdown.expanded());
    Press(Key::Down);
    Press(Key::Down);
    Press(Key::Down);  // the list ends at its last entry
    Press(Key::Enter);
    EXPECT_FALSE(dropdown.expanded());
    EXPECT_EQ(dropdown.value(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Focused(), "Mode") << "choosing an entry brings the focus back to the dropdown";

    // Back closes an open list and says so, so the screen's own back button stays put.
    Press(Key::Enter);
    ASSERT_TRUE(dropdown.expanded());
    Input::Script().KeyPress(Time::frameCount + 1, Key::Back);
    Frame();
    EXPECT_TRUE(focus().backTaken());
    EXPECT_FALSE(dropdown.expanded());
    EXPECT_EQ(dropdown.value(), 2);
    Frame();
    EXPECT_FALSE(focus().backTaken());
}

TEST_F(FocusTest, StacksPlaceChildrenAndListsScrollTheFocusIntoView) {
    // A column: 100-high children 20 apart from the top, one switched off taking no room.
    Object& col = Element("Column", {0, 0}, {300, 600}, canvas_);
    auto& stack = col.AddComponent<StackLayout>();
    stack.spacing = 20;
    Object& a = Element("a", {0, 0}, {200, 100}, &col.transform());
    Object& gone = Element("gone", {0, 0}, {200, 100}, &col.transform());
    Object& b = Element("b", {0, 0}, {200, 50}, &col.transform());
    gone.SetActive(false);
    stack.Apply();
    // The column's top edge is at 540 + 300 = 840.
    EXPECT_NEAR(a.GetComponent<UiRect>()->ScreenRect().yMax(), 840, 1e-3f);
    EXPECT_NEAR(b.GetComponent<UiRect>()->ScreenRect().yMax(), 840 - 120, 1e-3f);
    EXPECT_NEAR(stack.ContentLength(), 170, 1e-3f);

    // A list 250 high holding five entries of 100, 10 apart: two show at a time.
    Object& panel = Panel("Songs");
    Object& lo = Element("List", {0, 0}, {400, 250}, &panel.transform());
    auto& list = lo.AddComponent<ScrollList>();
    list.spacing = 10;
    std::vector<Object*> entries;
    for (int i = 0; i < 5; ++i) {
        Object& e = Element("Song " + std::to_string(i), {0, 0}, {400, 100}, &lo.transform());
        e.AddComponent<Image>();
        e.AddComponent<Button>();
        entries.push_back(&e);
    }
    list.Apply();
    auto shown = [&] {
        std::string s;
        for (Object* e : entries) s += GroupOpacity::EffectiveAlpha(*e) > 0 ? '#' : '.';
        return s;
    };
    EXPECT_EQ(shown(), "##...");
    EXPECT_NEAR(list.Overflow(), 540 - 250, 1e-3f);
    // A hidden entry takes no touch: the tap lands on nothing.
    Frame();
    const Rect hidden = entries[3]->GetComponent<UiRect>()->ScreenRect();
    EXPECT_EQ(UiLayout::Raycast(scene(), hidden.center()).selectable, nullptr);

    focus().SetFocus(entries[0]->GetComponent<Button>());
    for (int i = 0; i < 3; ++i) Press(Key::Down);
    EXPECT_EQ(Focused(), "Song 3");
    EXPECT_EQ(shown(), "..##.") << "the list scrolled the least that shows the focused entry";
    Press(Key::Up);
    Press(Key::Up);
    Press(Key::Up);
    EXPECT_EQ(shown(), "##...");
    list.ScrollTo(1e6f);
    EXPECT_NEAR(list.scroll(), list.Overflow(), 1e-3f);
    EXPECT_EQ(shown(), "...##");
}

}  // namespace
