#include "AudioSystem.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace {

constexpr double kFixedOne = 4294967296.0;  // 1 << 32: positions are 32.32 stem frames
constexpr double kDeclickSeconds = 0.002;   // ramps around starts, seeks, pauses and cuts
constexpr double kGainSeconds = 0.005;      // a full 0 to 1 gain change takes this long
constexpr int kNullBlockFrames = 4096;

double PosMs(std::int64_t pos) {
    // Whole frames and the fraction apart, so that whole milliseconds stay exact.
    return (static_cast<double>(pos >> 32) * 1000.0 + static_cast<double>(pos & 0xFFFFFFFFLL) * (1000.0 / kFixedOne)) /
           kStemSampleRate;
}

std::int64_t MsToPos(double ms) {
    double frames = ms * kStemSampleRate / 1000.0;
    std::int64_t whole = static_cast<std::int64_t>(std::floor(frames));
    double frac = frames - static_cast<double>(whole);
    return (whole << 32) + static_cast<std::int64_t>(std::llround(frac * kFixedOne));
}

float Approach(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    if (value > target) return std::max(target, value - step);
    return value;
}

bool SeqAhead(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

struct Snapshot {
    std::uint32_t ack = 0;
    int state = 0;
    bool moving = false;
    double basePos = 0, floorPos = 0, maxPos = 0, rate = 0;
    std::int64_t baseTime = 0;
};

// A sequence lock read: the mixer's write takes a few stores, so a retry is rare and
// short; after a few tries the reader settles for what it has rather than wait.
Snapshot ReadSnapshot(const Slot& s) {
    Snapshot snap;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint32_t before = s.snapSeq.load(std::memory_order_acquire);
        snap.ack = s.ack.load(std::memory_order_relaxed);
        snap.state = s.state.load(std::memory_order_relaxed);
        snap.moving = s.moving.load(std::memory_order_relaxed);
        snap.basePos = s.basePos.load(std::memory_order_relaxed);
        snap.floorPos = s.floorPos.load(std::memory_order_relaxed);
        snap.maxPos = s.maxPos.load(std::memory_order_relaxed);
        snap.rate = s.rate.load(std::memory_order_relaxed);
        snap.baseTime = s.baseTime.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && s.snapSeq.load(std::memory_order_relaxed) == before) break;
    }
    return snap;
}

}  // namespace

namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The clock the position is interpolated with. Reading the steady clock costs ~40 ns
// on some machines, more than the whole clock read may take; the processor's time
// stamp counter, where it runs at a constant rate, costs a fraction of that. It is
// tied to the steady clock by the audio thread, which re-anchors it every buffer.
class FastClock {
public:
    FastClock() {
#if defined(__x86_64__)
        unsigned a, b, c, d;
        __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000000u));
        if (a >= 0x80000007u) {
            __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000007u));
            invariant_ = (d >> 8) & 1u;
        }
        startTicks_ = Ticks();
        startNs_ = SteadyNs();
#endif
    }

    std::int64_t Now() const {
        if (!invariant_) return SteadyNs();
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::uint32_t before = seq_.load(std::memory_order_acquire);
            std::uint64_t baseTicks = baseTicks_.load(std::memory_order_relaxed);
            std::int64_t baseNs = baseNs_.load(std::memory_order_relaxed);
            double nsPerTick = nsPerTick_.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) != 0 || seq_.load(std::memory_order_relaxed) != before) continue;
            if (nsPerTick <= 0) break;
            return baseNs + static_cast<std::int64_t>(static_cast<double>(Ticks() - baseTicks) * nsPerTick);
        }
        return SteadyNs();
    }

    // One writer: the audio device's thread.
    void Anchor() {
        if (!invariant_) return;
        std::uint64_t ticks = Ticks();
        std::int64_t ns = SteadyNs();
        if (ns - startNs_ < 50'000'000 || ticks <= startTicks_) return;  // too short to measure the rate well
        double nsPerTick = static_cast<double>(ns - startNs_) / static_cast<double>(ticks - startTicks_);
        std::uint32_t seq = seq_.load(std::memory_order_relaxed);
        seq_.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        baseTicks_.store(ticks, std::memory_order_relaxed);
        baseNs_.store(ns, std::memory_order_relaxed);
        nsPerTick_.store(nsPerTick, std::memory_order_relaxed);
        seq_.store(seq + 2, std::memory_order_release);
    }

private:
    static std::uint64_t Ticks() {
#if defined(__x86_64__)
        unsigned lo, hi;
        __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
        return (static_cast<std::uint64_t>(hi) << 32) | lo;
#else
        return 0;
#endif
    }

    bool invariant_ = false;
    std::uint64_t startTicks_ = 0;
    std::int64_t startNs_ = 0;
    std::atomic<std::uint32_t> seq_{0};
    std::atomic<std::uint64_t> baseTicks_{0};
    std::atomic<std::int64_t> baseNs_{0};
    std::atomic<double> nsPerTick_{0};
};

FastClock& Clock() {
    static FastClock clock;
    return clock;
}

}  // namespace

// ---- the SDL output -------------------------------------------------------------------

class AudioDevice {
public:
    ~AudioDevice() { Close(); }

    bool Open(AudioSystem* system, int wantRate, int wantFrames, std::string* why) {
        system_ = system;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *why = SDL_GetError();
            return false;
        }
        subsystem_ = true;
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = wantRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(wantFrames);
        want.callback = &AudioDevice::Callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            *why = SDL_GetError();
            Close();
            return false;
        }
        rate_ = have.freq;
        frames_ = have.samples;
        // The buffer SDL hands to the driver is the one output latency we can know.
        latencyNs_ = static_cast<std::int64_t>(1e9 * frames_ / rate_);
        driver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
        return true;
    }

    void Resume() { SDL_PauseAudioDevice(device_, 0); }

    void Close() {
        if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
        device_ = 0;
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }

    int Rate() const { return rate_; }
    int Frames() const { return frames_; }
    const std::string& Driver() const { return driver_; }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<AudioDevice*>(user);
        int frames = len / static_cast<int>(2 * sizeof(float));
        self->Render(reinterpret_cast<float*>(stream), frames);
    }

    void Render(float* out, int frames) {
        Clock().Anchor();
        // Callbacks come with jitter; the clock wants the steady beat behind them, so the
        // callback time is filtered: predicted from the last one, nudged toward the measured.
        std::int64_t now = AudioSystem::NowNs();
        double period = 1e9 * frames / rate_;
        double predicted = filtered_ + period;
        double error = static_cast<double>(now) - predicted;
        if (!started_ || std::fabs(error) > std::max(4 * period, 30e6)) {
            filtered_ = static_cast<double>(now);
            started_ = true;
        } else {
            filtered_ = predicted + 0.05 * error;
        }
        system_->Render(out, frames, static_cast<std::int64_t>(filtered_) + latencyNs_, true);
    }

    AudioSystem* system_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    int rate_ = 48000;
    int frames_ = 512;
    std::int64_t latencyNs_ = 0;
    double filtered_ = 0;
    bool started_ = false;
    std::string driver_;
};

