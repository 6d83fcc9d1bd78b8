// engine/gl FrameStats: frame rate and processor time per frame of a windowed run,
// printed at exit with --stats. The first frames (shader compiles, first uploads)
// are left out so the figures describe the steady state.
#pragma once
#include <cstdint>
#include <string>

#include "engine/gl/Renderer.h"

namespace engine::gl {

class FrameStats {
public:
    explicit FrameStats(int warmupFrames = 30) : warmup_(warmupFrames) {}
    void BeginFrame();
    void EndFrame();
    // The first frame is on screen: its wall-clock time is kept, so that a measuring
    // script that noted when it started the program can tell the launch's length.
    void FirstSwapped();
    double firstSwapWallClock() const { return firstSwap_; }
    // One frame's time per pass (the renderer's pass timing), after the warm-up.
    void AddPassTimes(const PassTimes& times);

    int framesMeasured() const { return measured_; }
    double framesPerSecond() const;
    // Processor time of the main thread (the game and the draw calls), per frame.
    double mainThreadCpuMs() const;
    // Processor time of the whole process (a software renderer's threads too), per frame.
    double processCpuMs() const;
    double wallMs() const;
    // "frames 600, 412.3 fps (2.43 ms), cpu 1.10 ms/frame main thread, 6.80 ms/frame process",
    // then "first swap at 1767225600.123456 s" (seconds since the epoch) on a line of its own
    // and, when passes were timed, "passes (ms a frame, 48 frames timed): world 2.10, ...".
    std::string Summary() const;

private:
    int warmup_;
    int seen_ = 0;
    int measured_ = 0;
    double wallStart_ = 0, threadStart_ = 0, processStart_ = 0;
    double wallSum_ = 0, threadSum_ = 0, processSum_ = 0;
    double firstSwap_ = 0;
    PassTimes passSum_;
    int passFrames_ = 0;
};

}  // namespace engine::gl
