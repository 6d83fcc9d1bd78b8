// engine/core Resettable: the one registry of the program's resettable statics. A
// static that play changes (a setting held for the session, what a run carries into the
// next, a flag a host sets) registers itself where it is declared, beside it:
//
//     static inline float songSpeed = 1.0f;
//     static inline engine::Resettable songSpeedReset{songSpeed};
//
// and engine::ResetStatics() puts every registered static back to the value it had
// when the program started. The tests call it between cases, so no case depends on
// what the one before it left, and a new static joins the reset by being declared
// with its registration, not by an edit of a list somewhere else. The game itself never
// calls it. Registration runs during static initialisation, on one thread.
// Depends on the standard library only.
#pragma once
#include <functional>
#include <utility>

namespace engine {

class Resettable {
public:
    // Resets `value` to a copy of what it holds now (its initial value, when declared
    // after it as above).
    template <class T>
    explicit Resettable(T& value) : Resettable(std::function<void()>([&value, initial = value] { value = initial; })) {}
    // Resets with `reset` (for a static that is emptied rather than assigned, such as
    // an event's listeners).
    explicit Resettable(std::function<void()> reset);
    Resettable(const Resettable&) = delete;
    Resettable& operator=(const Resettable&) = delete;
};

// Puts every registered static back, in the order they registered. Main thread only.
void ResetStatics();
// How many statics are registered (for the test that the registry works).
size_t RegisteredStatics();

}  // namespace engine
