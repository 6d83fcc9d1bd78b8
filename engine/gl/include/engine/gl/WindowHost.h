// engine/gl WindowHost: the windowed frame loop, for the executable's host.
// The window's options (AddWindowOptions declares them in a program's option table):
//   --window WxH          window size, e.g. --window 1280x720
//   --fullscreen          start fullscreen (F11 toggles at any time)
//   --no-vsync            do not wait for the display
//   --uncapped            no frame cap (see FramePacer: without a swap that waits for
//                         the display, frames are capped at its refresh rate)
//   --screenshot FILE     write frame N (see --frames) as PNG, read back before the swap
// and the loop's, which a program with a headless loop of its own declares itself
// (ParseHostOptions takes all of them, for programs that only have a window):
//   --headless            no window (the caller runs its headless loop instead)
//   --frames N            stop after N frames; the frame step is then a fixed 1/60 s so
//                         the picture of frame N is the same on every run
//   --stats               print the frame rate and processor time per frame at exit
// Depends on engine/core (App, Options, Log), engine/render, engine/input, SDL2.
#pragma once
#include <functional>
#include <string>

#include "engine/core/Options.h"
#include "engine/gl/Renderer.h"
#include "engine/gl/Window.h"

namespace engine::gl {

struct HostOptions {
    bool headless = false;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool uncapped = false;
    // The shadow map: "auto" leaves it to the graphics tier (off on a software renderer).
    std::string shadows = "auto";  // no frame cap (FramePacer) even when the swap does not wait
    std::string screenshot;
    int frames = -1;  // -1: until the window closes or the game quits
    bool stats = false;
};

// Declares --window, --fullscreen, --no-vsync, --uncapped and --screenshot in `table`, writing to
// `options` (which must outlive the table's parse).
void AddWindowOptions(OptionTable& table, HostOptions& options);

// Takes the host flags out of argv (argc shrinks; argv[0] stays). False, with one
// line in `error`, for a flag with a missing or bad value.
bool ParseHostOptions(int& argc, char** argv, HostOptions& options, std::string* error);

struct WindowHostHooks {
    // After the window and renderer exist, before the first frame (input pump, the
    // interface painter, the first scene).
    std::function<void(Window&, Renderer&)> onOpen;
    // After the last frame, before the window closes.
    std::function<void()> onClose;
};

// Runs frames until the window closes, App::Quit, or options.frames. Returns the exit
// status: 1 when no window or context could be made (the error names --headless).
int RunWindowed(const HostOptions& options, const WindowHostHooks& hooks = {});

}  // namespace engine::gl
