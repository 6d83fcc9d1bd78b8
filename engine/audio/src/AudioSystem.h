// The manager behind engine::Audio: banks, instance slots, the mixer and its output.
// Private to engine/audio.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Wav.h"

namespace engine {

// One producer, one consumer, fixed capacity, never allocates after construction.
template <class T, std::size_t N>
class SpscQueue {
    static_assert((N & (N - 1)) == 0, "capacity must be a power of two");

public:
    bool Push(const T& item) {
        std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == N) return false;
        items_[tail & (N - 1)] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T& item) {
        std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        item = items_[head & (N - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> items_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

inline constexpr int kMaxSlots = 512;
inline constexpr int kChunkFrames = 256;

struct EventData {
    const EventDescription* desc = nullptr;
    int bus = 1;
    std::int64_t lengthFrames = 0;  // at kStemSampleRate
    bool loaded = false;
    bool silent = true;
    std::vector<StemFile> stems;
    std::vector<std::int64_t> markerFrames;
    std::vector<BeatInfo> beats;
    std::vector<std::int64_t> beatFrames;
};

struct Command {
    enum Type : std::uint8_t { Add, Start, Stop, StopFade, Pause, Resume, Seek, Release };
    Type type = Add;
    std::uint32_t slot = 0;
    std::uint32_t seq = 0;
    std::uint32_t generation = 0;
    int event = -1;
    std::int64_t pos = 0;  // 32.32 stem frames
};

// Shared between the main thread and the mixer: atomics only, plus fields of the main
// thread that the mixer never touches.
struct Slot {
    // Main thread only.
    bool live = false;
    bool released = false;
    int event = -1;
    std::uint32_t seq = 0;
    std::uint32_t posSeq = 0;    // last command that moved the position
    std::uint32_t stateSeq = 0;  // last command that changed the playback state
    double predPos = 0;          // ms, what the position will be once posSeq is applied
    PlaybackState predState = PlaybackState::Stopped;
    bool paused = false;
    float pitch = 1;
    double lastReturned = 0;  // the monotonic guard of the clock
    bool haveLast = false;
    // The position the current frame reads (see AudioSystem::Update): valid while
    // fixedFrame is the system's frame and no command has moved the position since.
    std::uint64_t fixedFrame = 0;
    std::uint32_t fixedPosSeq = 0;
    double fixedPos = 0;
    std::int64_t prefetchedUntil = 0;

    // Written by the main thread, read by the mixer.
    std::atomic<std::uint32_t> generation{1};
    std::array<std::atomic<float>, kMaxParamsPerEvent> params{};
    std::atomic<float> pitchShared{1};
    std::atomic<void*> userData{nullptr};
    std::atomic<EventCallback> callback{nullptr};
    std::atomic<std::uint32_t> callbackMask{0};

    // The mixer's snapshot, under a sequence lock the reader never waits on for long.
    std::atomic<std::uint32_t> snapSeq{0};
    std::atomic<std::uint32_t> ack{0};
    std::atomic<int> state{0};
    std::atomic<bool> moving{false};
    std::atomic<double> basePos{0};         // ms
    std::atomic<double> floorPos{0};        // ms
    std::atomic<double> maxPos{0};          // ms
    std::atomic<double> rate{0};            // ms per ns
    std::atomic<std::int64_t> baseTime{0};  // ns, steady clock
};

// What the mixer keeps of one instance (mixer thread only).
struct Voice {
    enum class Action : std::uint8_t { None, Seek, Restart, Stop, Pause, FadeStop };
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    int event = -1;
    std::int64_t pos = 0;  // 32.32 stem frames
    PlaybackState state = PlaybackState::Stopped;
    bool paused = false;
    bool released = false;
    float env = 0;
    float envTarget = 0;
    float envStep = 0;
    Action action = Action::None;
    std::int64_t actionPos = 0;
    // Frames played while fading out for the action: a seek or restart lands that much
    // further on, so the timeline keeps exactly the time that passed.
    std::int64_t actionFrames = 0;
    std::int64_t step = 1LL << 32;
    std::array<float, kMaxStemsPerEvent> gains{};
    bool gainsSet = false;
    std::size_t markerCursor = 0;
    std::size_t beatCursor = 0;
    std::uint32_t ack = 0;
    double segStartMs = 0;
    // Within the current callback: where the snapshot's straight line starts.
    int baseFrame = 0;
    double baseMs = 0;
};

class AudioDevice;

class AudioSystem {
public:
    static std::int64_t NowNs();

    explicit AudioSystem(const AudioConfig& config, std::uint32_t epoch);
    ~AudioSystem();
    bool Start();  // opens the output

    std::uint32_t Epoch() const { return epoch_; }
    AudioOutput Output() const { return output_; }
    int SampleRate() const { return rate_; }

    void Update(float dt);
    EventInstance Create(std::string_view path);
    bool Exists(std::string_view path) const { return banks_.Find(path) != nullptr; }
    float Prepare(std::string_view path);
    const EventDescription* Describe(std::string_view path) const { return banks_.Find(path); }
    Bus GetBus(std::string_view path);
    AudioResult SetGlobal(std::string_view name, float value);
    AudioResult GetGlobal(std::string_view name, float* value) const;
    std::span<const float> Captured() const { return captured_; }
    void ClearCaptured() { captured_.clear(); }

    // Main-thread instance calls; `inst` is already known to belong to this system.
    Slot* MainSlot(const EventInstance& inst);
    Slot* AnySlot(const EventInstance& inst);  // any thread: generation only
    AudioResult Start(const EventInstance& inst);
    AudioResult Stop(const EventInstance& inst, StopMode mode);
    AudioResult SetPaused(const EventInstance& inst, bool paused);
    AudioResult SetPosition(const EventInstance& inst, int ms);
    AudioResult GetPosition(const EventInstance& inst, int* ms);
    AudioResult GetState(const EventInstance& inst, PlaybackState* state);
    AudioResult SetParam(const EventInstance& inst, std::string_view name, float value);
    AudioResult GetParam(const EventInstance& inst, std::string_view name, float* value);
    AudioResult Release(const EventInstance& inst);
    const EventDescription* Desc(const EventInstance& inst);
    AudioResult SetBusVolume(int bus, float volume);
    float BusVolume(int bus) const { return busTarget_[bus].load(std::memory_order_relaxed); }

    // The mixer. `audibleNs` is when the first frame will be heard and `nsPerFrame` how
    // long each lasts; 0 publishes exact positions instead (the null device).
    void Render(float* out, int frames, std::int64_t audibleNs, double nsPerFrame);

private:
    bool Send(Slot& slot, Command cmd);
    // The position a reader sees: once Update has run, the position at the frame's
    // instant, the same for every read until the next Update. `live` gives the
    // position this moment instead (commands that carry a position use it).
    double CurrentMs(Slot& slot, bool live = false);
    void EnsureLoaded(int event);
    // In a browser: loads the events whose stems have arrived and that nothing plays.
    void LoadArrivedStems();
    void Prefetch(Slot& slot, double ms);
    void ReclaimSlots();

    void ProcessCommands(int frameOffset);
    void ApplyAction(Voice& v, int frame);
    void BeginAction(Voice& v, Voice::Action action, std::int64_t pos, int frame);
    void RenderVoice(Voice& v, float* dst, int frames, int frameOffset);
    void ComputeWeights(std::int64_t pos, std::int64_t step, int m);
    void MixFrames(Voice& v, const EventData& ev, float* dst, int m, std::int64_t step);
    template <int N>
    void MixInterpolated(float* dst, int m, const std::int16_t* const* data, const float* const* coef, int count);
    void FireCallbacks(Voice& v, const EventData& ev, std::int64_t to);
    void Publish(std::int64_t audibleNs, double nsPerFrame);

    AudioConfig config_;
    std::uint32_t epoch_;
    AudioOutput output_ = AudioOutput::Null;
    int rate_ = 48000;
    std::unique_ptr<AudioDevice> device_;
    double nullCarry_ = 0;
    // False for the null device whose output nobody captures: positions only (Init).
    bool mixSamples_ = true;
    std::vector<float> nullBuffer_;
    std::vector<float> captured_;
    std::int64_t nullClockNs_ = 0;
    // The frame's instant, fixed by Update; frame 0: Update has not run, reads are live.
    std::uint64_t frame_ = 0;
    std::int64_t frameNs_ = 0;

    BankSet banks_;
    std::string stemDir_;
    std::vector<EventData> events_;
    std::set<std::string, std::less<>> warnedPaths_;
    std::vector<bool> eventSounding_;  // LoadArrivedStems' scratch, one flag an event
    bool warnedSlotsFull_ = false;
    int droppedCommands_ = 0;

    std::array<Slot, kMaxSlots> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::array<std::atomic<float>, kMaxGlobalParams> globals_{};
    std::array<std::atomic<float>, 3> busTarget_{};

    SpscQueue<Command, 4096> commands_;
    SpscQueue<std::uint32_t, kMaxSlots * 2> finished_;

    // Mixer thread only.
    std::vector<Voice> voices_;
    std::vector<std::uint32_t> active_;
    std::array<float, 3> busGain_{};
    std::array<bool, 3> busSounding_{};
    std::array<std::array<float, kChunkFrames * 2>, 3> busBuf_{};
    std::array<std::int64_t, kChunkFrames> idx_{};
    alignas(16) std::array<float, kChunkFrames * 8> weights_{};
    std::array<float, kChunkFrames> envBuf_{};
    std::array<std::array<float, kChunkFrames>, kMaxStemsPerEvent> coef_{};
    // Stems summed at their own rate: up to 8 frames each output frame (pitch 8), plus the taps.
    std::array<float, (kChunkFrames * 8 + 8) * 2> premix_{};
    float declickStep_ = 0;
    float gainStep_ = 0;
    int frameInCallback_ = 0;
};

}  // namespace engine
