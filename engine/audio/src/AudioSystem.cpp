// The manager: banks, stems, instance slots and the main thread's side of the clock,
// and the SDL output that drives the mixer from the audio thread.
#include "AudioSystem.h"

#if defined(__EMSCRIPTEN__)
#include "web/WebAudioDevice.h"  // the browser's output: the same class, over Web Audio
#include "web/WebStems.h"
#else
#include <SDL.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "AudioDetail.h"
#include "engine/core/Log.h"

namespace engine {

using namespace audio_detail;

namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
        // The first query returns the highest extended leaf, since leaf 0x80000007 may not exist
        // on the processor. Bit 8 of that leaf's EDX says that the counter runs at a constant
        // rate; without it invariant_ stays false, Anchor does nothing and Now reads the steady
        // clock.
        __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000000u));
        if (a >= 0x80000007u) {
            __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000007u));
            invariant_ = (d >> 8) & 1u;
        }
        startTicks_ = Ticks();
        startNs_ = SteadyNs();
#endif
    }

    // A sequence lock read of the anchor: an odd or changed sequence means Anchor was writing, and
    // the read is tried again. The time is the anchor's plus the ticks since it, scaled: 3,000,000
    // ticks at 1/3 ns each add 1 ms. After eight failed tries, or before the first anchor has been
    // set, it falls back to the steady clock.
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
        // The rate is measured from the clock's construction to now, not from the last anchor, so
        // the error in reading the two clocks weighs less the longer the program runs. Until 50 ms
        // have passed nsPerTick_ stays 0, which Now takes as no anchor yet.
        if (!invariant_) return;
        std::uint64_t ticks = Ticks();
        std::int64_t ns = SteadyNs();
        if (ns - startNs_ < 50'000'000 || ticks <= startTicks_) return;  // too short to measure the rate well
        double nsPerTick = static_cast<double>(ns - startNs_) / static_cast<double>(ticks - startTicks_);
        std::uint32_t seq = seq_.load(std::memory_order_relaxed);
        // The odd value tells readers that the three fields are changing, and the fence keeps
        // their stores from being seen before it. The last store makes the sequence even again and
        // publishes the fields with it.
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

// Built on first use, so the start point of the rate measurement is taken then. The language makes
// this initialisation happen once even if the main and audio threads arrive together.
FastClock& Clock() {
    static FastClock clock;
    return clock;
}

}  // namespace

#if !defined(__EMSCRIPTEN__)
// ---- the SDL output -------------------------------------------------------------------

class AudioDevice {
public:
    ~AudioDevice() { Close(); }

    // Opens the device paused: the callback does not run until Resume. SDL may choose another
    // frequency than the one asked for, so the caller must take Rate() afterwards, while the float
    // stereo format is kept by SDL's own conversion. On failure why holds SDL's reason and nothing
    // stays open.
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

    // Can be called twice, as both the manager's destructor and this class's own do, since each
    // handle is cleared once it is given back. The device goes before the subsystem it belongs to.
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
        // The length is in bytes and a stereo float frame takes eight, so 4096 bytes are 512
        // frames.
        int frames = len / static_cast<int>(2 * sizeof(float));
        self->Render(reinterpret_cast<float*>(stream), frames);
    }

    void Render(float* out, int frames) {
        Clock().Anchor();
        // Callbacks come with jitter; the clock wants the steady beat behind them, so the
        // callback time is filtered: predicted from the last one, nudged toward the measured.
        // The device's own pace is learnt too: its clock is not the system's (a disk or
        // network sink may run several percent off).
        std::int64_t now = AudioSystem::NowNs();
        const double nominal = 1e9 * frames / rate_;
        // The first callback has no earlier one to predict from, and a changed buffer size makes
        // the learnt period wrong: both start the filter afresh from the measured time.
        if (!started_ || frames != lastFrames_) {
            filtered_ = static_cast<double>(now);
            period_ = nominal;
            started_ = true;
        } else {
            double interval = static_cast<double>(now - last_);
            // The learnt period moves by a fiftieth of the difference. With 512 frames at 48000 Hz
            // the nominal period is 10.67 ms, and one interval of 11.67 ms lengthens it by 0.02
            // ms. The bounds keep a long stall or a burst of callbacks from carrying it beyond
            // half or twice the nominal.
            period_ = std::clamp(period_ + 0.02 * (interval - period_), 0.5 * nominal, 2.0 * nominal);
            double predicted = filtered_ + period_;
            double error = static_cast<double>(now) - predicted;
            // A callback 2 ms late moves the filtered time by 0.1 ms. An error above four periods,
            // or 30 ms if that is more, is a real gap and not jitter, so the filter jumps to the
            // measured time instead of creeping toward it for many buffers.
            filtered_ =
                std::fabs(error) > std::max(4 * period_, 30e6) ? static_cast<double>(now) : predicted + 0.05 * error;
        }
        last_ = now;
        lastFrames_ = frames;
        // The mixer gets the filtered callback time moved on by one buffer's latency, and the
        // learnt length of a frame in nanoseconds: about 20,833 at an exact 48000 Hz.
        system_->Render(out, frames, static_cast<std::int64_t>(filtered_) + latencyNs_, period_ / frames);
    }

    AudioSystem* system_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    int rate_ = 48000;
    int frames_ = 512;
    std::int64_t latencyNs_ = 0;
    // These fields carry the timing filter from one callback to the next. Render alone uses them,
    // so they need no lock.
    double filtered_ = 0;
    double period_ = 0;
    std::int64_t last_ = 0;
    int lastFrames_ = 0;
    bool started_ = false;
    std::string driver_;
};
#endif

