/*
 * Translates SDL events into calls on Input, one event at a time and without keeping any state of
 * its own. FeedInput picks the case by event type, the small helpers map keys and pad buttons to
 * the engine's enums, and positions are turned into drawable pixels counted from the bottom-left
 * before they are passed on. Keys and buttons with no counterpart are dropped. Size events go
 * through SyncScreenSize, which tells Input only about real changes.
 */
#include "InputPump.h"

#include <SDL2/SDL.h>

#include "engine/input/Input.h"

namespace engine::gl {

namespace {

// Letters, digits and F1 to F12 are runs of consecutive SDL codes, so they map by offset: SDLK_c
// is two past SDLK_a and gives the key two past Key::A. This needs the same runs, in the same
// order, in Key. Anything unlisted gives Key::None, which FeedInput ignores.
Key KeyOf(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return Key(int(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return Key(int(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return Key(int(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Key::Escape;  // a phone's back button
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        default: return Key::None;
    }
}

// Face buttons are named by position, so SDL's A becomes South whatever is printed on the pad.
// When it returns false, out is left unset and must not be read.
bool PadButtonOf(Uint8 b, GamepadButton& out) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = GamepadButton::DPadUp; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = GamepadButton::DPadDown; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = GamepadButton::DPadLeft; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = GamepadButton::DPadRight; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = GamepadButton::LeftShoulder; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = GamepadButton::RightShoulder; return true;
        case SDL_CONTROLLER_BUTTON_A: out = GamepadButton::South; return true;
        case SDL_CONTROLLER_BUTTON_B: out = GamepadButton::East; return true;
        case SDL_CONTROLLER_BUTTON_X: out = GamepadButton::West; return true;
        case SDL_CONTROLLER_BUTTON_Y: out = GamepadButton::North; return true;
        case SDL_CONTROLLER_BUTTON_START: out = GamepadButton::Start; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = GamepadButton::Select; return true;
        default: return false;
    }
}

// Window coordinates (top-left, in window units) to drawable pixels from the bottom-left.
void ToPixels(SDL_Window* w, int x, int y, float& px, float& py) {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    // Window units and pixels differ on high-density screens. With an 800 x 600 window and a 1600
    // x 1200 drawable both scales are 2, so the point (100, 50) becomes (200, 1100). A zero window
    // size falls back to scale 1 instead of dividing by zero.
    float sx = ww > 0 ? float(dw) / ww : 1, sy = wh > 0 ? float(dh) / wh : 1;
    px = x * sx;
    py = dh - y * sy;
}

// Opens each game controller present and returns how many opened; joysticks SDL does not know as
// game controllers are passed over.
int OpenControllers() {
    int open = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i) && SDL_GameControllerOpen(i)) ++open;  // SDL keeps them; closed at exit
    return open;
}

}  // namespace

void SyncScreenSize(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w > 0 && h > 0 && (w != Input::screenWidth() || h != Input::screenHeight())) Input::SetScreenSize(w, h);
}

void FeedInput(const SDL_Event& e, SDL_Window* window) {
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fractions scale straight to drawable pixels, so the window size is not needed:
            // (0.25, 0.25) on 800 x 600 gives (200, 450).
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(window, &dw, &dh);
            // Finger positions come as fractions of the window, from the top-left.
            float x = e.tfinger.x * dw, y = (1.0f - e.tfinger.y) * dh;
            TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
            // SDL finger ids are 64-bit; only their identity matters here.
            Input::FeedTouch(int(e.tfinger.fingerId & 0x7fffffff), phase, x, y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;  // SDL's copy of a finger: already fed
            MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                            : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                   : MouseButton::Left;
            // Side buttons would otherwise pass as Left, the fallback in the choice above.
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
                e.button.button != SDL_BUTTON_MIDDLE)
                break;
            float x, y;
            ToPixels(window, e.button.x, e.button.y, x, y);
            Input::FeedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, x, y);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            float x, y;
            ToPixels(window, e.motion.x, e.motion.y, x, y);
            Input::FeedMouseMove(x, y);
            break;
        }
        case SDL_TEXTINPUT: Input::FeedText(e.text.text); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held backspace keeps erasing typed text, as in any text box.
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE) Input::FeedBackspace();
            // Tested after the backspace line, so that repeats still erase text but go no further.
            if (e.key.repeat) break;  // held keys are held, not pressed again
            Key k = KeyOf(e.key.keysym.sym);
            if (k != Key::None) Input::FeedKey(k, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            // For an added device, which is a device index, as the open call expects; for a
            // removed one it is an instance id, so it must not be used here.
            if (e.type == SDL_CONTROLLERDEVICEADDED) SDL_GameControllerOpen(e.cdevice.which);
            // After a removal the flag stays on if another controller can still be opened.
            Input::SetGamepadConnected(e.type == SDL_CONTROLLERDEVICEADDED || OpenControllers() > 0);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            GamepadButton b;
            if (PadButtonOf(e.cbutton.button, b)) Input::FeedGamepadButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_WINDOWEVENT:
            // Releases that happen while another window has the focus may never arrive here, so
            // everything held is let go now.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Input::ReleaseAll();
            // One resize can send both events; SyncScreenSize ignores the second because the size
            // is already known.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                SyncScreenSize(window);
            break;
        default: break;
    }
}

}  // namespace engine::gl