// ---- manager --------------------------------------------------------------------------

std::int64_t AudioSystem::NowNs() { return Clock().Now(); }

AudioSystem::AudioSystem(const AudioConfig& config, std::uint32_t epoch) : config_(config), epoch_(epoch) {
    std::string bankDir = config.bankDir.empty() ? Audio::DefaultBankDir() : config.bankDir;
    stemDir_ = config.stemDir.empty() ? Audio::DefaultStemDir() : config.stemDir;
    banks_ = LoadBanks(bankDir);
    events_.resize(banks_.events.size());
    for (std::size_t i = 0; i < banks_.events.size(); ++i) {
        EventData& e = events_[i];
        e.desc = &banks_.events[i];
        e.bus = std::max(0, BusIndex(e.desc->bus));
        e.lengthFrames = e.desc->TotalFrames();
        for (const MarkerDescription& m : e.desc->markers) e.markerFrames.push_back(std::llround(m.at * kStemSampleRate));
        e.beats = ComputeBeats(e.desc->tempo, e.desc->TotalSeconds());
        for (const BeatInfo& b : e.beats) e.beatFrames.push_back(std::llround(b.at * kStemSampleRate));
    }
    for (std::size_t i = 0; i < banks_.globals.size(); ++i) globals_[i].store(banks_.globals[i].start);
    for (auto& v : busTarget_) v.store(1.0f);
    busGain_.fill(1.0f);
    freeSlots_.reserve(kMaxSlots);
    for (int i = kMaxSlots - 1; i >= 0; --i) freeSlots_.push_back(static_cast<std::uint32_t>(i));
    voices_.resize(kMaxSlots);
    active_.reserve(kMaxSlots);
    Log::Info("audio: " + std::to_string(banks_.events.size()) + " events from " + std::to_string(banks_.files.size()) +
              " banks in " + bankDir + "; stems from " + stemDir_);
}

AudioSystem::~AudioSystem() {
    if (device_) device_->Close();
}

bool AudioSystem::Start() {
    int frames = std::clamp(config_.bufferFrames, 64, 512);
    int rate = config_.sampleRate > 0 ? config_.sampleRate : 48000;
    output_ = config_.output;
    if (output_ == AudioOutput::Device) {
        device_ = std::make_unique<AudioDevice>();
        std::string why;
        if (device_->Open(this, rate, frames, &why)) {
            rate_ = device_->Rate();
        } else {
            Log::Warning("audio: no audio device could be opened (" + why + "); using the null device");
            device_.reset();
            output_ = AudioOutput::Null;
        }
    }
    if (output_ == AudioOutput::Null) rate_ = rate;
    declickStep_ = static_cast<float>(1.0 / std::max(1.0, kDeclickSeconds * rate_));
    gainStep_ = static_cast<float>(1.0 / std::max(1.0, kGainSeconds * rate_));
    nullBuffer_.assign(static_cast<std::size_t>(kNullBlockFrames) * 2, 0.0f);
    if (device_) {
        Log::Info("audio: device via " + device_->Driver() + ", " + std::to_string(rate_) + " Hz, " +
                  std::to_string(device_->Frames()) + " frames a buffer");
        device_->Resume();
    } else {
        Log::Info("audio: null device, " + std::to_string(rate_) + " Hz");
    }
    return true;
}

void AudioSystem::ReclaimSlots() {
    std::uint32_t index = 0;
    while (finished_.Pop(index)) {
        Slot& s = slots_[index];
        s.live = false;
        s.released = false;
        s.generation.fetch_add(1, std::memory_order_release);
        freeSlots_.push_back(index);
    }
}

void AudioSystem::EnsureLoaded(int event) {
    EventData& e = events_[event];
    if (e.loaded) return;
    e.loaded = true;
    e.silent = false;
    for (const StemDescription& stem : e.desc->stems) {
        std::string path = StemFilePath(stemDir_, *e.desc, stem);
        StemFile file;
        std::string error;
        bool ok = file.Open(path, &error);
        if (ok && file.SampleRate() != kStemSampleRate) {
            error = "at " + std::to_string(file.SampleRate()) + " Hz instead of " + std::to_string(kStemSampleRate);
            ok = false;
        }
        if (ok && file.FrameCount() < e.lengthFrames) {
            error = "truncated (" + std::to_string(file.FrameCount()) + " frames of the " + std::to_string(e.lengthFrames) +
                    " the event needs)";
            ok = false;
        }
        if (!ok) {
            Log::Warning("audio: event " + e.desc->path + " plays silent: stem '" + stem.name + "' (" + path + ") is " + error +
                         "; run 'velmora bake'");
            e.silent = true;
            e.stems.clear();
            return;
        }
        e.stems.push_back(std::move(file));
    }
}

EventInstance AudioSystem::Create(std::string_view path) {
    const EventDescription* desc = banks_.Find(path);
    if (desc == nullptr) {
        if (warnedPaths_.find(path) == warnedPaths_.end()) {
            warnedPaths_.emplace(path);
            Log::Warning("audio: no bank defines the event '" + std::string(path) + "'; its instance does nothing");
        }
        return {};
    }
    int event = static_cast<int>(desc - banks_.events.data());
    EnsureLoaded(event);
    if (freeSlots_.empty()) ReclaimSlots();
    if (freeSlots_.empty()) {
        if (!warnedSlotsFull_) Log::Warning("audio: more than " + std::to_string(kMaxSlots) + " event instances are alive; " + desc->path + " is not created");
        warnedSlotsFull_ = true;
        return {};
    }
    std::uint32_t index = freeSlots_.back();
    freeSlots_.pop_back();
    Slot& s = slots_[index];
    s.live = true;
    s.released = false;
    s.event = event;
    s.paused = false;
    s.pitch = 1;
    s.haveLast = false;
    s.prefetchedUntil = 0;
    for (std::size_t i = 0; i < s.params.size(); ++i)
        s.params[i].store(i < desc->params.size() ? desc->params[i].start : 0.0f, std::memory_order_relaxed);
    s.pitchShared.store(1.0f, std::memory_order_relaxed);
    s.userData.store(nullptr, std::memory_order_relaxed);
    s.callback.store(nullptr, std::memory_order_relaxed);
    s.callbackMask.store(0, std::memory_order_relaxed);
    std::uint32_t generation = s.generation.load(std::memory_order_relaxed);
    Command add;
    add.type = Command::Add;
    add.slot = index;
    add.generation = generation;
    add.event = event;
    if (!Send(s, add)) {
        s.live = false;
        freeSlots_.push_back(index);
        return {};
    }
    s.posSeq = s.stateSeq = s.seq;
    s.predPos = 0;
    s.predState = PlaybackState::Stopped;
    return EventInstance(index, generation, epoch_);
}

