#include "engine/audio/Limiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

constexpr int kTaps = 2 * TruePeakLimiter::kHalfTaps;
// Reductions are kept in units of 2^-24 dB: fine enough to be exact for any purpose, and
// the two smoothing sums of a 200 dB reduction still fit 64 bits many times over.
constexpr double kUnitsPerDb = 16777216.0;
// A reduction that has released to this (dB) ends: a thousandth of the level, which no
// ear tells from none, and the smoothing after the release turns the last step into a
// ramp. From there on the music comes out bit for bit as it went in.
constexpr double kSnapDb = 0.01;
constexpr double kMaxReductionDb = 200;
// 10^(-dB / 20) as e^(dB * this): the same gain for less work on every limited frame.
const double kNepersPerDb = -std::log(10.0) / 20;

// The interpolation filter for the three points between two samples: a Hann-windowed
// sinc over kTaps samples, each phase scaled to pass a constant unchanged.
struct Phases {
    std::array<std::array<float, kTaps>, TruePeakLimiter::kOversampling - 1> h{};
    Phases() {
        const double half = TruePeakLimiter::kHalfTaps + 0.5;
        for (int phase = 1; phase < TruePeakLimiter::kOversampling; ++phase) {
            double sum = 0;
            std::array<double, kTaps> c{};
            for (int j = 0; j < kTaps; ++j) {
                // Tap j lies kHalfTaps - 1 - j samples before the point's left neighbour.
                const double d = static_cast<double>(phase) / TruePeakLimiter::kOversampling + (kTaps / 2 - 1) - j;
                const double sinc = d == 0 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
                const double w = std::cos(M_PI * d / (2 * half));
                c[static_cast<std::size_t>(j)] = sinc * w * w;
                sum += c[static_cast<std::size_t>(j)];
            }
            for (int j = 0; j < kTaps; ++j)
                h[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(j)] =
                    static_cast<float>(c[static_cast<std::size_t>(j)] / sum);
        }
    }
};

const Phases& Filter() {
    static const Phases phases;
    return phases;
}

}  // namespace

TruePeakLimiter::TruePeakLimiter(const LimiterSettings& settings) {
    const double perMs = settings.sampleRate / 1000.0;
    lookahead_ = std::max(2, static_cast<int>(std::lround(settings.lookaheadMs * perMs)));
    const int hold = std::max(0, static_cast<int>(std::lround(settings.holdMs * perMs)));
    window_ = lookahead_ + hold + 1;
    // Two running means, one after the other, turn the step down into an S-shaped ramp.
    // Together they span no more than the look-ahead, so the ramp is down before its peak.
    boxA_ = lookahead_ / 2 + 1;
    boxB_ = lookahead_ + 2 - boxA_;
    ceilingDb_ = settings.ceilingDb;
    ceiling_ = std::pow(10.0, settings.ceilingDb / 20);
    release_ = std::exp(-1.0 / std::max(1.0, settings.releaseMs * perMs));
    history_.assign(static_cast<std::size_t>(kTaps - 1) * 2, 0.0f);
    ringA_.assign(static_cast<std::size_t>(boxA_), 0);
    ringB_.assign(static_cast<std::size_t>(boxB_), 0);
}

void TruePeakLimiter::Push(const float* frames, std::int64_t count) {
    if (finished_ || count <= 0) return;
    // The last kTaps - 1 frames before this block, then the block, one line per channel,
    // so the filter reads straight runs of memory.
    const std::size_t before = kTaps - 1;
    const std::size_t n = before + static_cast<std::size_t>(count);
    left_.resize(n);
    right_.resize(n);
    for (std::size_t i = 0; i < before; ++i) {
        left_[i] = history_[2 * i];
        right_[i] = history_[2 * i + 1];
    }
    for (std::int64_t i = 0; i < count; ++i) {
        left_[before + static_cast<std::size_t>(i)] = frames[2 * i];
        right_[before + static_cast<std::size_t>(i)] = frames[2 * i + 1];
    }
    for (std::size_t i = 0; i < before; ++i) {
        history_[2 * i] = left_[n - before + i];
        history_[2 * i + 1] = right_[n - before + i];
    }
    pushed_ += count;
    Detect(n);
}