// ---- manager --------------------------------------------------------------------------

std::int64_t AudioSystem::NowNs() { return Clock().Now(); }

// Loads the banks and derives the per-event tables, without touching the output: sound begins with
// Start(). Entry i of events_ describes entry i of banks_.events, and Create relies on the two
// sharing that index.
AudioSystem::AudioSystem(const AudioConfig& config, std::uint32_t epoch) : config_(config), epoch_(epoch) {
    std::string bankDir = config.bankDir.empty() ? Audio::DefaultBankDir() : config.bankDir;
    stemDir_ = config.stemDir.empty() ? Audio::DefaultStemDir() : config.stemDir;
    banks_ = LoadBanks(bankDir, config.extraBanks);
    events_.resize(banks_.events.size());
    for (std::size_t i = 0; i < banks_.events.size(); ++i) {
        EventData& e = events_[i];
        // Points into banks_.events, so that vector must not grow or be reassigned while the
        // manager lives.
        e.desc = &banks_.events[i];
        // A bus name that is not found gives a negative index, which puts the event on bus 0.
        e.bus = std::max(0, BusIndex(e.desc->bus));
        e.lengthFrames = e.desc->TotalFrames();
        for (const MarkerDescription& m : e.desc->markers)
            e.markerFrames.push_back(std::llround(m.at * kStemSampleRate));
        e.beats = ComputeBeats(e.desc->tempo, e.desc->TotalSeconds());
        for (const BeatInfo& b : e.beats) e.beatFrames.push_back(std::llround(b.at * kStemSampleRate));
    }
    for (std::size_t i = 0; i < banks_.globals.size(); ++i) globals_[i].store(banks_.globals[i].start);
    for (auto& v : busTarget_) v.store(1.0f);
    busGain_.fill(1.0f);
    freeSlots_.reserve(kMaxSlots);
    // Pushed from the highest down because Create takes from the back: slot 0 is handed out first.
    for (int i = kMaxSlots - 1; i >= 0; --i) freeSlots_.push_back(static_cast<std::uint32_t>(i));
    voices_.resize(kMaxSlots);
    active_.reserve(kMaxSlots);
    Log::Info("audio: " + std::to_string(banks_.events.size()) + " events from " + std::to_string(banks_.files.size()) +
              " banks in " + bankDir + "; stems from " + stemDir_);
}

AudioSystem::~AudioSystem() {
    // The device closes before the members go: its callback renders through this object, and
    // closing waits for one that is running.
    if (device_) device_->Close();
}

// Succeeds even without a sound card: if the device cannot be opened, the null output takes over
// at the wanted rate and Update drives the mixer. With a device, the rate is the one SDL granted,
// and the steps below are computed from that.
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
    // Nobody hears the null device: unless its output is captured, the mixer only keeps
    // time (positions, envelopes, markers) and never reads a stem's samples, so a
    // headless run neither spends time mixing nor pages in the stems' files as it goes.
    mixSamples_ = output_ != AudioOutput::Null || config_.captureNullOutput;
#if defined(__EMSCRIPTEN__)
    // The sound effects are wanted from the first screen on: their stems are fetched at
    // once, a song's when it is first chosen.
    for (const EventData& e : events_)
        if (e.desc->path.rfind("event:/music/", 0) != 0) web_stems::Prepare(*e.desc, stemDir_);