bool AudioSystem::Send(Slot& slot, Command cmd) {
    cmd.seq = slot.seq + 1;
    cmd.slot = static_cast<std::uint32_t>(&slot - slots_.data());
    if (!commands_.Push(cmd)) {
        ++droppedCommands_;
        return false;
    }
    slot.seq = cmd.seq;
    return true;
}

Slot* AudioSystem::MainSlot(const EventInstance& inst) {
    if (inst.epoch_ != epoch_ || inst.slot_ >= static_cast<std::uint32_t>(kMaxSlots)) return nullptr;
    Slot& s = slots_[inst.slot_];
    if (!s.live || s.released || s.generation.load(std::memory_order_relaxed) != inst.generation_) return nullptr;
    return &s;
}

Slot* AudioSystem::AnySlot(const EventInstance& inst) {
    if (inst.epoch_ != epoch_ || inst.slot_ >= static_cast<std::uint32_t>(kMaxSlots)) return nullptr;
    Slot& s = slots_[inst.slot_];
    if (s.generation.load(std::memory_order_acquire) != inst.generation_) return nullptr;
    return &s;
}

const EventDescription* AudioSystem::Desc(const EventInstance& inst) {
    Slot* s = MainSlot(inst);
    return s ? events_[s->event].desc : nullptr;
}

double AudioSystem::CurrentMs(Slot& s) {
    Snapshot snap = ReadSnapshot(s);
    if (SeqAhead(s.posSeq, snap.ack)) return s.predPos;
    if (!snap.moving) {
        s.haveLast = false;
        return snap.basePos;
    }
    double p = snap.basePos + static_cast<double>(NowNs() - snap.baseTime) * snap.rate;
    p = std::max(std::min(p, snap.maxPos), snap.floorPos);
    if (s.haveLast) p = std::max(p, s.lastReturned);
    s.lastReturned = p;
    s.haveLast = true;
    return p;
}

void AudioSystem::Prefetch(Slot& s, double ms) {
    EventData& e = events_[s.event];
    if (e.silent) return;
    std::int64_t frame = static_cast<std::int64_t>(ms * kStemSampleRate / 1000.0);
    std::int64_t ahead = 8LL * kStemSampleRate;
    for (const StemFile& f : e.stems) f.Prefetch(frame, ahead);
    s.prefetchedUntil = frame + ahead;
}

AudioResult AudioSystem::Start(const EventInstance& inst) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    Command c;
    c.type = Command::Start;
    if (!Send(*s, c)) return AudioResult::QueueFull;
    s->posSeq = s->stateSeq = s->seq;
    s->predPos = 0;
    s->predState = PlaybackState::Playing;
    s->haveLast = false;
    Prefetch(*s, 0);
    return AudioResult::Ok;
}

AudioResult AudioSystem::Stop(const EventInstance& inst, StopMode mode) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    PlaybackState now = PlaybackState::Stopped;
    GetState(inst, &now);
    double at = CurrentMs(*s);
    Command c;
    c.pos = MsToPos(at);
    bool fade = mode == StopMode::AllowFadeout && events_[s->event].desc->fadeout > 0;
    c.type = fade ? Command::StopFade : Command::Stop;
    if (!Send(*s, c)) return AudioResult::QueueFull;
    s->stateSeq = s->seq;
    if (fade) {
        s->predState = now == PlaybackState::Playing ? PlaybackState::Stopping : now;
    } else {
        s->posSeq = s->seq;
        s->predPos = at;
        s->predState = PlaybackState::Stopped;
        s->haveLast = false;
    }
    return AudioResult::Ok;
}

AudioResult AudioSystem::SetPaused(const EventInstance& inst, bool paused) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    if (s->paused == paused) return AudioResult::Ok;
    double at = CurrentMs(*s);
    Command c;
    c.type = paused ? Command::Pause : Command::Resume;
    c.pos = MsToPos(at);
    if (!Send(*s, c)) return AudioResult::QueueFull;
    s->paused = paused;
    s->posSeq = s->seq;
    s->predPos = at;
    s->haveLast = false;
    return AudioResult::Ok;
}

AudioResult AudioSystem::SetPosition(const EventInstance& inst, int ms) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    double length = events_[s->event].desc->TotalSeconds() * 1000.0;
    double at = std::clamp(static_cast<double>(ms), 0.0, length);
    Command c;
    c.type = Command::Seek;
    c.pos = MsToPos(at);
    if (!Send(*s, c)) return AudioResult::QueueFull;
    s->posSeq = s->seq;
    s->predPos = at;
    s->haveLast = false;
    Prefetch(*s, at);
    return AudioResult::Ok;
}

AudioResult AudioSystem::GetPosition(const EventInstance& inst, int* ms) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    if (ms) *ms = static_cast<int>(std::floor(CurrentMs(*s)));
    return AudioResult::Ok;
}

AudioResult AudioSystem::GetState(const EventInstance& inst, PlaybackState* state) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    Snapshot snap = ReadSnapshot(*s);
    PlaybackState st = SeqAhead(s->stateSeq, snap.ack) ? s->predState : static_cast<PlaybackState>(snap.state);
    if (state) *state = st;
    return AudioResult::Ok;
}

AudioResult AudioSystem::SetParam(const EventInstance& inst, std::string_view name, float value) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    int i = events_[s->event].desc->FindParam(name);
    if (i < 0) return AudioResult::ParameterNotFound;
    if (std::isnan(value)) return AudioResult::Ok;
    s->params[i].store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed);
    return AudioResult::Ok;
}

AudioResult AudioSystem::GetParam(const EventInstance& inst, std::string_view name, float* value) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    int i = events_[s->event].desc->FindParam(name);
    if (i < 0) return AudioResult::ParameterNotFound;
    if (value) *value = s->params[i].load(std::memory_order_relaxed);
    return AudioResult::Ok;
}

AudioResult AudioSystem::Release(const EventInstance& inst) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    Command c;
    c.type = Command::Release;
    if (!Send(*s, c)) return AudioResult::QueueFull;
    s->released = true;
    return AudioResult::Ok;
}

Bus AudioSystem::GetBus(std::string_view path) {
    int index = BusIndex(path);
    if (index < 0) return {};
    return Bus(index, epoch_);
}

AudioResult AudioSystem::SetBusVolume(int bus, float volume) {
    if (std::isnan(volume)) return AudioResult::Ok;
    busTarget_[bus].store(std::clamp(volume, 0.0f, 4.0f), std::memory_order_relaxed);
    return AudioResult::Ok;
}

