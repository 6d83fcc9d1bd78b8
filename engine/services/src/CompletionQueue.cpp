/*
 * Carries calls from other threads to the thread that drains the queue, normally once a frame in
 * the Input phase through an App hook. WaitAndDrain does the same on demand, after waiting for a
 * first call or the timeout.
 */
#include "engine/services/CompletionQueue.h"

#include "engine/core/App.h"

namespace engine::services {

FrameCompletionQueue::FrameCompletionQueue() {
    hook_ = App::AddHook(FramePhase::Input, [this] { Drain(); });
}

FrameCompletionQueue::~FrameCompletionQueue() { App::RemoveHook(hook_); }

void FrameCompletionQueue::Post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(call));
    }
    posted_.notify_all();
}

int FrameCompletionQueue::WaitAndDrain(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, timeout, [this] { return !pending_.empty(); });
    }
    return Drain();
}

int FrameCompletionQueue::Drain() {
    {
        std::lock_guard lock(mutex_);
        // The swap keeps the lock short and lets a running call Post again; that new call waits
        // for the next drain.
        running_.swap(pending_);
    }
    int n = static_cast<int>(running_.size());
    for (auto& call : running_) call();
    running_.clear();
    return n;
}

}  // namespace engine::services