void TruePeakLimiter::Detect(std::size_t n) {
    // Window i of the buffer holds its samples i .. i + kTaps - 1; the point judged is its
    // sample kHalfTaps - 1 and the three points between that and the next. Each phase
    // runs over the whole block at once, which the compiler turns into vector code.
    const std::size_t count = n - (kTaps - 1);
    peaks_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        peaks_[i] = std::max(std::fabs(left_[i + kHalfTaps - 1]), std::fabs(right_[i + kHalfTaps - 1]));
    yl_.resize(count);
    yr_.resize(count);
    for (const auto& h : Filter().h) {
        std::fill(yl_.begin(), yl_.end(), 0.0f);
        std::fill(yr_.begin(), yr_.end(), 0.0f);
        for (std::size_t j = 0; j < kTaps; ++j) {
            const float c = h[j];
            const float* l = left_.data() + j;
            const float* r = right_.data() + j;
            for (std::size_t i = 0; i < count; ++i) {
                yl_[i] += c * l[i];
                yr_[i] += c * r[i];
            }
        }
        for (std::size_t i = 0; i < count; ++i)
            peaks_[i] = std::max(peaks_[i], std::max(std::fabs(yl_[i]), std::fabs(yr_[i])));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const float peak = peaks_[i];
        const std::int64_t frame = judged_++ - kHalfTaps;
        // A frame's gain also scales the points on both sides of it.
        const float around = std::max(peak, lastPeak_);
        lastPeak_ = peak;
        if (frame < 0) continue;  // the silence before the signal
        Reduction need = 0;
        if (around > ceiling_) {
            const double db = std::min(kMaxReductionDb, 20 * std::log10(static_cast<double>(around)) - ceilingDb_);
            need = static_cast<Reduction>(std::ceil(db * kUnitsPerDb));
        }
        Judge(frame, need);
    }
}

void TruePeakLimiter::Judge(std::int64_t frame, Reduction need) {
    // The deepest need from `hold` frames back to `lookahead_` frames ahead: a running
    // maximum over a queue whose needs fall from front to back.
    while (!windowMax_.empty() && windowMax_.back().second <= need) windowMax_.pop_back();
    windowMax_.emplace_back(frame, need);
    while (windowMax_.front().first < frame - (window_ - 1)) windowMax_.pop_front();
    // The ramp down to a peak at the very start begins in the silence before it: the
    // look-ahead's worth of frames before the signal is smoothed too, not given out.
    Smooth(windowMax_.front().second, frame - lookahead_ >= 0);
}

void TruePeakLimiter::Smooth(Reduction deepest, bool give) {
    // The release lets the reduction fall back exponentially; a new need cuts in at once.
    Reduction held = static_cast<Reduction>(static_cast<double>(held_) * release_);
    if (static_cast<double>(held) < kSnapDb * kUnitsPerDb) held = 0;
    held_ = std::max(deepest, held);
    sumA_ += held_ - ringA_[atA_];
    ringA_[atA_] = held_;
    if (++atA_ == ringA_.size()) atA_ = 0;
    sumB_ += sumA_ - ringB_[atB_];
    ringB_[atB_] = sumA_;
    if (++atB_ == ringB_.size()) atB_ = 0;
    if (give) Emit(sumB_);
}

void TruePeakLimiter::Emit(std::int64_t sum) {
    float gain = 1.0f;
    if (sum > 0) {
        const double db = static_cast<double>(sum) / (static_cast<double>(boxA_) * boxB_ * kUnitsPerDb);
        gain = static_cast<float>(std::exp(db * kNepersPerDb));
        stats_.maxReductionDb = std::max(stats_.maxReductionDb, db);
        ++stats_.framesActive;
    }
    ++stats_.frames;
    ready_.push_back(gain);
}

void TruePeakLimiter::Finish() {
    if (finished_) return;
    // Silence after the end lets the detector judge the last frames...
    const std::int64_t real = pushed_;
    std::vector<float> silence(static_cast<std::size_t>(kHalfTaps) * 2, 0.0f);
    Push(silence.data(), kHalfTaps);
    pushed_ = real;
    // ... and the window see past them.
    for (std::int64_t frame = real; stats_.frames < real; ++frame) Judge(frame, 0);
    finished_ = true;
}

std::int64_t TruePeakLimiter::Pull(float* gains, std::int64_t max) {
    const std::int64_t n = std::min(max, Ready());
    std::copy_n(ready_.begin() + static_cast<std::ptrdiff_t>(readyAt_), n, gains);
    readyAt_ += static_cast<std::size_t>(n);
    if (readyAt_ == ready_.size()) {
        ready_.clear();
        readyAt_ = 0;
    }
    return n;
}

LimiterStats LimitInPlace(float* interleaved, std::int64_t frames, const LimiterSettings& settings) {
    TruePeakLimiter limiter(settings);
    constexpr std::int64_t kBlock = 4096;
    std::vector<float> gains(static_cast<std::size_t>(kBlock + limiter.Latency()));
    std::int64_t applied = 0;
    auto apply = [&] {
        while (limiter.Ready() > 0) {
            const std::int64_t n = limiter.Pull(gains.data(), static_cast<std::int64_t>(gains.size()));
            for (std::int64_t i = 0; i < n; ++i) {
                interleaved[2 * (applied + i)] *= gains[static_cast<std::size_t>(i)];
                interleaved[2 * (applied + i) + 1] *= gains[static_cast<std::size_t>(i)];
            }
            applied += n;
        }
    };
    for (std::int64_t at = 0; at < frames; at += kBlock) {
        limiter.Push(interleaved + 2 * at, std::min(kBlock, frames - at));
        apply();
    }
    limiter.Finish();
    apply();
    return limiter.Stats();
}

}  // namespace engine
