// engine::Audio, EventInstance and Bus: the calls the game makes, on the current manager.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "AudioDetail.h"
#include "AudioSystem.h"
#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Platform.h"
#include "engine/core/Time.h"

namespace engine {

using namespace audio_detail;

// ---- the static face ------------------------------------------------------------------

namespace {

// Forwards the game's audio calls to one AudioSystem, held here and built on demand from the last
// configuration given to Init. Static calls that need the system reach it through Current, which
// may create it; handle calls go through SystemFor, which also compares epochs, so a handle from a
// replaced system gets InvalidHandle instead of touching the new one. GetUserData alone takes
// another route, through an atomic copy of the pointer, because it may run on any thread. Init has
// to come first: until then Current gives null and callers get neutral defaults or an error
// result.
std::unique_ptr<AudioSystem> g_system;
std::atomic<AudioSystem*> g_systemShared{nullptr};
AudioConfig g_config;
bool g_haveConfig = false;
// Raised before each system is built, so the first one gets 1 and the next 2. It is not reset on
// Destroy; otherwise a handle from an earlier system could match a later one.
std::uint32_t g_epoch = 0;

// The shared pointer is cleared before the system is freed, so a GetUserData call that loads it
// afterwards finds null, not the address of a destroyed object.
void Destroy() {
    g_systemShared.store(nullptr, std::memory_order_release);
    g_system.reset();
}

AudioSystem* Current() {
    if (g_system) return g_system.get();
    // The quitting flag stops a late call during shutdown from bringing the system back to life.
    if (Audio::isQuitting || !g_haveConfig) return nullptr;
    g_system = std::make_unique<AudioSystem>(g_config, ++g_epoch);
    g_system->Start();
    // Published only after Start has returned; the release store pairs with the acquire load in
    // GetUserData, so a thread that sees the pointer also sees the finished construction.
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
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new result has no name yet.
    return "ERR_UNKNOWN";
}

// The match is exact and case-sensitive: "Null" is refused. On false, *out keeps its earlier
// value, so a caller can preset a default.
bool ParseAudioOutput(std::string_view text, AudioOutput* out) {
    if (text == "null")
        *out = AudioOutput::Null;
    else if (text == "device")
        *out = AudioOutput::Device;
    else
        return false;
    return true;
}

// A second Init replaces the running system, which makes every handle from before it invalid. The
// flag must be cleared before Current is called, or no system would be built after a Shutdown.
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

// Hands out the address of the flag itself, so writing false through it after a shutdown lets the
// next call to Current rebuild the system from the stored configuration, under a new epoch.
bool* Audio::FindStaticFlag(std::string_view name) { return name == "isQuitting" ? &isQuitting : nullptr; }

void Audio::Update(float unscaledDeltaTime) {
    if (AudioSystem* s = Current()) s->Update(unscaledDeltaTime);
}

void Audio::AttachToFrameLoop() {
    static int hook = 0;
    // Attaching again removes the earlier hook first, so Update still runs once a frame; 0 stands
    // for no hook yet.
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

float Audio::PrepareEvent(std::string_view path) {
    AudioSystem* s = Current();
    return s ? s->Prepare(path) : 1.0f;
}

// Returns a copy, so the list outlives the system. An unknown event and an absent system both give
// an empty list.
std::vector<TempoPoint> Audio::TempoMap(std::string_view path) {
    AudioSystem* s = Current();
    const EventDescription* e = s ? s->Describe(path) : nullptr;
    return e ? e->tempo : std::vector<TempoPoint>{};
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

// Gives 0 without a system, so check it before dividing by it.
int Audio::OutputSampleRate() {
    AudioSystem* s = Current();
    return s ? s->SampleRate() : 0;
}

std::string Audio::DefaultStemDir() {
    const std::filesystem::path cache = Platform::UserFolderOf(Platform::UserFolder::Cache);
    // No home at all: the system's temporary folder, never the working folder.
    if (cache.empty()) return (std::filesystem::temp_directory_path() / "velmora-stems").string();
    return (cache / "velmora" / "stems").string();
}

std::string Audio::DefaultBankDir() {
    // The asset folder the host settled on, when it holds banks; else the environment's.
    std::error_code ec;
    std::filesystem::path root = Assets::Root() / "audio";
    // The error_code overload reports a folder that cannot be examined as false instead of
    // throwing, and the search moves on to the environment. With VELMORA_ASSETS set to "/data" the
    // result is "/data/audio"; when it is unset or empty, the first path is returned even though
    // it is not a folder.
    if (std::filesystem::is_directory(root, ec)) return root.string();
    const char* assets = std::getenv("VELMORA_ASSETS");
    if (assets != nullptr && assets[0] != '\0') return std::string(assets) + "/audio";
    return root.string();
}

// Reads g_system directly, so asking for captured sound never creates a system.
std::span<const float> Audio::CapturedOutput() {
    AudioSystem* s = g_system.get();
    return s ? s->Captured() : std::span<const float>{};
}

void Audio::ClearCapturedOutput() {
    if (g_system) g_system->ClearCaptured();
}

// ---- handles --------------------------------------------------------------------------

namespace {
// Current may build a new system here, but its epoch is then higher than the handle's, so the old
// handle still gets null.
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
    // A null pointer is allowed and turns the call into a plain validity check; on InvalidHandle
    // the caller's variable is left alone.
    if (paused) *paused = slot->paused;
    return AudioResult::Ok;
}

AudioResult EventInstance::SetPitch(float pitch) {
    AudioSystem* s = SystemFor(epoch_);
    Slot* slot = s ? s->MainSlot(*this) : nullptr;
    if (!slot) return AudioResult::InvalidHandle;
    // NaN would pass through std::clamp, whose comparisons are all false for it, so it is dropped
    // and the old pitch stays.
    if (std::isnan(pitch)) return AudioResult::Ok;
    // A pitch of 0 becomes 0.05 and 10 becomes 8, so playback never stands still or runs backwards
    // through pitch. GetPitch reports the clamped value.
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
    // Pairs with the acquire load in GetUserData: a thread that reads this pointer also sees what
    // was written to the object before the call.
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
    // The mask goes first and the callback follows with release order, so a thread that acquires
    // the new callback does not pair it with the mask from before this call.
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
    // The view points into the event description's own string, so copy it if it must outlive the
    // system.
    return d ? std::string_view(d->path) : std::string_view{};
}

AudioResult EventInstance::GetLength(int* milliseconds) const {
    AudioSystem* s = SystemFor(epoch_);
    const EventDescription* d = s ? s->Desc(*this) : nullptr;
    if (!d) return AudioResult::InvalidHandle;
    // Counts the tail as well as the content: a length of 2.5 s with a tail of 1 s gives 3500.
    if (milliseconds) *milliseconds = static_cast<int>(std::llround(d->TotalSeconds() * 1000.0));
    return AudioResult::Ok;
}

// A bus needs both a matching epoch and a known index; BusIndex gives -1 for an unknown path.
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
