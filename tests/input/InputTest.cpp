/*
 * Feeds touches, keys, pad buttons, mouse and text into the engine's Input and checks what a game
 * would read from it. Fed input is not readable at once: a test feeds, steps the engine by one
 * frame, then reads, so the order of those three is what most cases depend on. Presses, releases
 * and typed text show for a single frame, while a held key or finger stays until it is let go.
 * Input, Time and Haptics are static state shared by the whole process, so the fixture resets the
 * engine around each test. Scripted input and a press made from inside a frame are covered too, as
 * is vibration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Core.h"
#include "engine/input/Haptics.h"
#include "engine/input/Input.h"

using namespace engine;

namespace {

// SetUp is also called by hand in the middle of a test to get a clean engine between cases, so it
// has to work on one that is already running.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Input::Install();
        Haptics::ResetForTests();
    }
    void TearDown() override { App::ResetForTests(); }
    // The tests count frames, not seconds; the step is a plain sixtieth of a second.
    static void Frame() { App::Frame(1 / 60.f); }
    // Lists the phases in the order Input holds the touches, so comparing the result checks the
    // order of the fingers as well as their phases.
    static std::vector<TouchPhase> Phases() {
        std::vector<TouchPhase> out;
        for (const Touch& t : Input::touches()) out.push_back(t.phase);
        return out;
    }
};

TEST_F(InputTest, TouchGoesThroughItsPhasesOverFrames) {
    using P = TouchPhase;
    Input::FeedTouch(3, P::Began, 100, 200);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).phase, P::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{100, 200}));

    // Nothing was fed for this frame, so a finger that is still down turns Stationary.
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, P::Stationary);

    Input::FeedTouch(3, P::Moved, 110, 190);
    // Two moves before one frame merge into one. The position is the last one fed, and the delta
    // runs from the previous frame's position: from (100, 200) to (130, 180) gives (30, -20).
    Input::FeedTouch(3, P::Moved, 130, 180);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, P::Moved);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{130, 180}));
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{30, -20}));

    Input::FeedTouch(3, P::Ended, 130, 180);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, P::Ended);
    // An ended touch can be read for one frame. After that the list is empty and index 0 is out of
    // range, which throws.
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST_F(InputTest, QuickChangesBetweenFramesAreSpreadSoNoneIsLost) {
    using P = TouchPhase;
    // A tap that lands and lifts between two frames: began, then ended.
    Input::FeedTouch(0, P::Began, 10, 10);
    // A finger shows one phase per frame, so this lift waits for the next one. The wait holds back
    // only its own finger: finger 7, fed after the lift, still begins on the first frame.
    Input::FeedTouch(0, P::Ended, 10, 10);
    // Two fingers landing together keep the order they landed in.
    Input::FeedTouch(7, P::Began, 900, 10);
    Frame();
    EXPECT_EQ(Phases(), (std::vector<P>{P::Began, P::Began}));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 7);
    Frame();
    EXPECT_EQ(Phases(), (std::vector<P>{P::Ended, P::Stationary}));

    // A key pressed and released between frames: down (and held) on one, up on the next.
    Input::FeedKey(Key::Space, true);
    Input::FeedKey(Key::Space, false);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(Key::Space));
    EXPECT_TRUE(Input::GetKey(Key::Space));
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(Key::Space));
    EXPECT_FALSE(Input::GetKey(Key::Space));
    Frame();
    EXPECT_FALSE(Input::GetKeyUp(Key::Space));
}

TEST_F(InputTest, KeysGoDownAreHeldAndGoUp) {
    Input::FeedKey(Key::Escape, true);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(Key::Back));  // escape is the back key
    EXPECT_TRUE(Input::anyKeyDown());
    Input::FeedKey(Key::Escape, true);  // the system's key repeat
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(Key::Escape));
    EXPECT_TRUE(Input::GetKey(Key::Escape));
    Input::FeedKey(Key::Escape, false);
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(Key::Escape));
    EXPECT_FALSE(Input::GetKey(Key::Escape));
}

TEST_F(InputTest, NamedButtonsFollowTheirDefaultBindings) {
    // usePad picks which of key and pad is fed; the other is left at its default and not read.
    struct Case {
        const char* what;
        Key key;
        GamepadButton pad;
        bool usePad;
        const char* button;
    };
    const Case cases[] = {
        {"up arrow", Key::Up, {}, false, "LayerUp"},
        {"W", Key::W, {}, false, "LayerUp"},
        {"down arrow", Key::Down, {}, false, "LayerDown"},
        {"S", Key::S, {}, false, "LayerDown"},
        {"d-pad up", {}, GamepadButton::DPadUp, true, "LayerUp"},
        {"right shoulder", {}, GamepadButton::RightShoulder, true, "LayerUp"},
        {"d-pad down", {}, GamepadButton::DPadDown, true, "LayerDown"},
        {"left shoulder", {}, GamepadButton::LeftShoulder, true, "LayerDown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh start the key held by the previous case would keep its button down, and
        // the next key bound to that button would give no new press. The pad has to be connected
        // after the reset and before its button is fed.
        SetUp();
        Input::SetGamepadConnected(true);
        if (c.usePad)
            Input::FeedGamepadButton(c.pad, true);
        else
            Input::FeedKey(c.key, true);
        Frame();
        EXPECT_TRUE(Input::GetButtonDown(c.button));
        EXPECT_TRUE(Input::GetButton(c.button));
        EXPECT_FALSE(Input::GetButtonDown(std::string(c.button) == "LayerUp" ? "LayerDown" : "LayerUp"));
        Frame();
        EXPECT_FALSE(Input::GetButtonDown(c.button));  // down counts on its own frame only
        EXPECT_TRUE(Input::GetButton(c.button));
    }

    // Holding W and then pressing the up arrow too is no second press.
    SetUp();
    Input::FeedKey(Key::W, true);
    Frame();
    Input::FeedKey(Key::Up, true);
    Frame();
    EXPECT_FALSE(Input::GetButtonDown("LayerUp"));

    // A pad that is not connected presses nothing.
    SetUp();
    Input::FeedGamepadButton(GamepadButton::DPadUp, true);
    Frame();
    EXPECT_FALSE(Input::GetButton("LayerUp"));
}

TEST_F(InputTest, UnknownButtonReadsUnpressedAndIsNamedOnce) {
    LogCapture log;
    Frame();
    EXPECT_FALSE(Input::GetButtonDown("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("\"Jump\""));

    // A name bound at run time works like the default ones from then on.
    Input::BindButton("Jump", Key::Space);
    Input::FeedKey(Key::Space, true);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
}

TEST_F(InputTest, ScriptedInputActsOnItsFrames) {
    Frame();  // frame 1
    // The entries are queued out of frame order, and each waits for its own frame. A press or tap
    // also brings its own release one frame later: the key is down at now + 1 and up at now + 2,
    // the tap lifts at now + 3, and the button is up at now + 4, when nothing is pending.
    int64_t now = Time::frameCount;
    Input::Script().Tap(now + 2, 640, 100);
    Input::Script().KeyPress(now + 1, Key::Right);
    Input::Script().ButtonPress(now + 3, "LayerDown");

    Frame();  // now + 1
    EXPECT_TRUE(Input::GetKeyDown(Key::Right));
    EXPECT_EQ(Input::touchCount(), 0);
    Frame();  // now + 2
    EXPECT_TRUE(Input::GetKeyUp(Key::Right));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{640, 100}));
    Frame();  // now + 3
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetButtonDown("LayerDown"));
    Frame();
    EXPECT_TRUE(Input::GetButtonUp("LayerDown"));
    EXPECT_EQ(Input::Script().Pending(), 0u);
}

TEST_F(InputTest, PressButtonActsAtOnceAndReleasesNextFrame) {
    // The autoplay presses from inside the frame; whoever reads after it sees the press.
    struct Autoplay : Component {
        void OnUpdate() override {
            if (Time::frameCount == 2) Input::PressButton("LayerUp");
        }
    };
    struct Reader : Component {
        // Every frame that reports an edge is recorded, so a repeated or late one fails the
        // comparison as surely as a missing one.
        std::vector<int64_t> downs, ups;
        void OnUpdate() override {
            if (Input::GetButtonDown("LayerUp")) downs.push_back(Time::frameCount);
            if (Input::GetButtonUp("LayerUp")) ups.push_back(Time::frameCount);
        }
    };
    SceneManager::Register("test", [](Scene&) {});
    SceneManager::LoadScene("test");
    // Finishes the scene load without spending a frame, so the scene is there to build in and the
    // loop below starts at frame 1.
    SceneManager::ProcessEndOfFrame();
    Object& o = SceneManager::ActiveScene()->CreateObject("Player");
    // Added before the reader so that its press comes first within frame 2; the reader then sees
    // the press on 2 and the release on 3.
    o.AddComponent<Autoplay>();
    auto& reader = o.AddComponent<Reader>();
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(reader.downs, std::vector<int64_t>{2});
    EXPECT_EQ(reader.ups, std::vector<int64_t>{3});
}

TEST_F(InputTest, MouseActsAsOneTouch) {
    Input::FeedMouseButton(MouseButton::Left, true, 50, 60);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, Input::kMouseFingerId);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::GetMouseButtonDown(MouseButton::Left));
    Input::FeedMouseMove(80, 60);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::mousePosition(), (Vec2{80, 60}));
    Input::FeedMouseButton(MouseButton::Left, false, 80, 60);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);

    // Moving without a button held is no touch; the right button is none either.
    Input::FeedMouseMove(10, 10);
    Input::FeedMouseButton(MouseButton::Right, true, 10, 10);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, BadPositionsAreHeldToTheScreenOrDropped) {
    LogCapture log;
    Input::SetScreenSize(800, 600);
    // On the 800 by 600 screen, x is raised from -50 to 0 and y lowered from 9000 to 600, the edge
    // itself being allowed. Finger 2 has no usable position to begin at, so it never becomes a
    // touch.
    Input::FeedTouch(1, TouchPhase::Began, -50, 9000);
    Input::FeedTouch(2, TouchPhase::Began, NAN, 10);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{0, 600}));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "not a number"));
    // A lift with a broken position still lifts the finger.
    Input::FeedTouch(1, TouchPhase::Ended, NAN, NAN);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // The touch keeps its last good position.
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{0, 600}));
}

TEST_F(InputTest, ReleaseAllLetsGoOfEverything) {
    Input::FeedKey(Key::Left, true);
    Input::FeedTouch(4, TouchPhase::Began, 5, 5);
    Frame();
    // The key gets an ordinary release, but the touch ends as Canceled, which lets a game tell it
    // from a real lift. Both show on the next frame.
    Input::ReleaseAll();
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(Key::Left));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, VibrateRumblesAPadOrOnlyLogs) {
    LogCapture log;
    Haptics::Vibrate();
    EXPECT_EQ(log.Count(LogLevel::Info), 1);

    log.Clear();
    int rumbles = 0;
    // The callback's result says whether a pad rumbled: true means no log line, false falls back
    // to logging. This one holds the local counter by reference, so it must not stay installed
    // after the test; the one set below replaces it.
    Haptics::SetRumble([&](float strength, int ms) {
        EXPECT_GT(strength, 0);
        EXPECT_GT(ms, 0);
        ++rumbles;
        return true;
    });
    Haptics::Vibrate();
    EXPECT_EQ(rumbles, 1);
    EXPECT_EQ(log.Count(LogLevel::Info), 0);

    Haptics::SetRumble([](float, int) { return false; });  // the pad was unplugged
    Haptics::Vibrate();
    EXPECT_EQ(log.Count(LogLevel::Info), 1);
    // All three calls count, whether or not a pad rumbled.
    EXPECT_EQ(Haptics::vibrationCount(), 3);
}

}  // namespace

namespace {

TEST_F(InputTest, TypedTextKeepsOnlyPrintableUtf8ForOneFrame) {
    struct Case {
        const char* fed;
        const char* kept;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"ação", "ação"},                          // two-byte characters
        {"\xE2\x82\xAC \xF0\x9F\x8E\xB5", "€ 🎵"},  // three and four bytes
        {"a\tb\nc\x7f", "abc"},                    // control characters are no text
        {"x\x80y", "xy"},                          // a stray continuation byte
        {"\xC3", ""},                              // a cut sequence
        {"\xC0\xAF", ""},                          // an overlong slash
        {"\xED\xA0\x80", ""},                      // a lone surrogate
        {"\xF4\x90\x80\x80", ""},                  // past the last code point
    };
    // No reset is needed between cases, since each frame's text replaces the last. A bad sequence
    // drops only itself: the x and y around the stray byte both stay.
    for (const Case& c : cases) {
        Input::FeedText(c.fed);
        Frame();
        EXPECT_EQ(Input::inputString(), c.kept) << "fed " << c.fed;
    }
    Frame();
    EXPECT_EQ(Input::inputString(), "");  // read for one frame only

    // Backspaces keep their place among the characters, from the host or the script.
    Input::FeedText("ab");
    Input::FeedBackspace();
    Input::FeedText("c");
    // Scripted text for a frame follows what the host fed for it. Backspaces are passed on, not
    // applied, so the reader has to delete: taken in order, this string leaves "ae".
    Input::Script().Type(Time::frameCount + 1, "d\b\be");
    Frame();
    EXPECT_EQ(Input::inputString(), "ab\bcd\b\be");
}

}  // namespace
