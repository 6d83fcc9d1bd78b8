// engine/gl in a browser: the window is the page's canvas (#canvas) with a WebGL 2
// context, its input the page's events through html5.h, and the frame loop the
// browser's animation frames. The same Window and RunWindowed as the desktop's
// (Window.h, WindowHost.h), so the hosts above them do not know the difference.
//
// The canvas fills the page (the page's style sheet sizes it); its drawing buffer
// follows its size on screen times the device's pixel ratio, at most 2: a phone with a
// ratio of 3 would draw more than twice the pixels for a picture no eye tells apart.
// Keys, the mouse and touches arrive as the page's events, synchronously, so they are
// fed to the input module at once; the gamepad API is read once a frame. Losing the
// page's focus or hiding the tab pauses the game, as losing a window's focus does.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../GlResources.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/gl/Window.h"
#include "engine/gl/WindowHost.h"
#include "engine/input/Input.h"
#include "engine/render/GraphicsTier.h"

// The page's side: WebPage.js.
extern "C" {
char* velmora_gl_renderer_name();
void velmora_page_toggle_fullscreen();
int velmora_page_fullscreen();
void velmora_page_quit();
void velmora_page_scene(const char* name);
}

namespace engine::gl {

struct Window::SdlWindow {};

namespace {

const char* const kCanvas = "#canvas";
// A phone's ratio of 3 draws 2.25 times the pixels of 2 for no picture anyone sees.
constexpr double kMostPixelRatio = 2.0;

Window* g_window = nullptr;

// ---- sizes -----------------------------------------------------------------------------

struct CanvasScale {
    double cssWidth = 1, cssHeight = 1;  // the canvas on screen, in the page's units
    int width = 1, height = 1;           // its drawing buffer, in pixels
};
CanvasScale g_scale;

void SyncCanvasSize() {
    double w = 0, h = 0;
    if (emscripten_get_element_css_size(kCanvas, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS || w <= 0 || h <= 0) return;
    const double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMostPixelRatio);
    const int pw = std::max(1, static_cast<int>(std::lround(w * ratio)));
    const int ph = std::max(1, static_cast<int>(std::lround(h * ratio)));
    g_scale.cssWidth = w;
    g_scale.cssHeight = h;
    if (pw != g_scale.width || ph != g_scale.height) {
        emscripten_set_canvas_element_size(kCanvas, pw, ph);
        g_scale.width = pw;
        g_scale.height = ph;
    }
    if (pw != Input::screenWidth() || ph != Input::screenHeight()) Input::SetScreenSize(pw, ph);
}

// A point on the canvas, in the page's units from its top-left, as drawing-buffer
// pixels from the bottom-left (the input module's convention).
void ToPixels(double x, double y, float& px, float& py) {
    px = static_cast<float>(x * g_scale.width / g_scale.cssWidth);
    py = static_cast<float>(g_scale.height - y * g_scale.height / g_scale.cssHeight);
}

// ---- keys ------------------------------------------------------------------------------

// The key's place on the keyboard (its "code"), whatever the layout prints on it: the
// game's keys are places (A and D beside each other), as SDL's are on the desktop.
Key KeyOf(const char* code) {
    const size_t n = std::strlen(code);
    if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z')
        return Key(int(Key::A) + (code[3] - 'A'));
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9')
        return Key(int(Key::Num0) + (code[5] - '0'));
    if (code[0] == 'F' && n >= 2 && n <= 3) {
        const int f = std::atoi(code + 1);
        if (f >= 1 && f <= 12) return Key(int(Key::F1) + f - 1);
    }
    static const std::pair<const char*, Key> named[] = {
        {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right},    {"ArrowUp", Key::Up},  {"ArrowDown", Key::Down},
        {"Escape", Key::Escape},  {"Space", Key::Space},         {"Enter", Key::Enter}, {"NumpadEnter", Key::Enter},
        {"Tab", Key::Tab},        {"Backspace", Key::Backspace},
    };
    for (const auto& [name, key] : named)
        if (std::strcmp(code, name) == 0) return key;
    return Key::None;
}

// One character of text, as the key event's "key" gives it ("a", "ç", "€"), or none
// for a named key ("Enter", "Shift").
bool IsCharacter(const char* key) {
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    if (!*p) return false;
    const size_t length = *p < 0x80 ? 1 : (*p >> 5) == 0x6 ? 2 : (*p >> 4) == 0xe ? 3 : (*p >> 3) == 0x1e ? 4 : 0;
    return length > 0 && std::strlen(key) == length && *p >= 0x20;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    // The browser's own shortcuts (reload, the developer tools, copy) stay the browser's.
    if (e->ctrlKey || e->metaKey || e->altKey) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const Key key = KeyOf(e->code);
    if (down && key == Key::F11) {
        // Inside the key's own event, where the browser allows a page to go fullscreen.
        if (!e->repeat) velmora_page_toggle_fullscreen();
        return EM_TRUE;
    }
    bool handled = key != Key::None;
    if (down && key == Key::Backspace) Input::FeedBackspace();
    if (down && IsCharacter(e->key)) {
        Input::FeedText(e->key);
        handled = true;
    }
    if (key != Key::None && !e->repeat) Input::FeedKey(key, down);
    // Handled keys do not scroll the page, move the browser's focus or go back a page.
    return handled ? EM_TRUE : EM_FALSE;
}

// ---- the mouse and touches -------------------------------------------------------------

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    float x = 0, y = 0;
    ToPixels(e->targetX, e->targetY, x, y);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        Input::FeedMouseMove(x, y);
        return EM_FALSE;
    }
    MouseButton b = e->button == 2 ? MouseButton::Right : e->button == 1 ? MouseButton::Middle : MouseButton::Left;
    if (e->button > 2) return EM_FALSE;
    Input::FeedMouseButton(b, type == EMSCRIPTEN_EVENT_MOUSEDOWN, x, y);
    return EM_TRUE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    const TouchPhase phase = type == EMSCRIPTEN_EVENT_TOUCHSTART    ? TouchPhase::Began
                             : type == EMSCRIPTEN_EVENT_TOUCHEND    ? TouchPhase::Ended
                             : type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? TouchPhase::Canceled
                                                                    : TouchPhase::Moved;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        float x = 0, y = 0;
        ToPixels(t.targetX, t.targetY, x, y);
        // Touch identifiers are small numbers the browser reuses; only their identity matters.
        Input::FeedTouch(static_cast<int>(t.identifier & 0x7fffffff), phase, x, y);
    }
    // Handled here: the browser makes no mouse events of the touch, which would be a
    // second press.
    return EM_TRUE;
}

