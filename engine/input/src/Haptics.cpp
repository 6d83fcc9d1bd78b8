/*
 * Keeps one rumble function and one request count for the whole process, and writes a log line
 * when no function is set or it reports that nothing shook.
 */
#include "engine/input/Haptics.h"

#include "engine/core/Log.h"

namespace engine {
namespace {

struct HapticsState {
    Haptics::RumbleFn rumble;
    int count = 0;
};

HapticsState& H() {
    static HapticsState h;
    return h;
}

// A short, firm buzz: what a phone's single vibration feels like.
constexpr float kStrength = 0.8f;
constexpr int kMilliseconds = 200;

}  // namespace

void Haptics::SetRumble(RumbleFn fn) { H().rumble = std::move(fn); }

void Haptics::Vibrate() {
    // Counted before the attempt, so requests that shake nothing count too.
    ++H().count;
    if (H().rumble && H().rumble(kStrength, kMilliseconds)) return;
    Log::Info("vibration requested, but no device here can vibrate");
}

int Haptics::vibrationCount() { return H().count; }

void Haptics::ResetForTests() {
    H().rumble = nullptr;
    H().count = 0;
}

}  // namespace engine
