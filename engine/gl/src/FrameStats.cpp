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
    if (seen_++ < warmup_) return;
    wallSum_ += Now(CLOCK_MONOTONIC) - wallStart_;
    threadSum_ += Now(CLOCK_THREAD_CPUTIME_ID) - threadStart_;
    processSum_ += Now(CLOCK_PROCESS_CPUTIME_ID) - processStart_;
    ++measured_;
}

void FrameStats::FirstSwapped() { firstSwap_ = Now(CLOCK_REALTIME); }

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
    return buf;
}

}  // namespace engine::gl