AudioResult AudioSystem::SetGlobal(std::string_view name, float value) {
    int i = banks_.FindGlobal(name);
    if (i < 0) return AudioResult::ParameterNotFound;
    if (!std::isnan(value)) globals_[i].store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed);
    return AudioResult::Ok;
}

AudioResult AudioSystem::GetGlobal(std::string_view name, float* value) const {
    int i = banks_.FindGlobal(name);
    if (i < 0) return AudioResult::ParameterNotFound;
    if (value) *value = globals_[i].load(std::memory_order_relaxed);
    return AudioResult::Ok;
}

void AudioSystem::Update(float dt) {
    ReclaimSlots();
    if (output_ == AudioOutput::Null && dt > 0 && std::isfinite(dt)) {
        // Exactly the frame's time worth of audio; the fraction of a frame carries over.
        nullCarry_ += static_cast<double>(dt) * rate_;
        auto frames = static_cast<std::int64_t>(std::floor(nullCarry_));
        nullCarry_ -= static_cast<double>(frames);
        while (frames > 0) {
            int n = static_cast<int>(std::min<std::int64_t>(frames, kNullBlockFrames));
            Render(nullBuffer_.data(), n, 0, false);
            if (config_.captureNullOutput) captured_.insert(captured_.end(), nullBuffer_.begin(), nullBuffer_.begin() + 2 * n);
            frames -= n;
        }
        ReclaimSlots();
    }
    if (droppedCommands_ > 0) {
        Log::Warning("audio: the mixer's command queue was full; " + std::to_string(droppedCommands_) + " commands dropped");
        droppedCommands_ = 0;
    }
    // Keep the pages of the stems that play read ahead of the mixer.
    for (Slot& s : slots_) {
        if (!s.live || events_[s.event].silent) continue;
        PlaybackState st = PlaybackState::Stopped;
        Snapshot snap = ReadSnapshot(s);
        st = static_cast<PlaybackState>(snap.state);
        if (st == PlaybackState::Stopped) continue;
        std::int64_t frame = static_cast<std::int64_t>(snap.basePos * kStemSampleRate / 1000.0);
        if (frame + 4LL * kStemSampleRate > s.prefetchedUntil) Prefetch(s, snap.basePos);
    }
}

// ---- mixer ----------------------------------------------------------------------------

void AudioSystem::ProcessCommands(int frame) {
    Command c;
    while (commands_.Pop(c)) {
        Voice& v = voices_[c.slot];
        switch (c.type) {
            case Command::Add:
                v = Voice{};
                v.slot = c.slot;
                v.generation = c.generation;
                v.event = c.event;
                active_.push_back(c.slot);  // capacity is reserved for every slot
                break;
            case Command::Start:
                if (v.state != PlaybackState::Stopped && v.env > 0) {
                    BeginAction(v, Voice::Action::Restart, 0, frame);
                } else {
                    v.action = Voice::Action::Restart;
                    ApplyAction(v, frame);
                }
                break;
            case Command::Stop:
                if (v.state != PlaybackState::Stopped) BeginAction(v, Voice::Action::Stop, c.pos, frame);
                break;
            case Command::StopFade:
                if (v.state == PlaybackState::Playing && v.action == Voice::Action::None) {
                    v.state = PlaybackState::Stopping;
                    BeginAction(v, Voice::Action::FadeStop, 0, frame);
                    v.envStep = static_cast<float>(1.0 / std::max(1.0, events_[v.event].desc->fadeout * rate_));
                } else if (v.state != PlaybackState::Stopped && v.action != Voice::Action::FadeStop) {
                    BeginAction(v, Voice::Action::Stop, c.pos, frame);
                }
                break;
            case Command::Pause:
                if (!v.paused) {
                    v.paused = true;
                    if (v.action == Voice::Action::FadeStop) BeginAction(v, Voice::Action::Stop, c.pos, frame);
                    else if (v.state != PlaybackState::Stopped) BeginAction(v, Voice::Action::Pause, c.pos, frame);
                }
                break;
            case Command::Resume:
                if (v.paused) {
                    v.paused = false;
                    if (v.action == Voice::Action::Pause) {
                        // Resumed before the fade to silence ended: carry on from here.
                        v.action = Voice::Action::None;
                    } else if (v.state != PlaybackState::Stopped) {
                        v.segStartMs = PosMs(v.pos);
                        v.baseFrame = frame;
                        v.baseMs = v.segStartMs;
                    }
                    v.envTarget = 1;
                    v.envStep = declickStep_;
                }
                break;
            case Command::Seek:
                if (v.action == Voice::Action::FadeStop) {
                    v.pos = c.pos;
                    v.markerCursor = v.beatCursor = 0;
                } else if (v.state != PlaybackState::Stopped && v.env > 0) {
                    BeginAction(v, Voice::Action::Seek, c.pos, frame);
                } else {
                    v.action = Voice::Action::Seek;
                    v.actionPos = c.pos;
                    float target = v.envTarget;
                    ApplyAction(v, frame);
                    if (v.state == PlaybackState::Stopped || v.paused) v.envTarget = target;
                }
                break;
            case Command::Release:
                v.released = true;
                break;
        }
        v.ack = c.seq;
    }
}

void AudioSystem::ApplyAction(Voice& v, int frame) {
    const EventData& ev = events_[v.event];
    auto cursorsAt = [&](std::int64_t pos) {
        std::int64_t f = pos >> 32;
        if ((pos & 0xFFFFFFFFLL) != 0) ++f;  // a report exactly here is still to come
        v.markerCursor = static_cast<std::size_t>(std::lower_bound(ev.markerFrames.begin(), ev.markerFrames.end(), f) - ev.markerFrames.begin());
        v.beatCursor = static_cast<std::size_t>(std::lower_bound(ev.beatFrames.begin(), ev.beatFrames.end(), f) - ev.beatFrames.begin());
    };
    auto segment = [&] {
        v.segStartMs = PosMs(v.pos);
        v.baseFrame = frame;
        v.baseMs = v.segStartMs;
    };
    switch (v.action) {
        case Voice::Action::None:
            break;
        case Voice::Action::Seek:
            v.pos = v.actionPos;
            cursorsAt(v.pos);
            segment();
            v.pos += v.actionFrames * v.step;
            v.baseMs = PosMs(v.pos);
            v.envTarget = 1;
            v.envStep = declickStep_;
            break;
        case Voice::Action::Restart:
            v.pos = 0;
            cursorsAt(0);
            segment();
            v.pos += v.actionFrames * v.step;
            v.baseMs = PosMs(v.pos);
            v.state = PlaybackState::Playing;
            v.gainsSet = false;
            v.envTarget = 1;
            v.envStep = declickStep_;
            break;
        case Voice::Action::Stop:
            v.state = PlaybackState::Stopped;
            v.pos = v.actionPos;
            v.env = v.envTarget = 0;
            break;
        case Voice::Action::Pause:
            v.pos = v.actionPos;  // back to where the player heard it stop
            v.env = v.envTarget = 0;
            break;
        case Voice::Action::FadeStop:
            v.state = PlaybackState::Stopped;
            v.env = v.envTarget = 0;
            break;
    }
    v.action = Voice::Action::None;
    v.actionFrames = 0;
}

