// engine/input Haptics: one short vibration of the device. Where a gamepad with rumble
// is connected, the window host's rumble function shakes it; otherwise the request is
// only written to the log, so the settings that ask for it work on every machine.
#pragma once
#include <functional>

namespace engine {

class Haptics {
public:
    // Returns true when it rumbled something (false: no device to shake).
    using RumbleFn = std::function<bool(float strength, int milliseconds)>;

    static void SetRumble(RumbleFn fn);
    static void Vibrate();
    // Requests since the start (or the last reset): for tests of callers.
    static int vibrationCount();
    static void ResetForTests();
};

}  // namespace engine