#endif
    // Steps per frame for a full 0 to 1 ramp. At 48000 Hz the declick lasts 96 frames, a step of
    // 1/96, and a gain change 240 frames, a step of 1/240. The lower bound of one frame keeps a
    // step from exceeding 1.
    declickStep_ = static_cast<float>(1.0 / std::max(1.0, kDeclickSeconds * rate_));
    gainStep_ = static_cast<float>(1.0 / std::max(1.0, kGainSeconds * rate_));
    nullBuffer_.assign(static_cast<std::size_t>(kNullBlockFrames) * 2, 0.0f);
    if (device_) {
        Log::Info("audio: device via " + device_->Driver() + ", " + std::to_string(rate_) + " Hz, " +
                  std::to_string(device_->Frames()) + " frames a buffer");
        // Comes last because the callback may run from here on, on its own thread, and needs the
        // rate, the steps and mixSamples_ already set.
        device_->Resume();
    } else {
        Log::Info("audio: null device, " + std::to_string(rate_) + " Hz");
    }
    return true;
}

// Takes back the slots reported through finished_. Raising the generation is what makes old
// handles stale: without it, a handle kept from the ended instance would act on the next one to
// use the slot.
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
#if defined(__EMSCRIPTEN__)
    // In a browser the stems arrive when first asked for: until then the event plays
    // silent, and it is loaded once they are here (LoadArrivedStems).
    if (!web_stems::Arrived(*e.desc, stemDir_)) {
        e.silent = true;
        return;
    }
#endif
    // Set before the files are opened, so an event whose stems are missing is tried and warned
    // about once, not at each Create.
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
        // A file longer than the event is accepted; a shorter one is refused here, so a stem that
        // was opened covers the event's whole length.
        if (ok && file.FrameCount() < e.lengthFrames) {
            error = "truncated (" + std::to_string(file.FrameCount()) + " frames of the " +
                    std::to_string(e.lengthFrames) + " the event needs)";
            ok = false;
        }
        if (!ok) {
            Log::Warning("audio: event " + e.desc->path + " plays silent: stem '" + stem.name + "' (" + path + ") is " +
                         error + "; run 'velmora bake'");
            // One bad stem silences the whole event, and the stems already opened for it are
            // dropped, so a song does not play with a part missing.
            e.silent = true;
            e.stems.clear();
            return;
        }
        e.stems.push_back(std::move(file));
    }
}

// Reserves a slot, resets what the last instance left in it and tells the mixer with an Add
// command. An unknown path, no free slot or a full command queue gives an empty handle, on which
// later calls answer InvalidHandle.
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
    // Update also reclaims slots once a frame; doing it here as well lets a burst of creations
    // within one frame reuse the instances that have just ended.
    if (freeSlots_.empty()) ReclaimSlots();
    if (freeSlots_.empty()) {
        if (!warnedSlotsFull_)
            Log::Warning("audio: more than " + std::to_string(kMaxSlots) + " event instances are alive; " + desc->path +
                         " is not created");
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
    // Parameters past the event's own are set to zero, so that no value of the slot's previous
    // instance is left behind.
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
    // The slot goes straight back. Its generation need not change, as no handle to this instance
    // was given out.
    if (!Send(s, add)) {
        s.live = false;
        freeSlots_.push_back(index);
        return {};
    }
    // Until the mixer acknowledges the Add, its snapshot may still describe the slot's previous
    // instance, so reads answer with the predicted 0 ms and Stopped.
    s.posSeq = s.stateSeq = s.seq;
    s.predPos = 0;
    s.predState = PlaybackState::Stopped;
    return EventInstance(index, generation, epoch_);
}

// Numbers the slot's commands in order, for the mixer to acknowledge. The number advances only
// when the push succeeds: were it raised for a dropped command, readers would wait on an
// acknowledgement that may not come. Callers update their predictions after success for the same
// reason.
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

// Resolves a handle for the control calls, or gives null. The epoch is compared first, which turns
// away handles of another AudioSystem, and the slot number is checked before it is used as an
// index. A released instance no longer resolves here, though its sound may go on.
Slot* AudioSystem::MainSlot(const EventInstance& inst) {
    if (inst.epoch_ != epoch_ || inst.slot_ >= static_cast<std::uint32_t>(kMaxSlots)) return nullptr;
    Slot& s = slots_[inst.slot_];
    if (!s.live || s.released || s.generation.load(std::memory_order_relaxed) != inst.generation_) return nullptr;
    return &s;
}

// Looser than MainSlot: it leaves live and released alone and goes by the atomic generation, so a
// released instance still resolves until ReclaimSlots retires it.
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

