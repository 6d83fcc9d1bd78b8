// engine/gl FrameStats: frame rate and processor time per frame of a windowed run,
// printed at exit with --stats. The first frames (shader compiles, first uploads)
// are left out so the figures describe the steady state.
#pragma once
#include <cstdint>
#include <string>

namespace engine::gl {

class FrameStats {
public:
    explicit FrameStats(int warmupFrames = 30) : warmup_(warmupFrames) {}
    void BeginFrame();
    void EndFrame();

    int framesMeasured() const { return measured_; }
    double framesPerSecond() const;
    // Processor time of the main thread (the game and the draw calls), per frame.
    double mainThreadCpuMs() const;
    // Processor time of the whole process (a software renderer's threads too), per frame.
    double processCpuMs() const;
    double wallMs() const;
    // "frames 600, 412.3 fps (2.43 ms), cpu 1.10 ms/frame main thread, 6.80 ms/frame process"
    std::string Summary() const;

private:
    int warmup_;
    int seen_ = 0;
    int measured_ = 0;
    double wallStart_ = 0, threadStart_ = 0, processStart_ = 0;
    double wallSum_ = 0, threadSum_ = 0, processSum_ = 0;
};

}  // namespace engine::gl
