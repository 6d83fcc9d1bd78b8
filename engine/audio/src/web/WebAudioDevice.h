// The mixer's output in a browser: Web Audio, private to engine/audio (AudioSystem.cpp
// takes it in place of the SDL output). The engine's own mixer runs as on the desktop,
// on a thread of its own, and writes into a ring in the program's shared memory; an
// AudioWorklet of the page (WebAudio.js) reads the ring on the browser's audio thread.
// Nothing here is locked: the ring's two counters are atomics, each with one writer,
// and the worklet wakes the mixer through the read counter when it has taken audio.
//
// The clock: the worklet says at which frame of the audio context it began reading
// which frame of the ring, and the page says, every animation frame, which context
// time the speakers play at which moment of the page's clock (getOutputTimestamp, the
// output latency included). Together they tell when each frame the mixer writes will
// be heard, in the page's clock, which is the main thread's steady clock: the mixer's
// published timeline is anchored there exactly as the SDL output anchors it to its
// callbacks.
#pragma once
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../AudioSystem.h"

namespace engine {

// The page's side: WebAudio.js.
extern "C" {
// Starts the page's output reading `shared`; returns the audio context's sample rate,
// or 0 when the browser has no Web Audio.
int velmora_audio_open(void* shared, int ringFrames);
void velmora_audio_close();
}

class AudioDevice {
public:
    // The ring holds this many frames (a power of two): 340 ms at 48 kHz, far more than
    // the mixer keeps in it.
    static constexpr std::uint32_t kRingFrames = 16384;
    // The mixer keeps about this much audio ahead of the worklet: 43 ms at 48 kHz, so a
    // frame of the page taking long (a scene being built) does not empty the ring, and
    // a change of the music is heard that much later at most.
    static constexpr std::uint32_t kAheadFrames = 2048;
    // What the mixer writes at a time, as the SDL output's buffer.
    static constexpr int kChunkFrames = 512;

    // Shared with the worklet and the page, which find each field at the offset the
    // static_asserts below fix (WebAudio.js reads them there).
    struct Shared {
        std::atomic<std::uint32_t> written{0};  // ring frames the mixer has written
        std::atomic<std::uint32_t> read{0};     // ring frames the worklet has read
        std::atomic<std::uint32_t> starved{0};  // quanta the worklet found the ring short of
        // The worklet's report, under the sequence `reportSeq` (odd while it writes):
        // at context frame `contextFrame` it began reading ring frame `readAt`.
        std::atomic<std::uint32_t> reportSeq{0};
        double contextFrame = 0;
        double readAt = 0;
        // The page's report, under `stampSeq`: the speakers play context time
        // `contextTime` (seconds) at `pageTime` (milliseconds of the page's clock).
        std::atomic<std::uint32_t> stampSeq{0};
        std::uint32_t pad = 0;
        double contextTime = 0;
        double pageTime = 0;
        float ring[kRingFrames * 2] = {};
    };

    ~AudioDevice() { Close(); }

    bool Open(AudioSystem* system, int, int, std::string* why) {
        system_ = system;
        shared_ = new Shared();
        rate_ = velmora_audio_open(shared_, static_cast<int>(kRingFrames));
        if (rate_ <= 0) {
            *why = "this browser has no Web Audio";
            delete shared_;
            shared_ = nullptr;
            return false;
        }
        return true;
    }

    void Resume() {
        if (!shared_ || mixer_.joinable()) return;
        stop_.store(false);
        mixer_ = std::thread([this] { Run(); });
    }

    void Close() {
        if (mixer_.joinable()) {
            stop_.store(true);
            emscripten_futex_wake(&shared_->read, 1);
            mixer_.join();
        }
        if (shared_) velmora_audio_close();
        // The worklet may read the ring until the page has let it go; what it held is
        // small and stays for the page's life rather than be freed under it.
        shared_ = nullptr;
    }

    int Rate() const { return rate_; }
    int Frames() const { return kChunkFrames; }
    const std::string& Driver() const { return driver_; }

private:
    template <class F>
    static bool ReadUnder(const std::atomic<std::uint32_t>& seq, F read) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::uint32_t before = seq.load(std::memory_order_acquire);
            if (before == 0 || (before & 1)) continue;  // never written, or being written
            read();
            std::atomic_thread_fence(std::memory_order_acquire);
            if (seq.load(std::memory_order_relaxed) == before) return true;
        }
        return false;
    }

    // When ring frame `frame` will be heard, in nanoseconds of the page's clock; 0 while
    // the worklet or the page has not reported yet (the output has not started).
    std::int64_t AudibleNs(std::uint32_t frame) const {
        double contextFrame = 0, readAt = 0, contextTime = 0, pageTime = 0;
        if (!ReadUnder(shared_->reportSeq, [&] {
                contextFrame = shared_->contextFrame;
                readAt = shared_->readAt;
            }))
            return 0;
        if (!ReadUnder(shared_->stampSeq, [&] {
                contextTime = shared_->contextTime;
                pageTime = shared_->pageTime;
            }))
            return 0;
        // Frames of the ring since the one the worklet reported, whole and signed: the
        // counters wrap.
        const auto ahead = static_cast<std::int32_t>(frame - static_cast<std::uint32_t>(readAt));
        const double heardAt = pageTime + ((contextFrame + ahead) / rate_ - contextTime) * 1000.0;
        return static_cast<std::int64_t>(heardAt * 1e6);
    }

    void Run();

    AudioSystem* system_ = nullptr;
    Shared* shared_ = nullptr;
    int rate_ = 48000;
    std::thread mixer_;
    std::atomic<bool> stop_{false};
    std::string driver_ = "Web Audio (AudioWorklet)";
};

static_assert(offsetof(AudioDevice::Shared, starved) == 8 && offsetof(AudioDevice::Shared, reportSeq) == 12 &&
                  offsetof(AudioDevice::Shared, contextFrame) == 16 && offsetof(AudioDevice::Shared, stampSeq) == 32 &&
                  offsetof(AudioDevice::Shared, contextTime) == 40 && offsetof(AudioDevice::Shared, ring) == 56,
              "WebAudio.js reads the shared block at these offsets");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the page's side reads the counters as plain words");

inline void AudioDevice::Run() {
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * 2);
    const double nsPerFrame = 1e9 / rate_;
    while (!stop_.load(std::memory_order_relaxed)) {
        const std::uint32_t written = shared_->written.load(std::memory_order_relaxed);
        const std::uint32_t read = shared_->read.load(std::memory_order_acquire);
        if (written - read > kAheadFrames - kChunkFrames) {
            // Woken when the worklet has taken audio; the time-out only bounds a wait for
            // a worklet that has stopped (a suspended context), so a close is not kept waiting.
            emscripten_futex_wait(&shared_->read, read, 50);
            continue;
        }
        std::int64_t heard = AudibleNs(written);
        // Until the output reports, the frame is heard when what is ahead of it has played.
        if (heard == 0) heard = AudioSystem::NowNs() + static_cast<std::int64_t>((written - read) * nsPerFrame);
        system_->Render(chunk.data(), kChunkFrames, heard, nsPerFrame);
        const std::uint32_t at = written % kRingFrames;
        const std::uint32_t first = std::min<std::uint32_t>(kChunkFrames, kRingFrames - at);
        std::memcpy(shared_->ring + 2 * at, chunk.data(), sizeof(float) * 2 * first);
        std::memcpy(shared_->ring, chunk.data() + 2 * first, sizeof(float) * 2 * (kChunkFrames - first));
        shared_->written.store(written + kChunkFrames, std::memory_order_release);
    }
}

}  // namespace engine
