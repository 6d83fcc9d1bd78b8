// engine/gl Window: the game's window (SDL2) with an OpenGL 3.3 core context
// (libepoxy). Resizable; F11 toggles fullscreen; vsync on unless asked otherwise.
// Focus loss reaches every component as the app being paused (App::SetPaused), and
// a close request as App::Quit. A window resized to 1 x 1 or minimised keeps running;
// the renderer just skips drawing while there is nothing to draw on.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace engine::gl {

struct WindowConfig {
    int width = 1280;
    int height = 720;
    bool vsync = true;
    bool fullscreen = false;
    bool hidden = false;  // for tests that only read pixels back
    std::string title = "Velmora";
};

class Window {
public:
    // Null when no window or no OpenGL 3.3 core context could be made; `error` then
    // holds one line saying why and suggesting --headless.
    static std::unique_ptr<Window> Open(const WindowConfig& config, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles every pending event; false once the window was asked to close.
    bool PollEvents();
    // Every event is offered here first (the input module's pump listens).
    void AddEventListener(std::function<void(const SDL_Event&)> listener);

    void Swap();
    void SetVsync(bool on);
    bool vsync() const { return vsync_; }
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    bool fullscreen() const { return fullscreen_; }
    void Resize(int width, int height);

    // The drawable size in pixels (0 x 0 while minimised).
    int width() const;
    int height() const;
    bool minimized() const;
    // The refresh rate of the display the window is on, per second; 0 when unknown.
    int refreshRate() const;
    bool focused() const { return focused_; }

    // Reads the back buffer, bottom row first, RGBA. Call after drawing, before Swap.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;
    bool SaveScreenshot(const std::string& path) const;

    const std::string& rendererName() const { return rendererName_; }
    int glVersion() const { return glVersion_; }  // major * 10 + minor

private:
    Window() = default;
    struct SdlWindow;
    SdlWindow* sdl_ = nullptr;
    void* context_ = nullptr;
    bool vsync_ = true;
    bool fullscreen_ = false;
    bool focused_ = true;
    bool closeRequested_ = false;
    std::string rendererName_;
    int glVersion_ = 0;
    std::vector<std::function<void(const SDL_Event&)>> listeners_;
};

}  // namespace engine::gl