void AudioSystem::BeginAction(Voice& v, Voice::Action action, std::int64_t pos, int frame) {
    // A cut still fading out is settled first; a long fade-out simply gives way.
    if (v.action != Voice::Action::None && v.action != Voice::Action::FadeStop) ApplyAction(v, frame);
    v.action = action;
    v.actionPos = pos;
    v.actionFrames = 0;
    v.envTarget = 0;
    v.envStep = declickStep_;
    if (v.env <= 0) ApplyAction(v, frame);
}

void AudioSystem::FireCallbacks(Voice& v, const EventData& ev, std::int64_t from, std::int64_t to) {
    (void)from;
    Slot& s = slots_[v.slot];
    EventCallback cb = s.callback.load(std::memory_order_acquire);
    std::uint32_t mask = s.callbackMask.load(std::memory_order_relaxed);
    // Reports due before `to`, in time order; markers first where they tie with beats.
    while (true) {
        bool markerDue = v.markerCursor < ev.markerFrames.size() && (ev.markerFrames[v.markerCursor] << 32) < to;
        bool beatDue = v.beatCursor < ev.beatFrames.size() && (ev.beatFrames[v.beatCursor] << 32) < to;
        if (!markerDue && !beatDue) break;
        if (markerDue && (!beatDue || ev.markerFrames[v.markerCursor] <= ev.beatFrames[v.beatCursor])) {
            const MarkerDescription& m = ev.desc->markers[v.markerCursor++];
            if (cb && (mask & kCallbackTimelineMarker)) {
                TimelineMarkerProperties props{m.name.c_str(), static_cast<int>(std::llround(m.at * 1000.0))};
                cb(kCallbackTimelineMarker, EventInstance(v.slot, v.generation, epoch_), &props);
            }
        } else {
            const BeatInfo& b = ev.beats[v.beatCursor++];
            if (cb && (mask & kCallbackTimelineBeat)) {
                TimelineBeatProperties props{b.bar, b.beat, static_cast<int>(std::llround(b.at * 1000.0)), b.tempo, b.numerator, b.denominator};
                cb(kCallbackTimelineBeat, EventInstance(v.slot, v.generation, epoch_), &props);
            }
        }
    }
}

namespace {

// Gain of a stem from its factors and the parameters' current values.
float StemGain(const StemDescription& sd, const Slot& slot, const std::array<std::atomic<float>, kMaxGlobalParams>& globals) {
    float g = 1.0f;
    for (const GainFactor& f : sd.gain) {
        if (f.kind == GainFactor::Kind::Constant) {
            g *= f.constant;
        } else {
            float x = f.kind == GainFactor::Kind::EventParam ? slot.params[f.index].load(std::memory_order_relaxed)
                                                             : globals[f.index].load(std::memory_order_relaxed);
            g *= f.a + (f.b - f.a) * x;
        }
    }
    return g;
}

// Per-frame coefficient of one stem: its (ramping) gain times the voice envelope.
void Coefficients(float* c, const float* env, int m, float g, float target, float gainStep, float& gainOut) {
    int k = static_cast<int>(std::ceil(std::fabs(target - g) / gainStep));
    if (k == 0) {
        for (int i = 0; i < m; ++i) c[i] = target * env[i];
        gainOut = target;
        return;
    }
    float dg = k > m ? std::copysign(gainStep, target - g) : (target - g) / static_cast<float>(k);
    int ramp = std::min(k, m);
    for (int i = 0; i < ramp; ++i) c[i] = (g + dg * static_cast<float>(i + 1)) * env[i];
    for (int i = ramp; i < m; ++i) c[i] = target * env[i];
    gainOut = k > m ? g + dg * static_cast<float>(m) : target;
}

}  // namespace

#if defined(__SSE2__)
// All stems of a frame at once: the weights and the output are touched once a frame.
// N > 0 fixes the stem count at compile time; N == 0 takes it from `count`.
template <int N>
void AudioSystem::MixInterpolated(float* dst, int m, const std::int16_t* const* data, const float* const* coef, int count) {
    const int stems = N > 0 ? N : count;
    for (int i = 0; i < m; ++i) {
        const __m128 wa = _mm_load_ps(&weights_[8 * i]);
        const __m128 wb = _mm_load_ps(&weights_[8 * i + 4]);
        const std::int64_t at = 2 * (idx_[i] - 1);
        __m128 acc = _mm_setzero_ps();
        for (int s = 0; s < stems; ++s) {
            // Four stereo frames are 16 bytes: one load, widen, weigh.
            __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data[s] + at));
            __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
            __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16));
            __m128 sum = _mm_add_ps(_mm_mul_ps(a, wa), _mm_mul_ps(b, wb));
            acc = _mm_add_ps(acc, _mm_mul_ps(sum, _mm_set1_ps(coef[s][i])));
        }
        acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        __m128 out = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + 2 * i)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_castps_si128(_mm_add_ps(out, acc)));
    }
}
#endif

