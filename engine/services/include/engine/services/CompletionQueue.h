// engine/services CompletionQueue: where a service's worker hands its results to the
// main thread. Post may be called from any thread; the calls run on the main thread,
// in posting order, when the frame loop drains the queue at one point of the frame.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace engine::services {

class CompletionQueue {
public:
    virtual ~CompletionQueue() = default;
    virtual void Post(std::function<void()> call) = 0;
};

// The queue the services use until the frame loop has one of its own: drained by an
// input-phase hook of the frame (before any game code of the frame runs).
class FrameCompletionQueue final : public CompletionQueue {
public:
    FrameCompletionQueue();  // hooks into the frame loop
    ~FrameCompletionQueue() override;
    FrameCompletionQueue(const FrameCompletionQueue&) = delete;
    FrameCompletionQueue& operator=(const FrameCompletionQueue&) = delete;

    void Post(std::function<void()> call) override;
    // Runs what was posted before this call; posts made by those calls wait for the
    // next drain, so one slow chain cannot hold a frame.
    int Drain();
    // Waits until something was posted (at most timeout), then drains. For tests and
    // tools that have no frame loop; the frame loop itself never waits here.
    int WaitAndDrain(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> running_;
    int hook_ = 0;
};

}  // namespace engine::services