// The position in milliseconds, from one of three sources: the prediction while a command that
// moves the position is unacknowledged, the snapshot's base while the instance stands still, and
// otherwise the base carried forward by the clock. The first keeps a read right after a seek from
// returning the old place: with posSeq 9 and ack 8 it answers predPos.
double AudioSystem::CurrentMs(Slot& s, bool live) {
    Snapshot snap = ReadSnapshot(s);
    if (SeqAhead(s.posSeq, snap.ack)) return s.predPos;
    if (!snap.moving) {
        s.haveLast = false;
        return snap.basePos;
    }
    // Before the first Update there is no frame time to use, and Stop and SetPaused pass live
    // because they need the position at the moment of the call.
    const bool fixed = frame_ != 0 && !live;
    // The mixer may re-anchor its snapshot within the frame: the first read of the
    // frame decides, so that every reader sees the same time.
    if (fixed && s.fixedFrame == frame_ && s.fixedPosSeq == s.posSeq) return s.fixedPos;
    // The rate is in milliseconds of music per nanosecond: a base of 1000 ms read 5,000,000 ns
    // later at 0.000001 gives 1005 ms. The result is then held between the snapshot's floor and
    // maximum, so a late mixer does not let it run on without end.
    double p = snap.basePos + static_cast<double>((fixed ? frameNs_ : NowNs()) - snap.baseTime) * snap.rate;
    p = std::max(std::min(p, snap.maxPos), snap.floorPos);
    // A new snapshot may place the music slightly behind what was already told; the last answer is
    // held so that time does not run backwards. Start, a seek, a pause or resume and an immediate
    // stop clear haveLast, as the position may rightly go back there.
    if (s.haveLast) p = std::max(p, s.lastReturned);
    s.lastReturned = p;
    s.haveLast = true;
    if (fixed) {
        s.fixedFrame = frame_;
        s.fixedPosSeq = s.posSeq;
        s.fixedPos = p;
    }
    return p;
}

// Asks for eight seconds of each stem from the given position and notes where that ends, for
// Update to renew in time. With a silent event or an uncaptured null output no samples are read,
// so there is nothing to fetch.
void AudioSystem::Prefetch(Slot& s, double ms) {
    EventData& e = events_[s.event];
    if (e.silent || !mixSamples_) return;
    std::int64_t frame = static_cast<std::int64_t>(ms * kStemSampleRate / 1000.0);
    std::int64_t ahead = 8LL * kStemSampleRate;
    for (const StemFile& f : e.stems) f.Prefetch(frame, ahead);
    s.prefetchedUntil = frame + ahead;
}

// A result of 1 means there is nothing to wait for. An unknown path gives it too, so that a caller
// waiting for the stems is not held up.
float AudioSystem::Prepare(std::string_view path) {
    const EventDescription* desc = banks_.Find(path);
    if (!desc) return 1.0f;
#if defined(__EMSCRIPTEN__)
    return events_[static_cast<std::size_t>(desc - banks_.events.data())].loaded ? 1.0f
                                                                                 : web_stems::Prepare(*desc, stemDir_);
#else
    return 1.0f;
#endif
}

void AudioSystem::LoadArrivedStems() {
#if defined(__EMSCRIPTEN__)
    // An event's stems go in only while none of its instances sounds: the mixer reads
    // them without a lock, and sees them with the next command that starts one.
    eventSounding_.assign(events_.size(), false);
    for (const Slot& s : slots_)
        if (s.live && s.predState != PlaybackState::Stopped) eventSounding_[static_cast<std::size_t>(s.event)] = true;
    for (std::size_t i = 0; i < events_.size(); ++i)
        if (!events_[i].loaded && !eventSounding_[i] && web_stems::Arrived(*events_[i].desc, stemDir_))
            EnsureLoaded(static_cast<int>(i));
#endif
}

AudioResult AudioSystem::Start(const EventInstance& inst) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
#if defined(__EMSCRIPTEN__)
    // Starting an event is asking for its stems (a song's preview in the menu).
    if (!events_[static_cast<std::size_t>(s->event)].loaded) web_stems::Prepare(*events_[s->event].desc, stemDir_);
