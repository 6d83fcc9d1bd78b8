/*
 * Averages the cost of a run's frames after a warm-up. BeginFrame stores three clock readings and
 * EndFrame adds the differences to running sums, so the two must be called in pairs. AddPassTimes
 * gathers the renderer's pass times separately, and Summary turns all the sums into text.
 */
#include "engine/gl/FrameStats.h"

#include <cstdio>
#include <ctime>

namespace engine::gl {

namespace {
double Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

void FrameStats::BeginFrame() {
    wallStart_ = Now(CLOCK_MONOTONIC);
    threadStart_ = Now(CLOCK_THREAD_CPUTIME_ID);
    processStart_ = Now(CLOCK_PROCESS_CPUTIME_ID);
}

void FrameStats::EndFrame() {
    // With a warm-up of 2, seen_ reads 0 and 1 for the skipped frames and the third is the first
    // measured.
    if (seen_++ < warmup_) return;
    wallSum_ += Now(CLOCK_MONOTONIC) - wallStart_;
    threadSum_ += Now(CLOCK_THREAD_CPUTIME_ID) - threadStart_;
    processSum_ += Now(CLOCK_PROCESS_CPUTIME_ID) - processStart_;
    ++measured_;
}

// Wall-clock time since the epoch, so it can be compared with a time taken in another process.
void FrameStats::FirstSwapped() { firstSwap_ = Now(CLOCK_REALTIME); }

void FrameStats::AddPassTimes(const PassTimes& times) {
    // Expects EndFrame to have counted the frame already: with a warm-up of 2, the third frame's
    // times arrive at seen_ 3 and count.
    if (seen_ <= warmup_) return;
    for (int i = 0; i < int(RenderPass::Count); ++i) passSum_.ms[i] += times.ms[i];
    ++passFrames_;
}

double FrameStats::framesPerSecond() const { return wallSum_ > 0 ? measured_ / wallSum_ : 0; }
double FrameStats::mainThreadCpuMs() const { return measured_ ? threadSum_ * 1000 / measured_ : 0; }
double FrameStats::processCpuMs() const { return measured_ ? processSum_ * 1000 / measured_ : 0; }
double FrameStats::wallMs() const { return measured_ ? wallSum_ * 1000 / measured_ : 0; }

std::string FrameStats::Summary() const {
    char buf[320];
    std::snprintf(buf, sizeof(buf),
                  "frames %d (after %d warm-up), %.1f fps (%.2f ms), cpu %.2f ms/frame main thread, %.2f ms/frame "
                  "process\nfirst swap at %.6f s",
                  measured_, warmup_, framesPerSecond(), wallMs(), mainThreadCpuMs(), processCpuMs(), firstSwap_);
    std::string text = buf;
    // Averaged over the frames that brought pass times, not over measured_.
    if (passFrames_ > 0) {
        std::snprintf(buf, sizeof(buf), "\npasses (ms a frame, %d frames timed):", passFrames_);
        text += buf;
        for (int i = 0; i < int(RenderPass::Count); ++i) {
            std::snprintf(buf, sizeof(buf), "%s %s %.2f", i ? "," : "", RenderPassName(RenderPass(i)),
                          passSum_.ms[i] / passFrames_);
            text += buf;
        }
    }
    return text;
}

}  // namespace engine::gl