void AudioSystem::MixFrames(Voice& v, const EventData& ev, float* dst, int m, std::int64_t step) {
    float e = v.env;
    bool flat = e == v.envTarget;
    for (int i = 0; i < m; ++i) {
        if (!flat) e = Approach(e, v.envTarget, v.envStep);
        envBuf_[i] = e;
    }
    bool silentEnv = v.env == 0 && e == 0;
    v.env = e;
    if (ev.silent || silentEnv) return;

    constexpr float kScale = 1.0f / 32768.0f;
    const Slot& slot = slots_[v.slot];
    const std::int64_t first = v.pos >> 32;
    const std::int64_t last = (v.pos + step * (m - 1)) >> 32;
    // Same rate, pitch 1, on a sample: every output frame is a stored frame.
    const bool unity = step == (1LL << 32) && (v.pos & 0xFFFFFFFFLL) == 0;

    if (!unity) {
        // Interpolation weights once per frame, shared by every stem (they move together).
        std::int64_t p = v.pos;
        for (int i = 0; i < m; ++i, p += step) {
            idx_[i] = p >> 32;
            float t = static_cast<float>(static_cast<std::uint32_t>(p & 0xFFFFFFFFLL)) * (1.0f / 4294967296.0f);
            // Catmull-Rom: smooth, exact at the samples, hardly any overshoot.
            float t2 = t * t, t3 = t2 * t;
            float w0 = kScale * (-0.5f * t3 + t2 - 0.5f * t);
            float w1 = kScale * (1.5f * t3 - 2.5f * t2 + 1.0f);
            float w2 = kScale * (-1.5f * t3 + 2.0f * t2 + 0.5f * t);
            float w3 = kScale * (0.5f * t3 - 0.5f * t2);
            float* w = &weights_[8 * i];
            w[0] = w[1] = w0;  // laid out as the stereo frames they multiply
            w[2] = w[3] = w1;
            w[4] = w[5] = w2;
            w[6] = w[7] = w3;
        }
    }

    // Each sounding stem's per-frame coefficients (gain ramp times envelope).
    const std::int16_t* stemData[kMaxStemsPerEvent];
    const float* stemCoef[kMaxStemsPerEvent];
    int sounding = 0;
    std::int64_t count = INT64_MAX;
    for (std::size_t s = 0; s < ev.stems.size(); ++s) {
        float target = StemGain(ev.desc->stems[s], slot, globals_);
        float g = v.gainsSet ? v.gains[s] : target;
        if (g == 0 && target == 0) {
            v.gains[s] = 0;
            continue;
        }
        float* c = coef_[static_cast<std::size_t>(sounding)].data();
        Coefficients(c, envBuf_.data(), m, g, target, gainStep_, v.gains[s]);
        stemData[sounding] = ev.stems[s].Frames();
        stemCoef[sounding] = c;
        count = std::min(count, ev.stems[s].FrameCount());
        ++sounding;
    }
    v.gainsSet = true;
    if (sounding == 0) return;

    if (unity) {
        for (int s = 0; s < sounding; ++s) {
            const std::int16_t* data = stemData[s];
            const float* c = stemCoef[s];
            if (first >= 0 && last < count) {
                const std::int16_t* src = data + 2 * first;
                for (int i = 0; i < m; ++i) {
                    float ci = c[i] * kScale;
                    dst[2 * i] += static_cast<float>(src[2 * i]) * ci;
                    dst[2 * i + 1] += static_cast<float>(src[2 * i + 1]) * ci;
                }
            } else {
                for (int i = 0; i < m; ++i) {
                    std::int64_t f = first + i;
                    if (f < 0 || f >= count) continue;
                    dst[2 * i] += static_cast<float>(data[2 * f]) * c[i] * kScale;
                    dst[2 * i + 1] += static_cast<float>(data[2 * f + 1]) * c[i] * kScale;
                }
            }
        }
        return;
    }

    const bool inside = first >= 1 && last + 2 < count;
#if defined(__SSE2__)
    if (inside) {
        // The usual counts get their own loops, the stem loop unrolled away.
        switch (sounding) {
            case 1: MixInterpolated<1>(dst, m, stemData, stemCoef, sounding); return;
            case 2: MixInterpolated<2>(dst, m, stemData, stemCoef, sounding); return;
            case 3: MixInterpolated<3>(dst, m, stemData, stemCoef, sounding); return;
            default: MixInterpolated<0>(dst, m, stemData, stemCoef, sounding); return;
        }
    }
#endif
    for (int s = 0; s < sounding; ++s) {
        const std::int16_t* data = stemData[s];
        const float* c = stemCoef[s];
        for (int i = 0; i < m; ++i) {
            const float* w = &weights_[8 * i];
            float l = 0, r = 0;
            for (int tap = 0; tap < 4; ++tap) {
                std::int64_t f = idx_[i] - 1 + tap;
                if (!inside && (f < 0 || f >= count)) continue;
                l += w[2 * tap] * data[2 * f];
                r += w[2 * tap] * data[2 * f + 1];
            }
            dst[2 * i] += l * c[i];
            dst[2 * i + 1] += r * c[i];
        }
    }
}

void AudioSystem::RenderVoice(Voice& v, float* dst, int frames, int frameOffset) {
    const EventData& ev = events_[v.event];
    float pitch = slots_[v.slot].pitchShared.load(std::memory_order_relaxed);
    auto step = static_cast<std::int64_t>(std::llround(static_cast<double>(pitch) * kStemSampleRate / rate_ * kFixedOne));
    step = std::max<std::int64_t>(step, 1);
    v.step = step;
    const std::int64_t endPos = ev.lengthFrames << 32;
    int done = 0;
    while (done < frames) {
        if (v.state == PlaybackState::Stopped) return;
        if (v.paused && v.action == Voice::Action::None && v.env <= 0) return;  // silent, the position holds
        int m = frames - done;
        if (v.action != Voice::Action::None && v.env != v.envTarget) {
            int toTarget = static_cast<int>(std::ceil(std::fabs(v.envTarget - v.env) / v.envStep));
            m = std::min(m, std::max(1, toTarget));
        }
        std::int64_t left = endPos - v.pos;
        if (left <= 0) {
            v.state = PlaybackState::Stopped;
            v.action = Voice::Action::None;
            v.env = v.envTarget = 0;
            return;
        }
        std::int64_t untilEnd = (left + step - 1) / step;
        if (untilEnd < m) m = static_cast<int>(untilEnd);
        std::int64_t to = v.pos + step * m;
        bool ghost = v.action != Voice::Action::None && v.action != Voice::Action::FadeStop;
        if (!ghost) FireCallbacks(v, ev, v.pos, to);
        MixFrames(v, ev, dst + 2 * done, m, step);
        v.pos = to;
        done += m;
        if (ghost) v.actionFrames += m;
        if (v.pos >= endPos) {
            // The event reached its end.
            v.pos = endPos;
            v.state = PlaybackState::Stopped;
            v.action = Voice::Action::None;
            v.env = v.envTarget = 0;
            return;
        }
        if (v.action != Voice::Action::None && v.env <= 0 && v.envTarget <= 0) ApplyAction(v, frameOffset + done);
    }
}

void AudioSystem::Publish(std::int64_t audibleNs, int frames, bool interpolate) {
    (void)frames;
    for (std::uint32_t index : active_) {
        Voice& v = voices_[index];
        Slot& s = slots_[index];
        PlaybackState st = v.state;
        double pos = PosMs(v.pos);
        bool moving = st != PlaybackState::Stopped && !v.paused;
        switch (v.action) {
            case Voice::Action::Seek:
                pos = PosMs(v.actionPos);
                moving = false;
                break;
            case Voice::Action::Restart:
                pos = 0;
                st = PlaybackState::Playing;
                moving = false;
                break;
            case Voice::Action::Stop:
            case Voice::Action::Pause:
                if (v.action == Voice::Action::Stop) st = PlaybackState::Stopped;
                pos = PosMs(v.actionPos);
                moving = false;
                break;
            default:
                break;
        }
        double rate = 0;
        double base = pos;
        std::int64_t baseTime = 0;
        if (!interpolate) {
            moving = false;
        } else if (moving) {
            float pitch = s.pitchShared.load(std::memory_order_relaxed);
            rate = static_cast<double>(pitch) * 1e-6;  // timeline ms per ns of real time
            base = v.baseMs;
            baseTime = audibleNs + static_cast<std::int64_t>(1e9 * v.baseFrame / rate_);
        }
        std::uint32_t seq = s.snapSeq.load(std::memory_order_relaxed);
        s.snapSeq.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        s.ack.store(v.ack, std::memory_order_relaxed);
        s.state.store(static_cast<int>(st), std::memory_order_relaxed);
        s.moving.store(moving, std::memory_order_relaxed);
        s.basePos.store(base, std::memory_order_relaxed);
        s.floorPos.store(v.segStartMs, std::memory_order_relaxed);
        s.maxPos.store(pos, std::memory_order_relaxed);
        s.rate.store(rate, std::memory_order_relaxed);
        s.baseTime.store(baseTime, std::memory_order_relaxed);
        s.snapSeq.store(seq + 2, std::memory_order_release);
    }
}

