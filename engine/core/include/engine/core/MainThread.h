// engine/core MainThread: how work done on another thread (a service request, an
// import, a bake) hands its completion back to the game. Any thread may Post; the
// frame loop drains the queue at one point of every frame, right after the input
// hooks and before the first game code of the frame (see App::Frame), so a completion
// runs on the main thread like any other game code, and sees the frame's input and
// music time. App::Shutdown runs what is still waiting before the scene goes.
// Depends on the standard library only.
#pragma once
#include <cstddef>
#include <functional>

namespace engine {

class MainThread {
public:
    // Any thread. `work` runs on the main thread at the next drain, in posting order.
    static void Post(std::function<void()> work);
    // The main thread: runs what was posted before the call (work posted while
    // draining waits for the next drain). Returns how many ran.
    static size_t Drain();
    static size_t Pending();
    static void ResetForTests();
};

}  // namespace engine
