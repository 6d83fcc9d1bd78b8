// engine/audio: the game's sound. A real-time mixer on its own thread plays events
// (music and sound effects defined in the audio banks, assets/audio/*.bank, with their
// baked stems) through an SDL2 audio device, or through the null device that the host
// advances with the frame loop so headless runs and tests are exact and repeatable.
//
// Threads: every call here is for the main thread, except EventInstance::GetUserData,
// which event callbacks call on the audio thread. The main thread never waits on the
// audio thread: commands go through a lock-free queue, values through atomics, and the
// timeline position is read from a snapshot the mixer publishes after each buffer.
// Depends on engine/core (Log) and SDL2.
//
//     engine::AudioConfig config;
//     config.output = engine::AudioOutput::Null;        // --headless
//     engine::Audio::Init(config);
//     engine::EventInstance music = engine::Audio::CreateInstance("event:/music/greensleeves");
//     music.Start();
//     ... every frame: engine::Audio::Update(unscaledDeltaTime);
//     int ms = 0;
//     music.GetTimelinePosition(&ms);
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Bank.h"

namespace engine {

// Results of the calls. Callers that do not care may ignore them: a failed call has no effect.
enum class AudioResult : int {
    Ok = 0,
    InvalidHandle,      // the instance or bus is none, released, or from a manager torn down since
    EventNotFound,      // no bank defines the path
    ParameterNotFound,  // the event or the banks have no parameter by that name
    NotInitialized,     // there is no manager (never created, or quitting)
    QueueFull,          // the mixer is not keeping up; the command was dropped
};
const char* AudioResultName(AudioResult result);

enum class AudioOutput { Null, Device };
// "null" or "device" (the values of --audio); false for anything else.
bool ParseAudioOutput(std::string_view text, AudioOutput* out);

struct AudioConfig {
    AudioOutput output = AudioOutput::Device;
    // Empty: Audio::DefaultBankDir().
    std::string bankDir;
    // Empty: Audio::DefaultStemDir().
    std::string stemDir;
    // More banks, each folder with its stems beside it (the player's imported songs).
    std::vector<BankFolder> extraBanks;
    int sampleRate = 48000;  // asked of the device; the null device uses it as is
    int bufferFrames = 512;  // device buffer, at most 512
    // Null device only: keep everything it renders for Audio::CapturedOutput (tests).
    bool captureNullOutput = false;
};

enum class PlaybackState { Stopped, Playing, Stopping };
enum class StopMode { AllowFadeout, Immediate };

enum EventCallbackType : std::uint32_t {
    kCallbackTimelineMarker = 1u << 0,
    kCallbackTimelineBeat = 1u << 1,
};

struct TimelineMarkerProperties {
    const char* name;  // valid during the callback only
    int position;      // milliseconds
};

struct TimelineBeatProperties {
    int bar;       // from 1
    int beat;      // from 1 within the bar
    int position;  // milliseconds
    float tempo;
    int timeSignatureUpper;
    int timeSignatureLower;
};

class EventInstance;
// Called on the audio thread (on the main thread with the null device, during Update).
// It must not block; `parameters` points to the properties of the report's kind.
using EventCallback = AudioResult (*)(EventCallbackType type, EventInstance instance, void* parameters);

// A handle to one playing copy of an event. Copies are cheap and refer to the same
// instance. A default or invalid handle accepts every call and does nothing.
class EventInstance {
public:
    EventInstance() = default;

    bool IsValid() const;
    // Starts from timeline 0; starting a playing instance restarts it (a sound effect
    // played again while it sounds). Pausing is a separate flag that starting keeps.
    AudioResult Start();
    AudioResult Stop(StopMode mode);
    AudioResult SetPaused(bool paused);
    AudioResult GetPaused(bool* paused) const;
    // The pitch multiplier: a resampling that speeds the event up and raises its pitch.
    AudioResult SetPitch(float pitch);
    AudioResult GetPitch(float* pitch) const;
    AudioResult SetTimelinePosition(int milliseconds);
    // The audible position: never runs backwards while playing, stays put while paused.
    // Writes `milliseconds` only on success.
    AudioResult GetTimelinePosition(int* milliseconds) const;
    // Values are clamped to 0..1; changes are smoothed over a few milliseconds.
    AudioResult SetParameterByName(std::string_view name, float value);
    AudioResult GetParameterByName(std::string_view name, float* value) const;
    AudioResult GetPlaybackState(PlaybackState* state) const;
    AudioResult SetUserData(void* data);
    // Safe from the audio thread inside a callback.
    AudioResult GetUserData(void** data) const;
    // `mask` is a combination of EventCallbackType; a null callback unregisters.
    AudioResult SetCallback(EventCallback callback, std::uint32_t mask);
    // The handle becomes invalid at once; a playing instance plays on to its end first.
    AudioResult Release();
    // The event path, or "" for an invalid handle.
    std::string_view Path() const;
    // Length in milliseconds (length + tail of the event).
    AudioResult GetLength(int* milliseconds) const;

