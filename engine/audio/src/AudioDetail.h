// Small pieces shared by the manager, the mixer and the handles. Private to engine/audio.
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "AudioSystem.h"

namespace engine::audio_detail {

inline constexpr double kFixedOne = 4294967296.0;  // 1 << 32: positions are 32.32 stem frames
inline constexpr double kDeclickSeconds = 0.002;   // ramps around starts, seeks, pauses and cuts
inline constexpr double kGainSeconds = 0.005;      // a full 0 to 1 gain change takes this long
inline constexpr int kNullBlockFrames = 4096;

inline double PosMs(std::int64_t pos) {
    // Whole frames and the fraction apart, so that whole milliseconds stay exact.
    return (static_cast<double>(pos >> 32) * 1000.0 + static_cast<double>(pos & 0xFFFFFFFFLL) * (1000.0 / kFixedOne)) /
           kStemSampleRate;
}

inline std::int64_t MsToPos(double ms) {
    double frames = ms * kStemSampleRate / 1000.0;
    std::int64_t whole = static_cast<std::int64_t>(std::floor(frames));
    double frac = frames - static_cast<double>(whole);
    return (whole << 32) + static_cast<std::int64_t>(std::llround(frac * kFixedOne));
}

inline float Approach(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    if (value > target) return std::max(target, value - step);
    return value;
}

inline bool SeqAhead(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

struct Snapshot {
    std::uint32_t ack = 0;
    int state = 0;
    bool moving = false;
    double basePos = 0, floorPos = 0, maxPos = 0, rate = 0;
    std::int64_t baseTime = 0;
};

// A sequence lock read: the mixer's write takes a few stores, so a retry is rare and
// short; after a few tries the reader settles for what it has rather than wait.
inline Snapshot ReadSnapshot(const Slot& s) {
    Snapshot snap;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint32_t before = s.snapSeq.load(std::memory_order_acquire);
        snap.ack = s.ack.load(std::memory_order_relaxed);
        snap.state = s.state.load(std::memory_order_relaxed);
        snap.moving = s.moving.load(std::memory_order_relaxed);
        snap.basePos = s.basePos.load(std::memory_order_relaxed);
        snap.floorPos = s.floorPos.load(std::memory_order_relaxed);
        snap.maxPos = s.maxPos.load(std::memory_order_relaxed);
        snap.rate = s.rate.load(std::memory_order_relaxed);
        snap.baseTime = s.baseTime.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && s.snapSeq.load(std::memory_order_relaxed) == before) break;
    }
    return snap;
}

}  // namespace engine::audio_detail