#endif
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
    // The state has to be read before the command goes out: the fade branch derives its prediction
    // from what the instance was doing until now.
    PlaybackState now = PlaybackState::Stopped;
    GetState(inst, &now);
    double at = CurrentMs(*s, true);
    Command c;
    c.pos = MsToPos(at);
    // An event without a fadeout stops at once even if a fade is allowed.
    bool fade = mode == StopMode::AllowFadeout && events_[s->event].desc->fadeout > 0;
    c.type = fade ? Command::StopFade : Command::Stop;
    if (!Send(*s, c)) return AudioResult::QueueFull;
    s->stateSeq = s->seq;
    if (fade) {
        // A fade turns Playing into Stopping and leaves a stopped or already stopping instance as
        // it is. posSeq is not touched, since the position keeps running from the snapshots during
        // the fade.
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
    // Repeating the current setting sends nothing, so it cannot fail on a full queue or disturb
    // the position.
    if (s->paused == paused) return AudioResult::Ok;
    double at = CurrentMs(*s, true);
    Command c;
    c.type = paused ? Command::Pause : Command::Resume;
    // The mixer is sent the very position that readers are given meanwhile, so the two agree when
    // the command is acknowledged. stateSeq stays as it was: pausing is kept apart from the
    // playback state.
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
    // In an event of 90 seconds, -200 becomes 0 and 95000 becomes 90000.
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
    // Rounded down, so a millisecond is reported once it is complete: 1999.9 gives 1999.
    if (ms) *ms = static_cast<int>(std::floor(CurrentMs(*s)));
    return AudioResult::Ok;
}

AudioResult AudioSystem::GetState(const EventInstance& inst, PlaybackState* state) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    Snapshot snap = ReadSnapshot(*s);
    // As with the position, the prediction answers until the mixer has taken the last command that
    // changed the state.
    PlaybackState st = SeqAhead(s->stateSeq, snap.ack) ? s->predState : static_cast<PlaybackState>(snap.state);
    if (state) *state = st;
    return AudioResult::Ok;
}

AudioResult AudioSystem::SetParam(const EventInstance& inst, std::string_view name, float value) {
    Slot* s = MainSlot(inst);
    if (!s) return AudioResult::InvalidHandle;
    int i = events_[s->event].desc->FindParam(name);
    if (i < 0) return AudioResult::ParameterNotFound;
    // Clamping would let a NaN through, as its comparisons are false, so the old value is kept and
    // the call still succeeds. Parameters are stored directly in the slot and do not use the
    // command queue, which is why QueueFull is not among the results.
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
    // From here the handle is refused by MainSlot, but the slot is not free until it comes back
    // through finished_. If the queue was full the flag stays clear, and the caller can release
    // again.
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
    // Sets the target, not busGain_. Up to 4 is allowed, about 12 dB of boost. The index is taken
    // as valid, like the one GetBus puts in a handle.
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
        // At 48000 Hz a frame of 16.7 ms is worth 801.6 audio frames: 801 are rendered and 0.6 is
        // carried, so the next such frame renders 802. Without the carry the music would slowly
        // fall behind the game.
        auto frames = static_cast<std::int64_t>(std::floor(nullCarry_));
        nullCarry_ -= static_cast<double>(frames);
        while (frames > 0) {
            // The buffer holds kNullBlockFrames, so a long frame goes in pieces: 10000 frames as
            // 4096, 4096 and 1808.
            int n = static_cast<int>(std::min<std::int64_t>(frames, kNullBlockFrames));
            Render(nullBuffer_.data(), n, 0, 0);
            if (config_.captureNullOutput)
                captured_.insert(captured_.end(), nullBuffer_.begin(), nullBuffer_.begin() + 2 * n);
            frames -= n;
        }
        // The rendering above ran on this thread and may have ended instances; their slots are
        // free again within the same frame.
        ReclaimSlots();
    }
    LoadArrivedStems();
    // The music time of this frame: every position read from here to the next Update
    // is the position at this instant, as the frame time is fixed for the frame.
    ++frame_;
    // With frame_ raised, the positions fixed in the slots no longer match it, and the first read
    // of each moving instance computes a new one from this instant.
    frameNs_ = NowNs();
    if (droppedCommands_ > 0) {
        Log::Warning("audio: the mixer's command queue was full; " + std::to_string(droppedCommands_) +
                     " commands dropped");
        droppedCommands_ = 0;
    }
    // Keep the pages of the stems that play read ahead of the mixer.
    for (Slot& s : slots_) {
        if (!mixSamples_) break;
        if (!s.live || events_[s.event].silent) continue;
        PlaybackState st = PlaybackState::Stopped;
        Snapshot snap = ReadSnapshot(s);
        st = static_cast<PlaybackState>(snap.state);
        if (st == PlaybackState::Stopped) continue;
        std::int64_t frame = static_cast<std::int64_t>(snap.basePos * kStemSampleRate / 1000.0);
        // Renewed when less than four of the eight seconds are left: a song started at 0 is
        // fetched again just past 4 s, then up to about 12 s. A seek or a start has already set
        // prefetchedUntil for its own position.
        if (frame + 4LL * kStemSampleRate > s.prefetchedUntil) Prefetch(s, snap.basePos);
    }
}

}  // namespace engine
