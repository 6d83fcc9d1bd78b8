// engine/services CompletionQueue: where a service's worker hands its results to the
// main thread. Post may be called from any thread; the calls run on the main thread,
// in posting order, when the frame loop drains the queue at one point of the frame.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine::services {

class CompletionQueue {
public:
    virtual ~CompletionQueue() = default;
    virtual void Post(std::function<void()> call) = 0;
};

// A service's door to the frame loop's one main-thread queue (engine/core MainThread,
// drained at step 2 of App::Frame: after input is read and the music time fixed,
// before any game code of the frame). Completions posted through it run there, in
// posting order with everything else handed back; those still waiting when this queue
// is destroyed (its service stopped) are dropped with it.
class FrameCompletionQueue final : public CompletionQueue {
public:
    FrameCompletionQueue();
    ~FrameCompletionQueue() override;  // the main thread: what is still due is dropped
    FrameCompletionQueue(const FrameCompletionQueue&) = delete;
    FrameCompletionQueue& operator=(const FrameCompletionQueue&) = delete;

    void Post(std::function<void()> call) override;
    // Drains the main-thread queue now (what was posted before this call; posts made by
    // those calls wait for the next drain) and returns how many of this queue's calls
    // ran. For tests and tools that have no frame loop.
    int Drain();
    // Waits until something was posted here (at most timeout), then drains. For tests
    // and tools that have no frame loop; the frame loop itself never waits here.
    int WaitAndDrain(std::chrono::milliseconds timeout);

private:
    // Shared with the calls in the main-thread queue, which run only while it is open.
    struct State {
        std::mutex mutex;
        std::condition_variable posted;
        int waiting = 0;  // posted here and not yet run or dropped
        int ran = 0;      // this queue's calls run so far
        bool open = true;
    };
    std::shared_ptr<State> state_;
};

}  // namespace engine::services