void AudioSystem::Render(float* out, int frames, std::int64_t audibleNs, bool interpolate) {
    ProcessCommands(0);
    for (std::uint32_t index : active_) {
        Voice& v = voices_[index];
        if (v.action == Voice::Action::None) {
            v.baseFrame = 0;
            v.baseMs = PosMs(v.pos);
        }
    }
    float targets[3];
    for (int b = 0; b < 3; ++b) targets[b] = busTarget_[b].load(std::memory_order_relaxed);
    int done = 0;
    while (done < frames) {
        int n = std::min(kChunkFrames, frames - done);
        for (auto& buf : busBuf_) std::fill(buf.begin(), buf.begin() + 2 * n, 0.0f);
        bool sounding[3] = {false, false, false};
        for (std::uint32_t index : active_) {
            Voice& v = voices_[index];
            if (v.state == PlaybackState::Stopped) continue;
            int bus = events_[v.event].bus;
            RenderVoice(v, busBuf_[bus].data(), n, done);
            sounding[bus] = true;
        }
        // Smoothing only matters for what was sounding: a bus quiet until now takes its
        // volume at once.
        for (int b = 1; b < 3; ++b)
            if (!busSounding_[b]) busGain_[b] = targets[b];
        if (!busSounding_[0] && !busSounding_[1] && !busSounding_[2]) busGain_[0] = targets[0];
        for (int b = 0; b < 3; ++b) busSounding_[b] = sounding[b];
        float* o = out + 2 * done;
        const float* master = busBuf_[0].data();
        const float* music = busBuf_[1].data();
        const float* effects = busBuf_[2].data();
        float gM = busGain_[0], gMu = busGain_[1], gE = busGain_[2];
        if (gM == targets[0] && gMu == targets[1] && gE == targets[2]) {
            // Steady volumes: one straight loop the compiler can vectorise.
            float a = gMu * gM, b = gE * gM;
            for (int i = 0; i < 2 * n; ++i) {
                float x = master[i] * gM + music[i] * a + effects[i] * b;
                o[i] = std::min(1.0f, std::max(-1.0f, x));
            }
        } else {
            for (int i = 0; i < n; ++i) {
                gM = Approach(gM, targets[0], gainStep_);
                gMu = Approach(gMu, targets[1], gainStep_);
                gE = Approach(gE, targets[2], gainStep_);
                float l = (master[2 * i] + music[2 * i] * gMu + effects[2 * i] * gE) * gM;
                float r = (master[2 * i + 1] + music[2 * i + 1] * gMu + effects[2 * i + 1] * gE) * gM;
                o[2 * i] = std::clamp(l, -1.0f, 1.0f);
                o[2 * i + 1] = std::clamp(r, -1.0f, 1.0f);
            }
            busGain_ = {gM, gMu, gE};
        }
        done += n;
    }
    Publish(audibleNs, frames, interpolate);
    // Released instances leave once they are silent; the main thread recycles their slots.
    for (std::size_t i = 0; i < active_.size();) {
        Voice& v = voices_[active_[i]];
        if (v.released && v.state == PlaybackState::Stopped && v.action == Voice::Action::None) {
            finished_.Push(active_[i]);
            active_[i] = active_.back();
            active_.pop_back();
        } else {
            ++i;
        }
    }
}

// ---- the static face ------------------------------------------------------------------

namespace {

std::unique_ptr<AudioSystem> g_system;
std::atomic<AudioSystem*> g_systemShared{nullptr};
AudioConfig g_config;
bool g_haveConfig = false;
std::uint32_t g_epoch = 0;

void Destroy() {
    g_systemShared.store(nullptr, std::memory_order_release);
    g_system.reset();
}

AudioSystem* Current() {
    if (g_system) return g_system.get();
    if (Audio::isQuitting || !g_haveConfig) return nullptr;
    g_system = std::make_unique<AudioSystem>(g_config, ++g_epoch);
    g_system->Start();
    g_systemShared.store(g_system.get(), std::memory_order_release);
    return g_system.get();
}

}  // namespace

bool Audio::isQuitting = false;

const char* AudioResultName(AudioResult result) {
    switch (result) {
        case AudioResult::Ok: return "OK";
        case AudioResult::InvalidHandle: return "ERR_INVALID_HANDLE";
        case AudioResult::EventNotFound: return "ERR_EVENT_NOTFOUND";
        case AudioResult::ParameterNotFound: return "ERR_PARAMETER_NOTFOUND";
        case AudioResult::NotInitialized: return "ERR_NOT_INITIALIZED";
        case AudioResult::QueueFull: return "ERR_QUEUE_FULL";
    }
    return "ERR_UNKNOWN";
}

bool ParseAudioOutput(std::string_view text, AudioOutput* out) {
    if (text == "null") *out = AudioOutput::Null;
    else if (text == "device") *out = AudioOutput::Device;
    else return false;
    return true;
}

bool Audio::Init(const AudioConfig& config) {
    Destroy();
    g_config = config;
    g_haveConfig = true;
    isQuitting = false;
    return Current() != nullptr;
}

void Audio::Shutdown() {
    Destroy();
    isQuitting = true;
}

void Audio::DestroyManager() {
    Destroy();
    isQuitting = true;
}

bool Audio::IsCreated() { return g_system != nullptr; }

bool* Audio::FindStaticFlag(std::string_view name) { return name == "isQuitting" ? &isQuitting : nullptr; }

void Audio::Update(float unscaledDeltaTime) {
    if (AudioSystem* s = Current()) s->Update(unscaledDeltaTime);
}

void Audio::AttachToFrameLoop() {
    static int hook = 0;
    if (hook != 0) App::RemoveHook(hook);
    hook = App::AddHook(FramePhase::Input, [] { Audio::Update(Time::unscaledDeltaTime); });
}

EventInstance Audio::CreateInstance(std::string_view path) {
    AudioSystem* s = Current();
    return s ? s->Create(path) : EventInstance{};
}

