// engine/gl FramePacer: caps the window's frame rate when the swap does not wait for
// the display (vsync off, or a driver such as a virtual X server's that ignores it),
// so the game does not burn every core drawing frames nobody sees. With vsync asked
// for, the first frames are watched: if they come much faster than the display's
// refresh, the swap is not waiting and the cap starts. The cap is the display's
// refresh rate, or 240 per second when the display does not say.
// Depends on the standard library only (times are handed in, in seconds).
#pragma once

namespace engine::gl {

class FramePacer {
public:
    static constexpr double kUnknownRefreshHz = 240;
    // `refreshHz` <= 0: unknown. `uncapped`: never wait (--uncapped).
    FramePacer(double refreshHz, bool vsyncAsked, bool uncapped);

    // Call right after each swap with the time now; returns how long to wait before
    // the next frame begins (0: go on at once).
    double AfterSwap(double now);

    bool capping() const { return capping_; }
    double capHz() const { return 1.0 / period_; }

private:
    // Frames left out of the watch (the first ones load and compile shaders), then
    // the frames watched.
    static constexpr int kWarmupFrames = 10;
    static constexpr int kWatchedFrames = 60;

    double period_;
    bool uncapped_;
    bool watching_;
    bool capping_;
    int seen_ = 0;
    double watchStart_ = 0;
    double next_ = -1;
};

}  // namespace engine::gl
