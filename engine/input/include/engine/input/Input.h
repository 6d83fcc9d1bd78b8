// engine/input: touches, keys, the mouse, gamepad buttons and named buttons, as this
// frame's state. Depends on engine/core only.
//
// Hosts feed raw events between frames (FeedTouch, FeedKey, FeedMouseButton, ...);
// the frame's Input hook (registered by Input::Install) turns them into the state game
// code reads during the frame. Every change is seen for at least one frame: a key
// pressed and released between two frames is down on one frame and up on the next, and
// a tap that lands and lifts between two frames shows as began, then ended.
//
// Coordinates are pixels from the bottom-left corner of the screen. Positions outside
// the screen are held at its edge; positions that are not numbers are dropped.
//
// Named buttons and their default bindings:
//   "LayerUp"    up arrow, W, D, gamepad d-pad up and right, gamepad right shoulder
//   "LayerDown"  down arrow, S, A, gamepad d-pad down and left, gamepad left shoulder
//   "Back"       escape (the phone's back key, Key::Back), the gamepad's back and east buttons
//
// Typed text (the window's text input, already composed by the system's keyboard
// layout and input methods) is kept apart from the keys: inputString() is what was
// typed since the last frame, in UTF-8, with '\b' for each backspace (held ones
// repeat), in the order it was typed. Text fields read it; the keys still go down.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/ScriptedInput.h"

namespace engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;       // pixels from the bottom-left corner
    Vec2 deltaPosition;  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

// The keys and buttons are grouped by kind, several to a line.
// clang-format off
enum class Key : uint8_t {
    None,
    Left, Right, Up, Down,
    Escape, Space, Enter, Tab, Backspace,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Count,
    Back = Escape,  // the phone's back button arrives as escape
};

enum class GamepadButton : uint8_t {
    DPadUp, DPadDown, DPadLeft, DPadRight,
    LeftShoulder, RightShoulder,
    South, East, West, North,
    Start, Select,
    Count,
};
// clang-format on

enum class MouseButton : uint8_t { Left, Right, Middle, Count };

// A named button's bindings: any of them held holds the button.
struct ButtonBinding {
    std::string name;
    std::vector<Key> keys;
    std::vector<GamepadButton> gamepad;
};

class Input {
public:
    // The mouse's left button shows in the touch list as this finger.
    static constexpr int kMouseFingerId = -1;

    // ---- this frame's state (game code) --------------------------------------------
    static int touchCount();
    // Throws std::out_of_range past touchCount() (the frame loop logs it with the object).
    static const Touch& GetTouch(int index);
    static const std::vector<Touch>& touches();

    static int screenWidth();
    static int screenHeight();

    static bool GetKey(Key key);      // held
    static bool GetKeyDown(Key key);  // went down this frame
    static bool GetKeyUp(Key key);    // went up this frame
    static bool anyKeyDown();
    // Typed since the last frame: UTF-8 text, '\b' for a backspace.
    static const std::string& inputString();

    // Unknown names read as not pressed and are named once in the log.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);

    static Vec2 mousePosition();
    static bool GetMouseButton(MouseButton b);
    static bool GetMouseButtonDown(MouseButton b);
    static bool GetMouseButtonUp(MouseButton b);

    static bool gamepadConnected();
    static bool GetGamepadButton(GamepadButton b);
    static bool GetGamepadButtonDown(GamepadButton b);

    // Presses a named button now: down for the rest of this frame, up on the next.
    static void PressButton(std::string_view name);

    // ---- bindings ----------------------------------------------------------------
    static void BindButton(std::string_view name, Key key);
    static void BindButton(std::string_view name, GamepadButton button);
    static void ClearButton(std::string_view name);  // keeps the name, drops its bindings
    static const ButtonBinding* FindButton(std::string_view name);
    static void RestoreDefaultBindings();

    // ---- feeding (hosts) ----------------------------------------------------------
    static void SetScreenSize(int width, int height);
    static void FeedTouch(int fingerId, TouchPhase phase, float x, float y);
    static void FeedKey(Key key, bool down);
    // Typed text from the host. Bytes that are not UTF-8, and control characters, are
    // dropped: a field only ever holds printable text.
    static void FeedText(std::string_view utf8);
    // One backspace of typed text (the host feeds the key's repeats too).
    static void FeedBackspace();
    static void FeedMouseButton(MouseButton button, bool down, float x, float y);
    static void FeedMouseMove(float x, float y);
    static void FeedGamepadButton(GamepadButton button, bool down);
    static void SetGamepadConnected(bool connected);
    // Focus lost: every held key and button goes up, every touch is cancelled.
    static void ReleaseAll();
    static bool mouseActsAsTouch;  // default true

    // ---- the frame ------------------------------------------------------------------
    // Registers the Input hook of the frame loop and starts from a clean state (no
    // touches, nothing held, default bindings). Safe to call again, for instance
    // after App::ResetForTests.
    static void Install();
    // The hook's work: scripted events due this frame, then every fed event.
    static void Update();
    // Scripted touches and key presses for given frames (tests, autoplay).
    static ScriptedInput& Script();
};

}  // namespace engine
