/*
 * Opens a window with an OpenGL 3.3 core context through SDL, passes its events on and reads its
 * picture back. Open either returns a complete window or cleans up the window and context it made
 * and returns null; the destructor takes them down in reverse. In a frame PollEvents comes first,
 * then the drawing, then Swap. A screenshot belongs between drawing and Swap, because it reads the
 * back buffer.
 */
#include "engine/gl/Window.h"

#include <algorithm>
#include <cstring>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "GlResources.h"
#include "InputPump.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/render/GraphicsTier.h"
#include "engine/render/Texture.h"

namespace engine::gl {

// Made in Open and deleted by Window's destructor, which destroys the SDL window inside it first.
struct Window::SdlWindow {
    SDL_Window* window = nullptr;
};

// On failure the reason goes into error, which may be null if the caller doesn't want it.
std::unique_ptr<Window> Window::Open(const WindowConfig& config, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
        if (error) *error = what + " (" + SDL_GetError() + "). Run with --headless to play without a window.";
        return nullptr;
    };
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail("Could not start the video system");
    // With no display SDL falls back on drivers that show nothing; a game that plays in
    // an invisible window is worse than a clear error. Asked for by name, they are used.
    const char* driver = SDL_GetCurrentVideoDriver();
    // A variable that is set but empty counts as not asked for.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
        if (error)
            *error = std::string("No display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?). ") +
                     "Run with --headless to play without a window.";
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    // Game controllers are optional: without them the keys and touches still work.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // With high DPI allowed, the drawable can have more pixels than the window's nominal size, so
    // width() and height() ask for the drawable's.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
    // The desktop kind of fullscreen covers the screen at its current mode instead of switching
    // the display's resolution.
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int w = std::max(1, config.width), h = std::max(1, config.height);
    SDL_Window* sw =
        SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!sw) return fail("Could not open a window");
    // SDL also makes the new context current, which the version query and the GL calls below rely
    // on.
    SDL_GLContext ctx = SDL_GL_CreateContext(sw);
    if (!ctx) {
        SDL_DestroyWindow(sw);
        return fail("Could not create an OpenGL 3.3 core context");
    }
    // Ten times the major version plus the minor: 33 is 3.3, and 46 is logged as 4.6.
    int version = epoxy_gl_version();
    if (version < 33) {
        SDL_GL_DeleteContext(ctx);
        SDL_DestroyWindow(sw);
        if (error) *error = "The OpenGL context is older than 3.3. Run with --headless to play without a window.";
        return nullptr;
    }
    std::unique_ptr<Window> win(new Window());
    // From here on the Window owns the SDL window and context, and its destructor releases them.
    win->sdl_ = new SdlWindow{sw};
    win->context_ = ctx;
    win->fullscreen_ = config.fullscreen;
    win->glVersion_ = version;
    // glGetString can return null, which must not reach a std::string.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    win->rendererName_ = renderer ? renderer : "unknown";
    // Pairs with ContextEnding in the destructor, and comes once the context is current.
    ContextStarted();
    Graphics::SetDeviceName(win->rendererName_);
    Graphics::SetTier(Graphics::Classify(win->rendererName_, version));
    win->SetVsync(config.vsync);
    // Gives the screen size a value before the first PollEvents, which refreshes it from then on.
    SyncScreenSize(sw);
    Log::Info("OpenGL " + std::to_string(version / 10) + "." + std::to_string(version % 10) + " on " +
              win->rendererName_);
    return win;
}

// The order matters: ContextEnding runs while the context still exists, then the context goes, and
// the window it was made for goes last.
Window::~Window() {
    ContextEnding();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (sdl_) {
        SDL_DestroyWindow(sdl_->window);
        delete sdl_;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

void Window::AddEventListener(std::function<void(const SDL_Event&)> listener) {
    listeners_.push_back(std::move(listener));
}

// Empties the event queue and returns false once closing was asked for. Listeners see an event
// before the game's input and the window's own handling do.
bool Window::PollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Called in the order they were added. A listener must not add another from inside its
        // call, as growing the vector would break this loop.
        for (auto& l : listeners_) l(e);
        FeedInput(e, sdl_->window);
        switch (e.type) {
            case SDL_QUIT:
                closeRequested_ = true;
                App::Quit();
                break;
            case SDL_KEYDOWN:
                // Key repeats are ignored, or holding F11 would flip the mode over and over.
                if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullscreen();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        focused_ = false;
                        App::SetPaused(true);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        focused_ = true;
                        App::SetPaused(false);
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        closeRequested_ = true;
                        App::Quit();
                        break;
                    default: break;
                }
                break;
            default: break;
        }
    }
    // Done after the queue is empty, so a burst of resize events costs one update with the final
    // size.
    SyncScreenSize(sdl_->window);
    return !closeRequested_;
}

void Window::Swap() { SDL_GL_SwapWindow(sdl_->window); }

void Window::SetVsync(bool on) {
    // Remembers what was asked for, not what the driver granted.
    vsync_ = on;
    // Adaptive sync first where the driver has it, plain sync otherwise.
    if (on) {
        // An interval of -1 asks for adaptive sync; a nonzero result means it was refused.
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
}

void Window::SetFullscreen(bool on) {
    // The flag changes after SDL reports success, so a refused switch leaves it true to the
    // window's state.
    if (SDL_SetWindowFullscreen(sdl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
    else
        Log::Warning(std::string("Fullscreen could not be switched: ") + SDL_GetError());
}

// Returns 0 when the rate is unknown, whether the query failed or the display mode names none.
int Window::refreshRate() const {
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(sdl_->window, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// Sizes here are SDL's window units, not the pixels width() reports; the two can differ on a high
// DPI display.
void Window::Resize(int w, int h) { SDL_SetWindowSize(sdl_->window, std::max(1, w), std::max(1, h)); }

// In pixels, and 0 while minimized, which ReadPixels and UiPainter::Paint take as nothing to do.
int Window::width() const {
    if (minimized()) return 0;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdl_->window, &w, &h);
    return w;
}

int Window::height() const {
    if (minimized()) return 0;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdl_->window, &w, &h);
    return h;
}

bool Window::minimized() const { return (SDL_GetWindowFlags(sdl_->window) & SDL_WINDOW_MINIMIZED) != 0; }

// Fills rgba with four bytes a pixel, bottom row first as OpenGL delivers them. Call it before
// Swap: the back buffer's contents are undefined afterwards.
bool Window::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) const {
    w = width();
    h = height();
    if (w <= 0 || h <= 0) return false;
    // Widened before multiplying, so the product is not worked out in int; 1920 x 1080 takes
    // 8,294,400 bytes.
    rgba.resize(size_t(w) * h * 4);
    // Framebuffer 0 is the window itself. It stays bound for reading afterwards, so later code
    // that reads from another must bind it again.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The picture is opaque whatever the blending left in the alpha channel.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return glGetError() == GL_NO_ERROR;
}

bool Window::SaveScreenshot(const std::string& path) const {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) {
        Log::Error("Screenshot \"" + path + "\" not taken: nothing on screen to read");
        return false;
    }
    // A failed write returns false without a message from here.
    if (!Texture::SavePngRgba(path, w, h, rgba.data())) return false;
    Log::Info("Screenshot written to " + path);
    return true;
}

}  // namespace engine::gl