    bool operator==(const EventInstance& other) const = default;

private:
    friend class AudioSystem;
    EventInstance(std::uint32_t slot, std::uint32_t generation, std::uint32_t epoch)
        : slot_(slot), generation_(generation), epoch_(epoch) {}
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
    std::uint32_t epoch_ = 0;
};

// A mixing bus: "bus/Master", "bus/Master/Music" or "bus/Master/Effects".
class Bus {
public:
    Bus() = default;
    bool IsValid() const;
    // 1 = full level, 0 = silent; applies at once (with a few milliseconds of smoothing).
    AudioResult SetVolume(float volume);
    AudioResult GetVolume(float* volume) const;

private:
    friend class AudioSystem;
    Bus(int index, std::uint32_t epoch) : index_(index), epoch_(epoch) {}
    int index_ = -1;
    std::uint32_t epoch_ = 0;
};

// The manager. It can be torn down and re-created while the app runs: after
// DestroyManager the flag `isQuitting` is set and nothing is created; once it is cleared,
// the next call creates the manager again with the configuration of Init.
class Audio {
public:
    // Creates the manager (reads the banks, opens the device or the null device).
    // False only when the manager could not be made at all; a missing device falls
    // back to the null device with a warning and still returns true.
    static bool Init(const AudioConfig& config);
    // At the app's end: tears the manager down for good (sets isQuitting).
    static void Shutdown();
    // Tears the manager down (every instance and bus handle becomes invalid) and sets
    // isQuitting, as when the app quits; clear the flag to let it be created again.
    static void DestroyManager();
    static bool IsCreated();

    static bool isQuitting;
    // The manager's static flags by name; "isQuitting" is the one there is. nullptr otherwise.
    static bool* FindStaticFlag(std::string_view name);

    // Once per frame with the frame's unscaled time: advances the null device by exactly
    // that much audio, returns finished instances' storage, reads stems ahead, and fixes
    // the frame's music time: from then on every timeline position read until the next
    // Update is the position at that instant (before the first Update, reads are live).
    static void Update(float unscaledDeltaTime);
    // Makes the frame loop call Update with Time::unscaledDeltaTime at its input phase
    // (before any game code reads the clock). Calling it again replaces the earlier hook.
    static void AttachToFrameLoop();

    // An unknown path logs a warning (once per path) and gives an invalid handle.
    static EventInstance CreateInstance(std::string_view path);
    static bool EventExists(std::string_view path);
    // The share of the event's stems at hand, 0 to 1. In a browser the stems are
    // fetched when first needed: the first call starts fetching the event's, and an
    // event started before they are here plays silent until it is stopped and started
    // again. On the desktop they are files at hand, and this is 1. An unknown path is 1.
    static float PrepareEvent(std::string_view path);
    // The event's tempo map (times in seconds of its timeline); empty for an unknown event.
    static std::vector<TempoPoint> TempoMap(std::string_view path);
    static Bus GetBus(std::string_view path);
    static AudioResult SetGlobalParameter(std::string_view name, float value);
    static AudioResult GetGlobalParameter(std::string_view name, float* value);

    static AudioOutput ActiveOutput();
    static int OutputSampleRate();
    // $XDG_CACHE_HOME/velmora/stems, else ~/.cache/velmora/stems (Platform::UserFolderOf).
    static std::string DefaultStemDir();
    // "audio" in the asset folder (engine::Assets::Root) when it exists there, else in
    // $VELMORA_ASSETS.
    static std::string DefaultBankDir();

    // Null device with captureNullOutput: every frame rendered so far (interleaved stereo).
    static std::span<const float> CapturedOutput();
    static void ClearCapturedOutput();
};

}  // namespace engine
