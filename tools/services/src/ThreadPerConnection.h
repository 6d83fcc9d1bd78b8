// The server's request threads: cpp-httplib serves each connection, kept alive or not,
// on one thread from its first byte to its close, so a fixed pool of N threads is
// stopped by N idle or slow connections. This queue gives every connection a thread of
// its own: one that is free, or a new one, up to a bound high enough for every player
// online at once; threads left idle for a while end, down to the ones kept ready.
#pragma once
#include <httplib.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace velmora::services {

class ThreadPerConnection final : public httplib::TaskQueue {
public:
    // ready: threads kept even when idle; most: the bound, past which connections
    // wait in the queue for a thread to come free.
    ThreadPerConnection(int ready, int most) : ready_(ready), most_(std::max(ready, most)) {}
    ~ThreadPerConnection() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ >= static_cast<int>(jobs_.size()) || threads_ >= most_) {
            wake_.notify_one();
            return;
        }
        ++threads_;
        lock.unlock();
        if (!Spawn()) {
            lock.lock();
            --threads_;  // no thread to be had: the job waits for one to come free
        }
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        ended_.wait(lock, [&] { return threads_ == 0; });
    }

    int threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    // A request thread's stack: a request needs a few kilobytes of it (the JSON parser
    // keeps its own stack on the heap); a megabyte leaves a wide margin and keeps a few
    // thousand threads' reserved memory to a few gigabytes of address space.
    static constexpr size_t kStackBytes = 1 << 20;

    bool Spawn() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kStackBytes);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t t;
        int rc = pthread_create(
            &t, &attr,
            [](void* self) -> void* {
                static_cast<ThreadPerConnection*>(self)->Work();
                return nullptr;
            },
            this);
        pthread_attr_destroy(&attr);
        return rc == 0;
    }

    void Work() {
        // An idle thread beyond the ready ones ends after this long without work.
        constexpr auto kLinger = std::chrono::seconds(10);
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            bool timedOut = !wake_.wait_for(lock, kLinger, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty() && (stopping_ || (timedOut && threads_ > ready_))) break;
            if (jobs_.empty()) continue;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        --threads_;
        ended_.notify_all();
    }

    const int ready_, most_;
    std::mutex mutex_;
    std::condition_variable wake_, ended_;
    std::deque<std::function<void()>> jobs_;
    int threads_ = 0, idle_ = 0;
    bool stopping_ = false;
};

}  // namespace velmora::services
