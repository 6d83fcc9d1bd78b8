#include "engine/services/CompletionQueue.h"

#include "engine/core/MainThread.h"

namespace engine::services {

FrameCompletionQueue::FrameCompletionQueue() : state_(std::make_shared<State>()) {}

FrameCompletionQueue::~FrameCompletionQueue() {
    std::lock_guard lock(state_->mutex);
    state_->open = false;
}

void FrameCompletionQueue::Post(std::function<void()> call) {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->waiting;
    }
    // The call holds the state, not the queue: a queue destroyed before the drain leaves
    // its calls closed, and they return without running.
    MainThread::Post([state = state_, call = std::move(call)] {
        {
            std::lock_guard lock(state->mutex);
            --state->waiting;
            if (!state->open) return;
            ++state->ran;
        }
        call();
    });
    state_->posted.notify_all();
}

int FrameCompletionQueue::WaitAndDrain(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(state_->mutex);
        state_->posted.wait_for(lock, timeout, [this] { return state_->waiting > 0; });
    }
    return Drain();
}

int FrameCompletionQueue::Drain() {
    int before = 0;
    {
        std::lock_guard lock(state_->mutex);
        before = state_->ran;
    }
    MainThread::Drain();
    std::lock_guard lock(state_->mutex);
    return state_->ran - before;
}

}  // namespace engine::services