// ---- focus -----------------------------------------------------------------------------

void SetFocused(bool focused) {
    if (!focused) Input::ReleaseAll();
    App::SetPaused(!focused);
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    SetFocused(type == EMSCRIPTEN_EVENT_FOCUS);
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    SetFocused(!e->hidden);
    return EM_FALSE;
}

// ---- gamepads --------------------------------------------------------------------------

// The gamepad API's standard mapping, button by button.
constexpr std::array<std::pair<int, GamepadButton>, 12> kPadButtons{{
    {0, GamepadButton::South},
    {1, GamepadButton::East},
    {2, GamepadButton::West},
    {3, GamepadButton::North},
    {4, GamepadButton::LeftShoulder},
    {5, GamepadButton::RightShoulder},
    {8, GamepadButton::Select},
    {9, GamepadButton::Start},
    {12, GamepadButton::DPadUp},
    {13, GamepadButton::DPadDown},
    {14, GamepadButton::DPadLeft},
    {15, GamepadButton::DPadRight},
}};

// What every pad held at the last look, so that presses and releases are fed once.
std::array<bool, static_cast<size_t>(GamepadButton::Count)> g_padHeld{};
bool g_padSeen = false;

void PollGamepads() {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
    std::array<bool, static_cast<size_t>(GamepadButton::Count)> held{};
    bool connected = false;
    const int count = emscripten_get_num_gamepads();
    for (int i = 0; i < count; ++i) {
        EmscriptenGamepadEvent pad;
        if (emscripten_get_gamepad_status(i, &pad) != EMSCRIPTEN_RESULT_SUCCESS || !pad.connected) continue;
        connected = true;
        for (const auto& [index, button] : kPadButtons)
            if (index < pad.numButtons && pad.digitalButton[index]) held[static_cast<size_t>(button)] = true;
    }
    if (connected != g_padSeen) Input::SetGamepadConnected(connected);
    g_padSeen = connected;
    for (size_t b = 0; b < held.size(); ++b)
        if (held[b] != g_padHeld[b]) Input::FeedGamepadButton(static_cast<GamepadButton>(b), held[b]);
    g_padHeld = held;
}

void Listen() {
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(page, nullptr, EM_FALSE, OnKey);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseup_callback(page, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_blur_callback(page, nullptr, EM_FALSE, OnFocus);
    emscripten_set_focus_callback(page, nullptr, EM_FALSE, OnFocus);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
}

}  // namespace

// ---- the window ------------------------------------------------------------------------

std::unique_ptr<Window> Window::Open(const WindowConfig& config, std::string* error) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    // No multisampling, as the desktop window has none: the screen effects shrink the
    // picture with a blit, which WebGL 2 refuses from a multisampled one.
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        if (error) *error = "This browser could not start WebGL 2, which the game draws with.";
        return nullptr;
    }
    emscripten_webgl_make_context_current(context);
    std::unique_ptr<Window> win(new Window());
    win->sdl_ = new SdlWindow{};
    win->context_ = reinterpret_cast<void*>(static_cast<intptr_t>(context));
    win->fullscreen_ = false;
    win->vsync_ = true;  // animation frames come with the display's refresh
    win->glVersion_ = epoxy_gl_version();
    char* renderer = velmora_gl_renderer_name();
    win->rendererName_ = renderer;
    std::free(renderer);
    ContextStarted();
    Graphics::SetDeviceName(win->rendererName_);
    Graphics::SetTier(Graphics::Classify(win->rendererName_, win->glVersion_));
    g_window = win.get();
    (void)config;  // the page, not the game, sizes the canvas
    SyncCanvasSize();
    Listen();
    Log::Info("WebGL 2 on " + win->rendererName_);
    return win;
}

