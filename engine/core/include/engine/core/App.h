// engine/core App: the frame loop. Hosts (the window, the headless runner, the test
// harness) call Frame once per frame with the unscaled frame step; other engine
// modules hook into fixed points of the frame.
#pragma once
#include <functional>

namespace engine {

enum class FramePhase {
    Input,     // input polled, music time fixed: before any game code of the frame (the
               // main-thread queue is drained right after these hooks)
    EndFrame,  // after removals and the scene switch
    Draw,      // the picture of the frame
};

class App {
public:
    static int AddHook(FramePhase phase, std::function<void()> fn);
    static void RemoveHook(int id);

    static void Frame(float unscaledStep);

    static void SetPaused(bool paused);  // the app lost or regained focus
    static bool paused();
    static void Quit() { quitRequested_ = true; }
    static bool quitRequested() { return quitRequested_; }
    static void ClearQuit() { quitRequested_ = false; }
    // Calls OnAppQuit on everything, then tears the active scene down.
    static void Shutdown();
    static void ResetForTests();

private:
    static inline bool quitRequested_ = false;
};

}  // namespace engine