bool Audio::EventExists(std::string_view path) {
    AudioSystem* s = Current();
    return s && s->Exists(path);
}

Bus Audio::GetBus(std::string_view path) {
    AudioSystem* s = Current();
    return s ? s->GetBus(path) : Bus{};
}

AudioResult Audio::SetGlobalParameter(std::string_view name, float value) {
    AudioSystem* s = Current();
    return s ? s->SetGlobal(name, value) : AudioResult::NotInitialized;
}

AudioResult Audio::GetGlobalParameter(std::string_view name, float* value) {
    AudioSystem* s = Current();
    return s ? s->GetGlobal(name, value) : AudioResult::NotInitialized;
}

AudioOutput Audio::ActiveOutput() {
    AudioSystem* s = Current();
    return s ? s->Output() : AudioOutput::Null;
}

int Audio::OutputSampleRate() {
    AudioSystem* s = Current();
    return s ? s->SampleRate() : 0;
}

std::string Audio::DefaultStemDir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/velmora/stems";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.cache/velmora/stems";
    return ".cache/velmora/stems";
}

std::string Audio::DefaultBankDir() {
    // The asset folder the host settled on, when it holds banks; else the environment's.
    std::error_code ec;
    std::filesystem::path root = Assets::Root() / "audio";
    if (std::filesystem::is_directory(root, ec)) return root.string();
    const char* assets = std::getenv("VELMORA_ASSETS");
    if (assets != nullptr && assets[0] != '\0') return std::string(assets) + "/audio";
    return root.string();
}

std::span<const float> Audio::CapturedOutput() {
    AudioSystem* s = g_system.get();
    return s ? s->Captured() : std::span<const float>{};
}

void Audio::ClearCapturedOutput() {
    if (g_system) g_system->ClearCaptured();
}

// ---- handles --------------------------------------------------------------------------

namespace {
AudioSystem* SystemFor(std::uint32_t epoch) {
    AudioSystem* s = Current();
    return s && s->Epoch() == epoch ? s : nullptr;
}
}  // namespace

bool EventInstance::IsValid() const {
    AudioSystem* s = SystemFor(epoch_);
    return s && s->MainSlot(*this);
}

AudioResult EventInstance::Start() {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->Start(*this) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::Stop(StopMode mode) {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->Stop(*this, mode) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::SetPaused(bool paused) {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->SetPaused(*this, paused) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::GetPaused(bool* paused) const {
    AudioSystem* s = SystemFor(epoch_);
    Slot* slot = s ? s->MainSlot(*this) : nullptr;
    if (!slot) return AudioResult::InvalidHandle;
    if (paused) *paused = slot->paused;
    return AudioResult::Ok;
}

AudioResult EventInstance::SetPitch(float pitch) {
    AudioSystem* s = SystemFor(epoch_);
    Slot* slot = s ? s->MainSlot(*this) : nullptr;
    if (!slot) return AudioResult::InvalidHandle;
    if (std::isnan(pitch)) return AudioResult::Ok;
    slot->pitch = std::clamp(pitch, 0.05f, 8.0f);
    slot->pitchShared.store(slot->pitch, std::memory_order_relaxed);
    return AudioResult::Ok;
}

AudioResult EventInstance::GetPitch(float* pitch) const {
    AudioSystem* s = SystemFor(epoch_);
    Slot* slot = s ? s->MainSlot(*this) : nullptr;
    if (!slot) return AudioResult::InvalidHandle;
    if (pitch) *pitch = slot->pitch;
    return AudioResult::Ok;
}

AudioResult EventInstance::SetTimelinePosition(int milliseconds) {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->SetPosition(*this, milliseconds) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::GetTimelinePosition(int* milliseconds) const {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->GetPosition(*this, milliseconds) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::SetParameterByName(std::string_view name, float value) {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->SetParam(*this, name, value) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::GetParameterByName(std::string_view name, float* value) const {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->GetParam(*this, name, value) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::GetPlaybackState(PlaybackState* state) const {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->GetState(*this, state) : AudioResult::InvalidHandle;
}

AudioResult EventInstance::SetUserData(void* data) {
    AudioSystem* s = SystemFor(epoch_);
    Slot* slot = s ? s->MainSlot(*this) : nullptr;
    if (!slot) return AudioResult::InvalidHandle;
    slot->userData.store(data, std::memory_order_release);
    return AudioResult::Ok;
}

AudioResult EventInstance::GetUserData(void** data) const {
    // Any thread: the manager is reached without creating it, the slot by generation.
    AudioSystem* s = g_systemShared.load(std::memory_order_acquire);
    Slot* slot = s && s->Epoch() == epoch_ ? s->AnySlot(*this) : nullptr;
    if (!slot) return AudioResult::InvalidHandle;
    if (data) *data = slot->userData.load(std::memory_order_acquire);
    return AudioResult::Ok;
}

AudioResult EventInstance::SetCallback(EventCallback callback, std::uint32_t mask) {
    AudioSystem* s = SystemFor(epoch_);
    Slot* slot = s ? s->MainSlot(*this) : nullptr;
    if (!slot) return AudioResult::InvalidHandle;
    slot->callbackMask.store(mask, std::memory_order_relaxed);
    slot->callback.store(callback, std::memory_order_release);
    return AudioResult::Ok;
}

AudioResult EventInstance::Release() {
    AudioSystem* s = SystemFor(epoch_);
    return s ? s->Release(*this) : AudioResult::InvalidHandle;
}

std::string_view EventInstance::Path() const {
    AudioSystem* s = SystemFor(epoch_);
    const EventDescription* d = s ? s->Desc(*this) : nullptr;
    return d ? std::string_view(d->path) : std::string_view{};
}

AudioResult EventInstance::GetLength(int* milliseconds) const {
    AudioSystem* s = SystemFor(epoch_);
    const EventDescription* d = s ? s->Desc(*this) : nullptr;
    if (!d) return AudioResult::InvalidHandle;
    if (milliseconds) *milliseconds = static_cast<int>(std::llround(d->TotalSeconds() * 1000.0));
    return AudioResult::Ok;
}

bool Bus::IsValid() const {
    AudioSystem* s = SystemFor(epoch_);
    return s && index_ >= 0;
}

AudioResult Bus::SetVolume(float volume) {
    AudioSystem* s = SystemFor(epoch_);
    if (!s || index_ < 0) return AudioResult::InvalidHandle;
    return s->SetBusVolume(index_, volume);
}

AudioResult Bus::GetVolume(float* volume) const {
    AudioSystem* s = SystemFor(epoch_);
    if (!s || index_ < 0) return AudioResult::InvalidHandle;
    if (volume) *volume = s->BusVolume(index_);
    return AudioResult::Ok;
}

}  // namespace engine
