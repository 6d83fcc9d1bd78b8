/*
 * Turns touch, key, mouse, gamepad and text events into a per-frame picture that the getters read.
 * The Feed calls check and queue their input; Update, hooked in by Install, adds the scripted
 * events that are due, clears last frame's edges, applies the queue in order and then works out
 * the named buttons. A key, button or finger goes down or up at most once a frame, and an event
 * that would be a second change stays queued, so a quick tap is still seen as down and then up.
 * Everything is kept in one State reached through S(). PressButton bypasses the queue and writes a
 * named button's state at once.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

constexpr size_t kKeys = static_cast<size_t>(Key::Count);
constexpr size_t kPads = static_cast<size_t>(GamepadButton::Count);
constexpr size_t kMouse = static_cast<size_t>(MouseButton::Count);

// One queued event of any device. x and y are filled for touch and mouse events, down for the
// on/off kinds, and phase matters to touches alone.
struct RawEvent {
    enum class Kind : uint8_t { Touch, Key, MouseButton, MouseMove, Pad } kind;
    int id = 0;  // finger id, or the key / button code
    TouchPhase phase = TouchPhase::Began;
    float x = 0, y = 0;
    bool down = false;
};

// One on/off channel (a key, a gamepad button, a mouse button) for one frame: at most
// one change is applied per frame, and once an event waits, later ones wait behind it.
template <size_t N>
struct Switches {
    // held lasts from frame to frame; the other four describe the current frame and are wiped by
    // NewFrame.
    std::array<bool, N> held{}, down{}, up{}, changed{}, waiting{};
    void NewFrame() {
        down.fill(false);
        up.fill(false);
        changed.fill(false);
        waiting.fill(false);
    }
    // False when the event must wait for the next frame.
    bool Apply(size_t i, bool d) {
        if (i >= N) return true;  // not a known code: nothing to keep
        // With down, up, down fed in one frame, the first down applies and the up waits. The
        // second down must wait as well: it matches held, so without the waiting flag it would be
        // swallowed as a repeat, and the up applied next frame would leave the switch off.
        if (waiting[i] || (changed[i] && held[i] != d)) {
            waiting[i] = true;
            return false;
        }
        if (held[i] == d) return true;  // a repeat, or a release of something not held
        held[i] = d;
        (d ? down : up)[i] = true;
        changed[i] = true;
        return true;
    }
};

// What has happened to one finger in this frame. The list is emptied by each Update, so a finger
// without an entry has had no event applied yet.
struct FingerFrame {
    int id;
    bool changed;  // began or ended this frame
    bool waiting;
};

struct ButtonState {
    ButtonBinding binding;
    bool held = false, down = false, up = false;
    bool scripted = false;  // pressed by the script this frame
};

struct State {
    int width = 1280, height = 720;
    std::vector<Touch> touches;
    std::vector<FingerFrame> fingers;
    // Update moves events that can't be applied yet into waiting, then swaps the two lists, so
    // waiting is empty between frames.
    std::vector<RawEvent> queue, waiting;
    Switches<kKeys> keys;
    Switches<kPads> pads;
    Switches<kMouse> mouse;
    Vec2 mousePos;
    bool padConnected = false;
    std::vector<ButtonState> buttons;
    std::vector<std::string> warnedNames;
    bool warnedBadTouch = false;
    ScriptedInput script;
    std::string typedQueue, typed;  // fed since the last frame; this frame's
    // 0 means that no hook has been added yet; Install tests this before removing the old one.
    int hookId = 0;
};

State& S() {
    static State s;
    return s;
}

ButtonState* Find(std::string_view name) {
    for (auto& b : S().buttons)
        if (b.binding.name == name) return &b;
    return nullptr;
}

ButtonState* FindOrWarn(std::string_view name) {
    if (ButtonState* b = Find(name)) return b;
    auto& warned = S().warnedNames;
    // Getters may ask for the same wrong name every frame, so each name is logged once and then
    // remembered until Install clears the list.
    if (std::find(warned.begin(), warned.end(), name) == warned.end()) {
        warned.emplace_back(name);
        Log::Error("there is no input button named \"" + std::string(name) + "\"");
    }
    return nullptr;
}

// The returned reference points into the button vector, so it holds only until another button is
// added or the list is rebuilt.
ButtonState& FindOrMake(std::string_view name) {
    if (ButtonState* b = Find(name)) return *b;
    S().buttons.push_back({});
    S().buttons.back().binding.name = std::string(name);
    return S().buttons.back();
}

// The length of the well-formed UTF-8 sequence at the start of `s`, 0 when it is not
// one (a stray continuation byte, a cut sequence, an overlong form, a surrogate).
size_t Utf8Length(std::string_view s) {
    // Byte 0 is read before any length check, so `s` must not be empty; FeedText's loop condition
    // sees to that.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    // Keeps the payload bits of the lead byte; the loop then adds six bits per continuation byte.
    // For C3 A9, n is 2, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. C0 80 decodes to 0, which is below
    // 0x80, so it is refused as overlong.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

Vec2 ClampToScreen(float x, float y) {
    // Both ends are allowed, so x may equal the width. std::clamp needs the low bound not above
    // the high one, which holds because the size is never below 1.
    return {std::clamp(x, 0.0f, float(S().width)), std::clamp(y, 0.0f, float(S().height))};
}

FingerFrame& FingerState(int id) {
    for (auto& f : S().fingers)
        if (f.id == id) return f;
    S().fingers.push_back({id, false, false});
    return S().fingers.back();
}

Touch* FindTouch(int id) {
    for (auto& t : S().touches)
        if (t.fingerId == id) return &t;
    return nullptr;
}

bool Finished(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

// False when the event must wait for the next frame.
bool ApplyTouch(int id, TouchPhase phase, Vec2 pos) {
    // The reference into fingers stays good through this call, as only touches can grow below.
    FingerFrame& f = FingerState(id);
    Touch* t = FindTouch(id);
    auto wait = [&] {
        f.waiting = true;
        return false;
    };
    switch (phase) {
        case TouchPhase::Began:
            // A finger that ended this frame is still listed, so a new landing waits until Update
            // has removed the old touch. Past this test, a touch that is found is one still down.
            if (f.waiting || f.changed) return wait();
            if (t) {  // a second landing of a finger that is down: read it as a move
                t->deltaPosition = t->deltaPosition + (pos - t->position);
                t->position = pos;
                if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
                return true;
            }
            S().touches.push_back({id, pos, {}, TouchPhase::Began});
            f.changed = true;
            return true;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (f.waiting) return wait();
            if (!t || Finished(t->phase)) return true;  // nothing down to move
            // Deltas add up over the frame: moves from x 100 to 110 and then 125 give 10 + 15 =
            // 25, the full distance since the last frame.
            t->deltaPosition = t->deltaPosition + (pos - t->position);
            t->position = pos;
            // A finger that lands and moves in one frame keeps Began, so readers do not miss the
            // landing; its position and delta still follow the move.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            return true;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (!t) return !f.waiting;  // lifting a finger that never landed: nothing to do
            // A lift in the landing frame waits for the next one. A second lift in the same frame
            // waits too, and is then dropped because the touch is gone by that time.
            if (f.waiting || f.changed) return wait();
            t->deltaPosition = t->deltaPosition + (pos - t->position);
            t->position = pos;
            t->phase = phase;
            f.changed = true;
            return true;
    }
    return true;
}

// Returns false when the event has to stay queued for the next frame.
bool ApplyEvent(const RawEvent& e) {
    State& s = S();
    switch (e.kind) {
        case RawEvent::Kind::Touch: return ApplyTouch(e.id, e.phase, {e.x, e.y});
        case RawEvent::Kind::Key: return s.keys.Apply(static_cast<size_t>(e.id), e.down);
        case RawEvent::Kind::Pad: return s.pads.Apply(static_cast<size_t>(e.id), e.down);
        case RawEvent::Kind::MouseButton: {
            // Compared with the state after Apply, so that a repeated press or a stray release
            // sends nothing to the mouse's finger. The modulo keeps the index in range for an
            // unknown code, which Apply ignores.
            bool wasHeld = s.mouse.held[static_cast<size_t>(e.id) % kMouse];
            if (!s.mouse.Apply(static_cast<size_t>(e.id), e.down)) return false;
            s.mousePos = {e.x, e.y};
            bool changed = wasHeld != s.mouse.held[static_cast<size_t>(e.id) % kMouse];
            if (changed && e.id == static_cast<int>(MouseButton::Left) && Input::mouseActsAsTouch)
                ApplyTouch(Input::kMouseFingerId, e.down ? TouchPhase::Began : TouchPhase::Ended, {e.x, e.y});
            return true;
        }
        case RawEvent::Kind::MouseMove:
            s.mousePos = {e.x, e.y};
            if (Input::mouseActsAsTouch && s.mouse.held[static_cast<size_t>(MouseButton::Left)])
                ApplyTouch(Input::kMouseFingerId, TouchPhase::Moved, {e.x, e.y});
            return true;
    }
    return true;
}

void Queue(RawEvent e) { S().queue.push_back(e); }

void DefaultBindings() {
    auto& b = S().buttons;
    // Rebuilding drops custom bindings and the old held flags, so a button whose key stays held
    // counts as newly down at the next Update.
    b.clear();
    // A layer up is a step to the right on screen (layer 1 is the left lane), so the
    // right-hand keys and pad directions join the up ones.
    b.push_back({{"LayerUp",
                  {Key::Up, Key::W, Key::D},
                  {GamepadButton::DPadUp, GamepadButton::DPadRight, GamepadButton::RightShoulder}}});
    b.push_back({{"LayerDown",
                  {Key::Down, Key::S, Key::A},
                  {GamepadButton::DPadDown, GamepadButton::DPadLeft, GamepadButton::LeftShoulder}}});
    b.push_back({{"Back", {Key::Back}, {GamepadButton::Select, GamepadButton::East}}});
}

}  // namespace

bool Input::mouseActsAsTouch = true;

// ---- state ---------------------------------------------------------------------------

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

const Touch& Input::GetTouch(int index) {
    if (index < 0 || index >= touchCount())
        throw std::out_of_range("touch " + std::to_string(index) + " asked for, but " + std::to_string(touchCount()) +
                                " touches are on the screen");
    return S().touches[static_cast<size_t>(index)];
}

const std::vector<Touch>& Input::touches() { return S().touches; }

int Input::screenWidth() { return S().width; }
int Input::screenHeight() { return S().height; }

bool Input::GetKey(Key key) { return static_cast<size_t>(key) < kKeys && S().keys.held[static_cast<size_t>(key)]; }
bool Input::GetKeyDown(Key key) { return static_cast<size_t>(key) < kKeys && S().keys.down[static_cast<size_t>(key)]; }
bool Input::GetKeyUp(Key key) { return static_cast<size_t>(key) < kKeys && S().keys.up[static_cast<size_t>(key)]; }

bool Input::anyKeyDown() {
    // Covers keys and mouse buttons, not the gamepad.
    const auto& d = S().keys.down;
    return std::any_of(d.begin(), d.end(), [](bool v) { return v; }) ||
           std::any_of(S().mouse.down.begin(), S().mouse.down.end(), [](bool v) { return v; });
}

bool Input::GetButton(std::string_view name) {
    ButtonState* b = FindOrWarn(name);
    return b && b->held;
}
bool Input::GetButtonDown(std::string_view name) {
    ButtonState* b = FindOrWarn(name);
    return b && b->down;
}
bool Input::GetButtonUp(std::string_view name) {
    ButtonState* b = FindOrWarn(name);
    return b && b->up;
}

Vec2 Input::mousePosition() { return S().mousePos; }
bool Input::GetMouseButton(MouseButton b) { return S().mouse.held[static_cast<size_t>(b) % kMouse]; }
bool Input::GetMouseButtonDown(MouseButton b) { return S().mouse.down[static_cast<size_t>(b) % kMouse]; }
bool Input::GetMouseButtonUp(MouseButton b) { return S().mouse.up[static_cast<size_t>(b) % kMouse]; }

bool Input::gamepadConnected() { return S().padConnected; }
bool Input::GetGamepadButton(GamepadButton b) {
    return static_cast<size_t>(b) < kPads && S().pads.held[static_cast<size_t>(b)];
}
bool Input::GetGamepadButtonDown(GamepadButton b) {
    return static_cast<size_t>(b) < kPads && S().pads.down[static_cast<size_t>(b)];
}

void Input::PressButton(std::string_view name) {
    ButtonState* b = FindOrWarn(name);
    if (!b || b->held) return;
    // Takes effect at once, without the queue. Update recomputes held from the bindings, so if
    // nothing bound is held the button reads down now and up after the next Update.
    b->held = true;
    b->down = true;
    b->up = false;
}

// ---- bindings --------------------------------------------------------------------------

void Input::BindButton(std::string_view name, Key key) {
    auto& keys = FindOrMake(name).binding.keys;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

void Input::BindButton(std::string_view name, GamepadButton button) {
    auto& pads = FindOrMake(name).binding.gamepad;
    if (std::find(pads.begin(), pads.end(), button) == pads.end()) pads.push_back(button);
}

void Input::ClearButton(std::string_view name) {
    // A name not known yet is created with no bindings, so asking for it later logs no error. If
    // the button was held, the next Update reports it as up.
    ButtonState& b = FindOrMake(name);
    b.binding.keys.clear();
    b.binding.gamepad.clear();
}

// Gives nullptr for an unknown name and logs nothing. The pointer goes stale when a button is
// added or the defaults are restored.
const ButtonBinding* Input::FindButton(std::string_view name) {
    ButtonState* b = Find(name);
    return b ? &b->binding : nullptr;
}

void Input::RestoreDefaultBindings() { DefaultBindings(); }

// ---- feeding ---------------------------------------------------------------------------

void Input::SetScreenSize(int width, int height) {
    // At least 1, so that ClampToScreen has a valid range.
    S().width = std::max(width, 1);
    S().height = std::max(height, 1);
}

void Input::FeedTouch(int fingerId, TouchPhase phase, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        if (!S().warnedBadTouch) Log::Warning("input: a touch position that is not a number was dropped");
        S().warnedBadTouch = true;
        // A lift must still lift, or the finger would stay down for good.
        if (phase != TouchPhase::Ended && phase != TouchPhase::Canceled) return;
        // Uses the position the finger is listed with, if it has one.
        Touch* t = FindTouch(fingerId);
        x = t ? t->position.x : 0;
        y = t ? t->position.y : 0;
    }
    Vec2 p = ClampToScreen(x, y);
    Queue({RawEvent::Kind::Touch, fingerId, phase, p.x, p.y, false});
}

void Input::FeedKey(Key key, bool down) { Queue({RawEvent::Kind::Key, static_cast<int>(key), {}, 0, 0, down}); }

void Input::FeedText(std::string_view utf8) {
    std::string& out = S().typedQueue;
    while (!utf8.empty()) {
        const size_t n = Utf8Length(utf8);
        if (n == 0) {
            // Skips one byte and tries again, so the text after a bad sequence survives: E2 82 'A'
            // loses two bytes and keeps the A. Each call is decoded by itself, so a character has
            // to arrive whole in one call.
            utf8.remove_prefix(1);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(utf8[0]);
        // Control characters and DEL are left out. That includes '\b', which is why a backspace
        // has its own call, FeedBackspace.
        if (n > 1 || (c >= 0x20 && c != 0x7F)) out.append(utf8.substr(0, n));
        utf8.remove_prefix(n);
    }
}

void Input::FeedBackspace() { S().typedQueue.push_back('\b'); }

const std::string& Input::inputString() { return S().typed; }

void Input::FeedMouseButton(MouseButton button, bool down, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        // The press or release still counts, at the last known position; FeedMouseMove simply
        // drops such an event.
        x = S().mousePos.x;
        y = S().mousePos.y;
    }
    Vec2 p = ClampToScreen(x, y);
    Queue({RawEvent::Kind::MouseButton, static_cast<int>(button), {}, p.x, p.y, down});
}

void Input::FeedMouseMove(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    Vec2 p = ClampToScreen(x, y);
    Queue({RawEvent::Kind::MouseMove, 0, {}, p.x, p.y, false});
}

void Input::FeedGamepadButton(GamepadButton button, bool down) {
    Queue({RawEvent::Kind::Pad, static_cast<int>(button), {}, 0, 0, down});
}

void Input::SetGamepadConnected(bool connected) {
    S().padConnected = connected;
    // Held pad buttons are released through the queue, so their up edges appear in the next Update
    // like any other release.
    if (!connected)
        for (size_t i = 0; i < kPads; ++i)
            if (S().pads.held[i]) FeedGamepadButton(static_cast<GamepadButton>(i), false);
}

void Input::ReleaseAll() {
    // Only queues the releases; the held states change in the next Update.
    State& s = S();
    for (size_t i = 0; i < kKeys; ++i)
        if (s.keys.held[i]) FeedKey(static_cast<Key>(i), false);
    for (size_t i = 0; i < kPads; ++i)
        if (s.pads.held[i]) FeedGamepadButton(static_cast<GamepadButton>(i), false);
    for (size_t i = 0; i < kMouse; ++i)
        if (s.mouse.held[i])
            Queue({RawEvent::Kind::MouseButton, static_cast<int>(i), {}, s.mousePos.x, s.mousePos.y, false});
    // The mouse's finger is skipped because the left button's release, queued above, ends that
    // touch.
    for (const Touch& t : s.touches)
        if (!Finished(t.phase) && t.fingerId != kMouseFingerId)
            Queue({RawEvent::Kind::Touch, t.fingerId, TouchPhase::Canceled, t.position.x, t.position.y, false});
}

// ---- the frame ---------------------------------------------------------------------------

void Input::Install() {
    State& s = S();
    // Without this, a second Install would leave two hooks, and the second Update of a frame would
    // wipe the edges set by the first.
    if (s.hookId) App::RemoveHook(s.hookId);
    int width = 1280, height = 720;
    s.width = width;
    s.height = height;
    s.touches.clear();
    s.fingers.clear();
    s.queue.clear();
    s.waiting.clear();
    s.keys = {};
    s.pads = {};
    s.mouse = {};
    s.mousePos = {};
    s.padConnected = false;
    s.warnedNames.clear();
    s.warnedBadTouch = false;
    s.script.Clear();
    s.typedQueue.clear();
    s.typed.clear();
    mouseActsAsTouch = true;
    DefaultBindings();
    s.hookId = App::AddHook(FramePhase::Input, [] { Update(); });
}

ScriptedInput& Input::Script() { return S().script; }

void Input::Update() {
    State& s = S();

    // Scripted events due by now join the queue behind what the host fed.
    for (auto& b : s.buttons) b.scripted = false;
    auto& script = s.script.events_;
    if (!script.empty()) {
        for (const auto& e : script) {
            // Events whose frame has already passed are taken too, so one queued late for frame 10
            // is fed at frame 12.
            if (e.frame > Time::frameCount) continue;
            switch (e.kind) {
                case ScriptedInput::Event::Kind::Touch: FeedTouch(e.fingerId, e.phase, e.x, e.y); break;
                case ScriptedInput::Event::Kind::Key: FeedKey(e.key, e.down); break;
                case ScriptedInput::Event::Kind::Button:
                    // Goes straight to the button and not through the queue. The flag is reset at
                    // the start of each Update, so the press lasts one frame.
                    if (ButtonState* b = FindOrWarn(e.button)) b->scripted = true;
                    break;
                case ScriptedInput::Event::Kind::Text:
                    // Split at each backspace so the text keeps the host's rules.
                    for (size_t from = 0; from <= e.button.size();) {
                        // When no backspace is left, find gives npos and min turns it into the
                        // size, which ends the loop. "ab\bc" is fed as "ab", a backspace, then
                        // "c".
                        const size_t bs = std::min(e.button.find('\b', from), e.button.size());
                        FeedText(std::string_view(e.button).substr(from, bs - from));
                        if (bs < e.button.size()) FeedBackspace();
                        from = bs + 1;
                    }
                    break;
            }
        }
        // Uses the same test as the loop above, so each event is fed exactly once and later ones
        // stay.
        std::erase_if(script, [](const ScriptedInput::Event& e) { return e.frame <= Time::frameCount; });
    }

    // Typed text has no held state: all of it is this frame's.
    s.typed.swap(s.typedQueue);
    // After the swap this holds the previous frame's text, which must not be shown again.
    s.typedQueue.clear();
    s.keys.NewFrame();
    s.pads.NewFrame();
    s.mouse.NewFrame();
    s.fingers.clear();
    // Must come before the loop below, which sets each remaining touch to Stationary; a finished
    // touch left in the list would look like a finger still down.
    std::erase_if(s.touches, [](const Touch& t) { return Finished(t.phase); });
    for (Touch& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }

    for (const RawEvent& e : s.queue)
        if (!ApplyEvent(e)) s.waiting.push_back(e);
    // Postponed events now head the next frame's queue, ahead of whatever is fed later, so the
    // order of events is kept.
    s.queue.swap(s.waiting);
    s.waiting.clear();

    // Runs after the queue so that it sees this frame's final switches. Any one held binding holds
    // the button: pressing W while Up is held gives LayerUp no second down, and it goes up only
    // when both are released.
    for (ButtonState& b : s.buttons) {
        bool held = b.scripted;
        for (Key k : b.binding.keys) held = held || s.keys.held[static_cast<size_t>(k) % kKeys];
        if (s.padConnected)
            for (GamepadButton g : b.binding.gamepad) held = held || s.pads.held[static_cast<size_t>(g) % kPads];
        // Both edges compare with last frame's held, so held is overwritten last.
        b.down = held && !b.held;
        b.up = !held && b.held;
        b.held = held;
    }
}

// ---- script --------------------------------------------------------------------------------

void ScriptedInput::Touch(int64_t frame, int fingerId, TouchPhase phase, float x, float y) {
    Event e;
    e.kind = Event::Kind::Touch;
    e.frame = frame;
    e.fingerId = fingerId;
    e.phase = phase;
    e.x = x;
    e.y = y;
    events_.push_back(std::move(e));
}

void ScriptedInput::Tap(int64_t frame, float x, float y, int fingerId) {
    // Both on one frame: the input's one-change-per-frame rule shows the lift a frame later.
    Touch(frame, fingerId, TouchPhase::Began, x, y);
    // Must be queued after the landing. A lift that came first would find no touch and be dropped,
    // and the finger would stay down.
    Touch(frame, fingerId, TouchPhase::Ended, x, y);
}

void ScriptedInput::KeyEvent(int64_t frame, Key key, bool down) {
    Event e;
    e.kind = Event::Kind::Key;
    e.frame = frame;
    e.key = key;
    e.down = down;
    events_.push_back(std::move(e));
}

void ScriptedInput::KeyPress(int64_t frame, Key key) {
    // Both events carry the same frame; Switches lets the down through and holds the up for the
    // next frame. If the key is already held, the down is a mere repeat and the up applies on
    // `frame` itself.
    KeyEvent(frame, key, true);
    KeyEvent(frame, key, false);
}

void ScriptedInput::Type(int64_t frame, std::string text) {
    Event e;
    e.kind = Event::Kind::Text;
    e.frame = frame;
    // The text travels in the button field, and Update splits it when the frame comes.
    e.button = std::move(text);
    events_.push_back(std::move(e));
}

void ScriptedInput::ButtonPress(int64_t frame, std::string name) {
    Event e;
    e.kind = Event::Kind::Button;
    e.frame = frame;
    // The name is looked up when the frame comes, so the button may be bound after this call. A
    // name still unknown then is logged and the press is dropped.
    e.button = std::move(name);
    events_.push_back(std::move(e));
}

}  // namespace engine
