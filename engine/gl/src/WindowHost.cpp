/*
 * Turns command-line options into HostOptions and runs the game's frame loop in a desktop window.
 * AddWindowOptions fills the table that ParseHostOptions reads the arguments with, and RunWindowed
 * takes the resulting options. It opens the window, starts the renderer and input, then repeats
 * events, game step, drawing, swap and pacing until the window closes, the game quits or the frame
 * limit is reached. In a browser build RunWindowed is left out here, while the option parsing
 * stays.
 */
#include "engine/gl/WindowHost.h"

#include "engine/render/GraphicsTier.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/gl/FramePacer.h"
#include "engine/gl/FrameStats.h"
#include "engine/input/Input.h"

namespace engine::gl {

namespace {
bool ParseSize(const char* text, int& w, int& h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    // The last %c catches trailing text: "1280x720" converts three items and passes, "1280x720p"
    // converts four and "1280x" two, so both are refused.
    if (std::sscanf(text, "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
    // Written only once every check has passed, so a refused size leaves the caller's values as
    // they were.
    w = a;
    h = b;
    return true;
}
}  // namespace

// The size handler keeps a reference to o, so o must outlive the table's parsing. An empty string
// from it means the value was accepted; other text is the error message.
void AddWindowOptions(OptionTable& table, HostOptions& o) {
    table
        .Value("--window", "WxH", "window size (default 1280x720)",
               [&o](std::string_view v) {
                   if (ParseSize(std::string(v).c_str(), o.width, o.height)) return std::string();
                   return "takes WIDTHxHEIGHT (like 1280x720, each 1 to 16384), not \"" + std::string(v) + "\"";
               })
        .Flag("--fullscreen", "start fullscreen (F11 toggles at any time)", o.fullscreen)
        .Flag("--no-vsync", "do not wait for the display", o.vsync, false)
        .Flag("--uncapped",
              "no frame cap: when the swap does not wait for the display, frames are\n"
              "otherwise capped at its refresh rate (240 when unknown)",
              o.uncapped)
        .Choice("--shadows", "the shadow map: auto (off on a software renderer), on or off", o.shadows,
                {"auto", "on", "off"})
        .Text("--screenshot", "FILE", "write a PNG of the last frame (with --frames)", o.screenshot);
}

bool ParseHostOptions(int& argc, char** argv, HostOptions& o, std::string* error) {
    OptionTable table("PROGRAM [options]");
    table.Flag("--headless", "no window", o.headless)
        .Int("--frames", "N", "stop after N frames", o.frames, 1, 100000000)
        .Flag("--stats", "print the frame rate and processor time per frame at exit", o.stats);
    AddWindowOptions(table, o);
    OptionTable::Result r = table.ParseKnown(argc, argv);
    if (r.kind == OptionTable::Result::Kind::Error) {
        if (error) *error = r.error;
        return false;
    }
    // Without a frame limit there would be no last frame to save. With --frames 100 the limit
    // stays and frame 100 is the one written.
    if (!o.screenshot.empty() && o.frames < 1) o.frames = 1;  // a screenshot of the first frame by default
    return true;
}

#if !defined(__EMSCRIPTEN__)  // a browser runs its frames its own way: web/WebWindow.cpp
int RunWindowed(const HostOptions& options, const WindowHostHooks& hooks) {
    WindowConfig config;
    config.width = options.width;
    config.height = options.height;
    config.vsync = options.vsync;
    config.fullscreen = options.fullscreen;
    std::string error;
    auto window = Window::Open(config, &error);
    if (!window) {
        Log::Error(error);
        return 1;
    }
    // Declared after the window, so it is destroyed before it on every return.
    Renderer renderer;
    if (!renderer.Init()) {
        Log::Error("The renderer could not start. Run with --headless to play without a window.");
        return 1;
    }
    // A shadow map costs a pass of its own, which on a software renderer is dearer than
    // the rest of the frame's effects; it follows the device unless asked for.
    renderer.SetShadowsAllowed(options.shadows == "on" || (options.shadows == "auto" && !Graphics::IsLowestTier()));
    renderer.SetPassTiming(options.stats);
    Input::Install();  // a clean input state with its frame hook, sized to the window
    Input::SetScreenSize(std::max(1, window->width()), std::max(1, window->height()));
    if (hooks.onOpen) hooks.onOpen(*window, renderer);

    // Short runs still get figures: leave out a quarter of them, at most 30 frames.
    FrameStats stats(options.frames > 0 ? std::min(30, options.frames / 4) : 30);
    // With a frame limit each step is exactly 1/60 s, so 600 frames advance the game 10 seconds
    // however fast the machine is.
    const bool fixedStep = options.frames > 0;
    FramePacer pacer(window->refreshRate(), options.vsync, options.uncapped);
    bool reportedCap = false;
    long passFramesSeen = 0;
    auto last = std::chrono::steady_clock::now();
    for (int frame = 1;; ++frame) {
        stats.BeginFrame();
        if (!window->PollEvents()) break;
        float dt = 1.0f / 60.0f;
        auto now = std::chrono::steady_clock::now();
        if (!fixedStep) {
            // A stall (a drag of the window, a breakpoint) must not throw the game a second at once.
            dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
        }
        // Moves on even when dt was cut: after a 3 s stall the game advances 0.1 s and the other
        // 2.9 s are never made up.
        last = now;
        App::Frame(dt);
        // A quit during the step ends the loop before this frame is drawn, saved or swapped.
        if (App::quitRequested()) break;
        int w = window->width(), h = window->height();
        if (Scene* s = SceneManager::ActiveScene()) renderer.Draw(*s, w, h);
        // Read before the swap, because the back buffer's contents are undefined after it.
        if (frame == options.frames && !options.screenshot.empty()) window->SaveScreenshot(options.screenshot);
        window->Swap();
        if (frame == 1) stats.FirstSwapped();
        const double wait =
            pacer.AfterSwap(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
        if (pacer.capping() && !reportedCap) {
            reportedCap = true;
            // Adding 0.5 before the cast rounds to the nearest whole number: 59.94 is logged as
            // 60.
            Log::Info("The swap does not wait for the display: frames capped at " +
                      std::to_string(static_cast<int>(pacer.capHz() + 0.5)) + " per second (--uncapped lifts it)");
        }
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        stats.EndFrame();
        // Pass times are added only when the renderer's count has moved, so one measurement is not
        // counted again on later frames.
        if (renderer.passFramesTimed() != passFramesSeen) {
            passFramesSeen = renderer.passFramesTimed();
            stats.AddPassTimes(renderer.passTimes());
        }
        if (options.frames > 0 && frame >= options.frames) break;
    }
    // Runs while the window and renderer still exist, and before the app shuts down. The early
    // returns above skip it, as onOpen has not run by then.
    if (hooks.onClose) hooks.onClose();
    App::Shutdown();
    if (options.stats) std::printf("%s\n", stats.Summary().c_str());
    return 0;
}

#endif

}  // namespace engine::gl
