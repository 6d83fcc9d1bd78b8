/*
 * Drives a text field through whole app frames, with text and keys scripted ahead for a given
 * frame number. The fixture builds a canvas holding one field, and typing reaches that field only
 * after Focus() has made it the focused control. The tests then compare three things that may
 * differ: the stored text, the text shown on screen with its caret or mask, and the change and
 * submit events.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"

using namespace engine;

namespace {

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Input::Install();
        Input::SetScreenSize(1920, 1080);
        SceneManager::Register("form", [](Scene&) {});
        SceneManager::LoadScene("form");
        SceneManager::ProcessEndOfFrame();
        Object& canvas = scene().CreateObject("Canvas");
        canvas.AddComponent<Canvas>();
        canvas.AddComponent<FocusGroup>();
        canvas_ = &canvas;
        field_ = MakeField(canvas, "Name", {0, 100});
        // One frame with the field in place, before a test touches it.
        Frame();
    }
    void TearDown() override { App::ResetForTests(); }

    static Scene& scene() { return *SceneManager::ActiveScene(); }
    static void Frame() { App::Frame(1 / 60.f); }
    static TextField* MakeField(Object& parent, const char* name, Vec2 at) {
        Object& o = scene().CreateObject(name, &parent.transform());
        auto& r = o.AddComponent<UiRect>();
        r.sizeDelta = {600, 60};
        r.SetAnchoredPosition(at);
        o.AddComponent<Image>();
        return &o.AddComponent<TextField>();
    }
    static void TypeNextFrame(const std::string& text) {
        // Scripted input belongs to a frame number. Time::frameCount + 1 is the frame that the
        // call below runs, so the text has to be scripted before it.
        Input::Script().Type(Time::frameCount + 1, text);
        Frame();
    }
    void Focus() { UiFocus::Of(scene()).SetFocus(field_); }

    Object* canvas_ = nullptr;
    TextField* field_ = nullptr;
};

TEST_F(TextFieldTest, TypingEditsByWholeCharactersWithinTheLimit) {
    struct Case {
        const char* start;
        const char* typed;
        size_t limit;
        const char* result;
        bool changed;
    };
    // The typed text is applied in order, with \b erasing the last character: "Ana" with "\b\bna"
    // passes through "A" and ends as "Ana".
    const Case cases[] = {
        {"", "Ana", 64, "Ana", true},
        {"Ana", "\b\bna", 64, "Ana", true},      // edited back to where it was: still a change
        {"", "\b\b", 64, "", false},             // erasing an empty field is harmless
        {"João", "\b\b", 64, "Jo", true},        // 'ã' is two bytes, erased as one character
        {"a🎵", "\b", 64, "a", true},             // four bytes, one character
        {"", "abcdef", 4, "abcd", true},         // the limit counts characters...
        {"", "ããããã", 4, "ãããã", true},          // ...not bytes
        {"abcd", "\bxy", 4, "abcx", true},       // room made by a backspace is used, no more
        {"", "<b>x</b>", 64, "<b>x</b>", true},  // markup is kept and shown as typed
    };
    Focus();
    for (const Case& c : cases) {
        field_->characterLimit = c.limit;
        // Sets the start text silently and before the listener is added, so that only the typing
        // is counted.
        field_->SetTextWithoutNotify(c.start);
        int changes = 0;
        field_->onValueChanged.AddListener([&](const std::string&) { ++changes; });
        TypeNextFrame(c.typed);
        EXPECT_EQ(field_->text(), c.result) << c.start << " + " << c.typed;
        EXPECT_EQ(changes, c.changed ? 1 : 0) << c.start << " + " << c.typed;  // once a frame
        // The listener holds a reference to this round's counter, which is gone once the round
        // ends.
        field_->onValueChanged.RemoveAllListeners();
    }
    // Shown as plain text: a field never turns typed tags into colours.
    EXPECT_FALSE(field_->textComponent->richText);
    // rfind from position 0 asks whether the text starts with the tags; a caret may follow them.
    // The field still holds the last case's text.
    EXPECT_EQ(field_->textComponent->PlainText().rfind("<b>x</b>", 0), 0u);
}

TEST_F(TextFieldTest, OnlyTheFocusedFieldTakesTypingAndEnterConfirmsIt) {
    TextField* other = MakeField(*canvas_, "Other", {0, -100});
    Frame();
    TypeNextFrame("lost");  // nothing focused yet
    EXPECT_EQ(field_->text(), "");

    std::string submitted;
    field_->onSubmit.AddListener([&](const std::string& s) { submitted = s; });
    Focus();
    TypeNextFrame("a b");  // Space is typed, not a click of the focused control
    // Enter goes into a frame of its own, after the typing, so the submitted text is complete.
    Input::Script().KeyPress(Time::frameCount + 1, Key::Enter);
    Frame();
    EXPECT_EQ(field_->text(), "a b");
    EXPECT_EQ(other->text(), "");
    EXPECT_EQ(submitted, "a b");

    Input::Script().KeyPress(Time::frameCount + 1, Key::Tab);  // Tab walks on to the next field
    Frame();
    EXPECT_EQ(UiFocus::Of(scene()).focused(), other);
    TypeNextFrame("z");
    EXPECT_EQ(other->text(), "z");
    EXPECT_EQ(field_->text(), "a b");
}

TEST_F(TextFieldTest, MaskedFieldNeverShowsItsCharacters) {
    field_->masked = true;
    Object& hint = scene().CreateObject("Hint", &field_->gameObject().transform());
    hint.AddComponent<UiRect>();
    // The hint is tied to the field as its placeholder, which is shown only while the field is
    // empty.
    field_->placeholder = Ref<Graphic>(&hint.AddComponent<Text>());
    Frame();
    EXPECT_TRUE(field_->placeholder->enabled());
    Focus();
    const std::string secret = "qx7\xC3\xA9zk";  // six characters, seven bytes
    for (int frame = 0; frame < 90; ++frame) {   // over a whole caret blink
        // Frame 0 passes with the field focused and still empty; the text arrives in frame 1.
        if (frame == 1) Input::Script().Type(Time::frameCount + 1, secret);
        Frame();
        // The text handed to the screen is checked in every frame, since one frame with a real
        // character in it would already give it away.
        const std::string shown = field_->textComponent->text;
        for (const char* c : {"q", "x", "7", "\xC3\xA9", "z", "k"})
            EXPECT_EQ(shown.find(c), std::string::npos) << shown;
    }
    EXPECT_EQ(field_->text(), secret);
    std::string dots;
    // One dot for each character, so the two-byte é counts once.
    for (int i = 0; i < 6; ++i) dots += TextField::kMaskDot;
    EXPECT_EQ(field_->Shown(), dots);
    EXPECT_FALSE(field_->placeholder->enabled());
    field_->Clear();
    EXPECT_EQ(field_->text(), "");
    // No frame has run since Clear(), so the placeholder returns at once.
    EXPECT_TRUE(field_->placeholder->enabled());
}

TEST_F(TextFieldTest, CaretBlinksOnlyWhileFocused) {
    field_->SetText("Ana");
    auto caretFrames = [&] {
        int on = 0;
        for (int i = 0; i < 60; ++i) {  // one second: one full blink
            Frame();
            // Adds 1 for a frame whose text ends in the caret, and 0 otherwise.
            on += field_->textComponent->text == "Ana|";
        }
        return on;
    };
    EXPECT_EQ(caretFrames(), 0);
    Focus();
    const int on = caretFrames();
    // The caret is on for about half of the 60 frames; the wide bounds leave room for where in the
    // blink the count begins.
    EXPECT_GT(on, 20);
    EXPECT_LT(on, 40);
    UiFocus::Of(scene()).SetFocus(nullptr);
    EXPECT_EQ(caretFrames(), 0);
    // Losing focus must also take away a caret that was showing.
    EXPECT_EQ(field_->textComponent->text, "Ana");
}

}  // namespace
