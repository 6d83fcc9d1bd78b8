// engine/audio Limiter: a look-ahead true-peak limiter for the bake. It reads a stereo
// signal (a song's full mix), finds its peaks between the samples by oversampling, and
// gives one gain per frame that keeps the signal times that gain at or under a ceiling.
// The gain only goes down where it must: it ramps down over the look-ahead before a
// peak, holds, and recovers smoothly, so nothing pumps or clicks; a signal that already
// fits gets a gain of exactly 1 everywhere. The gains come out one look-ahead late and
// are meant to be applied to every stem of the mix alike (the game sums the stems, so
// one envelope keeps the sum limited and the stems in step).
// Depends on the standard library only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace engine {

struct LimiterSettings {
    int sampleRate = 48000;
    double ceilingDb = -1.0;  // the highest true peak the limited signal may reach (dBTP)
    // How far ahead the limiter looks: the gain ramps down over this span before a peak.
    // A few ms is too short to hear as a fade and long enough not to distort the peak.
    double lookaheadMs = 5;
    // The gain stays down this long after a peak, so the low notes under it are not
    // modulated cycle by cycle.
    double holdMs = 10;
    // Time constant of the recovery: short enough that the quiet bar after a hit is not
    // ducked, long enough not to pump on a run of peaks.
    double releaseMs = 150;
};

struct LimiterStats {
    double maxReductionDb = 0;      // the deepest the gain went (dB, positive)
    std::int64_t framesActive = 0;  // frames with a gain under 1
    std::int64_t frames = 0;        // frames with a gain given
    double ActiveShare() const { return frames > 0 ? static_cast<double>(framesActive) / frames : 0.0; }
};

class TruePeakLimiter {
public:
    explicit TruePeakLimiter(const LimiterSettings& settings);

    // Frames between a frame pushed and its gain coming out.
    int Latency() const { return lookahead_ + kHalfTaps; }

    // Takes the next `count` frames of the signal (interleaved left, right).
    void Push(const float* frames, std::int64_t count);
    // The signal ends: every frame pushed gets its gain.
    void Finish();
    // Moves up to `max` of the gains ready (in frame order, one per frame pushed) into
    // `gains`; returns how many.
    std::int64_t Pull(float* gains, std::int64_t max);
    std::int64_t Ready() const { return static_cast<std::int64_t>(ready_.size() - readyAt_); }

    const LimiterStats& Stats() const { return stats_; }

    // Interpolation taps on each side of a point between two samples.
    static constexpr int kHalfTaps = 8;
    static constexpr int kOversampling = 4;

private:
    using Reduction = std::int64_t;  // dB in fixed point, so the smoothing sums are exact

    void Detect(std::size_t bufferFrames);
    void Judge(std::int64_t frame, Reduction need);
    void Smooth(Reduction deepest, bool give);
    void Emit(std::int64_t sum);

    int lookahead_;
    int window_;  // look-ahead + hold + 1 frames of the peak window
    int boxA_, boxB_;
    double ceiling_;  // linear
    double ceilingDb_;
    double release_;  // per-frame decay of the held reduction

    // The last frames of the signal the interpolation needs again (interleaved), and the
    // block being judged, one line per channel.
    std::vector<float> history_;
    std::vector<float> left_, right_;
    std::vector<float> peaks_, yl_, yr_;
    std::int64_t pushed_ = 0;
    float lastPeak_ = 0;
    // Frames the detector has judged, and the smoothing's state.
    std::int64_t judged_ = 0;
    std::deque<std::pair<std::int64_t, Reduction>> windowMax_;  // (frame, need), needs falling
    Reduction held_ = 0;
    std::vector<Reduction> ringA_;
    std::vector<std::int64_t> ringB_;
    std::size_t atA_ = 0, atB_ = 0;
    std::int64_t sumA_ = 0, sumB_ = 0;

    std::vector<float> ready_;
    std::size_t readyAt_ = 0;
    LimiterStats stats_;
    bool finished_ = false;
};

// Limits `frames` interleaved stereo frames in place; the gains are those of the class.
LimiterStats LimitInPlace(float* interleaved, std::int64_t frames, const LimiterSettings& settings);

}  // namespace engine