Window::~Window() {
    ContextEnding();
    if (context_)
        emscripten_webgl_destroy_context(
            static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(context_)));
    delete sdl_;
    if (g_window == this) g_window = nullptr;
}

void Window::AddEventListener(std::function<void(const SDL_Event&)> listener) {
    listeners_.push_back(std::move(listener));  // no SDL events in a browser: never called
}

bool Window::PollEvents() {
    SyncCanvasSize();
    PollGamepads();
    fullscreen_ = velmora_page_fullscreen() != 0;
    return !closeRequested_;
}

void Window::Swap() {}  // the browser shows the frame when the animation frame returns

void Window::SetVsync(bool on) { vsync_ = on; }

void Window::SetFullscreen(bool on) {
    if (on != (velmora_page_fullscreen() != 0)) velmora_page_toggle_fullscreen();
}

int Window::refreshRate() const { return 0; }

void Window::Resize(int, int) {}

int Window::width() const { return g_scale.width; }

int Window::height() const { return g_scale.height; }

bool Window::minimized() const { return false; }

bool Window::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) const {
    w = width();
    h = height();
    rgba.resize(size_t(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return glGetError() == GL_NO_ERROR;
}

bool Window::SaveScreenshot(const std::string& path) const {
    Log::Error("Screenshot \"" + path + "\" not taken: in a browser, the browser takes them");
    return false;
}

// ---- the frame loop --------------------------------------------------------------------

namespace {

struct Loop {
    HostOptions options;
    WindowHostHooks hooks;
    std::unique_ptr<Window> window;
    Renderer renderer;
    double last = -1;  // the last frame's time, milliseconds of the page's clock
    int frame = 0;
    std::string scene;  // the scene the page was last told of
};

EM_BOOL Frame(double, void* user) {
    auto* loop = static_cast<Loop*>(user);
    ++loop->frame;
    loop->window->PollEvents();
    // The time this frame's work begins, not the animation frame's own stamp: the music
    // time of the frame is read at this instant too (the input phase), and the browser
    // starts the callback up to several milliseconds after its stamp, by a varying
    // amount. A stall (a tab in the background) must not throw the game a second at once.
    const double now = emscripten_get_now();
    float dt = 1.0f / 60.0f;
    if (loop->last >= 0) dt = static_cast<float>(std::clamp((now - loop->last) / 1000.0, 0.0, 0.1));
    loop->last = now;
    App::Frame(dt);
    const bool over = App::quitRequested() || (loop->options.frames > 0 && loop->frame >= loop->options.frames);
    if (!App::quitRequested())
        if (Scene* s = SceneManager::ActiveScene()) {
            loop->renderer.Draw(*s, loop->window->width(), loop->window->height());
            // The page hears of each scene once its first frame is drawn (its tests wait
            // for the menu so, and time the start by it).
            if (s->name() != loop->scene) {
                loop->scene = s->name();
                velmora_page_scene(loop->scene.c_str());
            }
        }
    if (!over) return EM_TRUE;
    if (loop->hooks.onClose) loop->hooks.onClose();
    App::Shutdown();
    velmora_page_quit();
    return EM_FALSE;
}

}  // namespace

int RunWindowed(const HostOptions& options, const WindowHostHooks& hooks) {
    // The loop outlives this call: the page runs it after the program's start returns.
    auto* loop = new Loop{options, hooks, nullptr, Renderer(), -1, 0, {}};
    std::string error;
    loop->window = Window::Open(WindowConfig{}, &error);
    if (!loop->window) {
        Log::Error(error);
        return 1;
    }
    if (!loop->renderer.Init()) {
        Log::Error("The renderer could not start in this browser.");
        return 1;
    }
    loop->renderer.SetShadowsAllowed(options.shadows == "on" ||
                                     (options.shadows == "auto" && !Graphics::IsLowestTier()));
    Input::Install();
    SyncCanvasSize();
    Input::SetScreenSize(std::max(1, loop->window->width()), std::max(1, loop->window->height()));
    if (hooks.onOpen) hooks.onOpen(*loop->window, loop->renderer);
    emscripten_request_animation_frame_loop(Frame, loop);
    // The program's start ends here and the page goes on running the frames.
    emscripten_exit_with_live_runtime();
    return 0;
}

}  // namespace engine::gl
