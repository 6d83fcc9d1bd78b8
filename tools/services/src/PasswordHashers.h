// The threads that hash passwords. A sign-in's Argon2id hash holds a core for a
// twentieth of a second; run on the request threads, a burst of sign-ins took every
// core from the requests beside them. These threads run at a lower priority (nice 10)
// than the request threads, so hashing takes the time other requests leave idle and
// never makes them wait, and a sign-in waits for its hash. Past slots + queue hashes
// waiting, a sign-in is turned away (the server answers 429).
#pragma once
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::services {

class PasswordHashers {
public:
    PasswordHashers(int slots, int queue) : most_(slots + queue) {
        for (int i = 0; i < std::max(1, slots); ++i) threads_.emplace_back([this] { Work(); });
    }
    ~PasswordHashers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    PasswordHashers(const PasswordHashers&) = delete;
    PasswordHashers& operator=(const PasswordHashers&) = delete;

    // Runs fn on a hashing thread and waits for it; false, fn not run, when too many
    // are waiting already.
    bool Run(const std::function<void()>& fn) {
        Job job{&fn};
        std::unique_lock lock(mutex_);
        if (waiting_ >= most_) return false;
        ++waiting_;
        jobs_.push_back(&job);
        wake_.notify_one();
        finished_.wait(lock, [&] { return job.done; });
        --waiting_;
        return true;
    }

private:
    struct Job {
        const std::function<void()>* fn;
        bool done = false;
    };

    void Work() {
        // The thread's own nice value (Linux keeps one per thread).
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            Job* job = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            (*job->fn)();
            lock.lock();
            job->done = true;
            finished_.notify_all();
        }
    }

    const int most_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Job*> jobs_;
    int waiting_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velmora::services
