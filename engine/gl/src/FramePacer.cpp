#include "engine/gl/FramePacer.h"

namespace engine::gl {

FramePacer::FramePacer(double refreshHz, bool vsyncAsked, bool uncapped)
    : period_(1.0 / (refreshHz > 0 ? refreshHz : kUnknownRefreshHz)),
      uncapped_(uncapped),
      watching_(vsyncAsked && !uncapped),
      capping_(!vsyncAsked && !uncapped) {}

double FramePacer::AfterSwap(double now) {
    if (uncapped_) return 0;
    if (watching_) {
        ++seen_;
        if (seen_ == kWarmupFrames) watchStart_ = now;
        if (seen_ < kWarmupFrames + kWatchedFrames) return 0;
        watching_ = false;
        // A swap that waits takes a whole refresh; three quarters leaves room for a
        // display a little faster than it says.
        const double mean = (now - watchStart_) / kWatchedFrames;
        capping_ = mean < 0.75 * period_;
        if (!capping_) return 0;
    }
    if (!capping_) return 0;
    // Frames are due a period apart; a late frame is not made up for by rushing.
    next_ = next_ < 0 ? now : next_ + period_;
    if (next_ < now) next_ = now;
    return next_ - now;
}

}  // namespace engine::gl
