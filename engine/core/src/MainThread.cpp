/*
 * Collects callables posted from other code under one mutex and runs them, in posting order, on
 * whichever thread calls Drain.
 */
#include "engine/core/MainThread.h"

#include <mutex>
#include <vector>

namespace engine {

namespace {

std::mutex gMutex;
std::vector<std::function<void()>> gPosted;

}  // namespace

void MainThread::Post(std::function<void()> work) {
    std::lock_guard lock(gMutex);
    gPosted.push_back(std::move(work));
}

size_t MainThread::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(gMutex);
        // The swap empties the shared queue in one step, so work posted while this batch runs
        // waits for the next Drain.
        batch.swap(gPosted);
    }
    // Run outside the lock: a completion may post again.
    for (auto& work : batch)
        if (work) work();
    return batch.size();
}

size_t MainThread::Pending() {
    std::lock_guard lock(gMutex);
    return gPosted.size();
}

void MainThread::ResetForTests() {
    std::lock_guard lock(gMutex);
    gPosted.clear();
}

}  // namespace engine
