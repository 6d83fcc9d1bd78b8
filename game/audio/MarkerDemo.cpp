/*
 * Plays one event and turns its timeline reports into a line of text. The callback stores the bar
 * and the marker name in a TimelineInfo reached through the event's user data, and each update
 * reads them into the box. Teardown detaches that record from the event, then parks it in a static
 * list that later starts and destroys sweep by age.
 */
#include "game/audio/MarkerDemo.h"

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"

namespace {

// A report may already be on its way on the audio thread when the demo is destroyed,
// so records are let go a while after their event, never at once.
struct Retired {
    std::unique_ptr<MarkerDemo::TimelineInfo> info;
    double at;
};
std::vector<Retired>& RetiredRecords() {
    static std::vector<Retired> records;
    return records;
}
// Runs only when a demo starts or is destroyed, so a record can stay well past its grace. One
// retired at 10.0 s survives a sweep at 11.0 and goes at the first one after that.
void FreeOldRecords() {
    constexpr double kGrace = 1.0;  // seconds: far beyond any audio callback
    std::erase_if(RetiredRecords(),
                  [](const Retired& r) { return engine::Time::realtimeSinceStartup - r.at > kGrace; });
}

}  // namespace

// The count is odd while the characters change and even once they are whole: from 4 it goes to 5,
// then 6. It is raised by a plain load and store, so there may be only one writer at a time. Names
// over 63 characters are cut to leave room for the terminator.
void MarkerDemo::MarkerName::Write(const char* text) {
    unsigned s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the character stores: a reader that picks up a new character
    // then also finds the count changed.
    std::atomic_thread_fence(std::memory_order_release);
    size_t i = 0;
    for (; i + 1 < kMax && text[i] != '\0'; ++i) text_[i].store(text[i], std::memory_order_relaxed);
    text_[i].store('\0', std::memory_order_relaxed);
    seq_.store(s + 2, std::memory_order_release);
}

// Accepts a copy only if the count was even before it and the same after it. It never waits for
// the writer: after eight tries the last copy is returned as it stands.
std::string MarkerDemo::MarkerName::Read() const {
    std::string out;
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned before = seq_.load(std::memory_order_acquire);
        out.clear();
        for (size_t i = 0; i < kMax; ++i) {
            char c = text_[i].load(std::memory_order_relaxed);
            if (c == '\0') break;
            out.push_back(c);
        }
        // Holds the character loads before the second look at the count; otherwise that look could
        // miss a write that overlapped them.
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && seq_.load(std::memory_order_relaxed) == before) break;
    }
    return out;
}

void MarkerDemo::OnStart() {
    FreeOldRecords();
    timelineInfo = std::make_unique<TimelineInfo>();
    beatCallback = &MarkerDemo::BeatEventCallback;
    musicInstance = engine::Audio::CreateInstance(NAME_EVENT);
    timelineHandle = timelineInfo.get();
    // Attached before the callback is set and the event starts, so the first report already finds
    // its record.
    musicInstance.SetUserData(timelineHandle);
    musicInstance.SetCallback(beatCallback, engine::kCallbackTimelineMarker | engine::kCallbackTimelineBeat);
    musicInstance.Start();
}

void MarkerDemo::OnUpdate() {
    if (engine::Text* t = box.get()) t->text = BoxText();
}

void MarkerDemo::OnDestroy() {
    // User data first: a report arriving from now on finds none and does nothing.
    musicInstance.SetUserData(nullptr);
    musicInstance.Stop(engine::StopMode::Immediate);
    musicInstance.Release();
    musicInstance = {};
    timelineHandle = nullptr;
    if (timelineInfo) RetiredRecords().push_back({std::move(timelineInfo), engine::Time::realtimeSinceStartup});
    FreeOldRecords();
}

std::string MarkerDemo::BoxText() const {
    int bar = timelineInfo ? timelineInfo->currentMusicBar.load(std::memory_order_relaxed) : 0;
    std::string marker = timelineInfo ? timelineInfo->lastMarker.Read() : std::string();
    return "Current Bar = " + std::to_string(bar) + ", Last Marker = " + marker;
}

engine::AudioResult MarkerDemo::BeatEventCallback(engine::EventCallbackType type, engine::EventInstance instance,
                                                  void* parameters) {
    void* user = nullptr;
    engine::AudioResult result = instance.GetUserData(&user);
    if (result != engine::AudioResult::Ok) {
        engine::Log::Error(std::string("Timeline Callback error: ") + engine::AudioResultName(result));
        return engine::AudioResult::Ok;
    }
    if (user == nullptr) return engine::AudioResult::Ok;
    auto* info = static_cast<TimelineInfo*>(user);
    if (type == engine::kCallbackTimelineMarker) {
        auto* marker = static_cast<engine::TimelineMarkerProperties*>(parameters);
        info->lastMarker.Write(marker->name);
        engine::Log::Info(
            "TIMELINE_MARKER Bar: " + std::to_string(info->currentMusicBar.load(std::memory_order_relaxed)) +
            " | Name: " + marker->name + " | Last Marker: " + info->lastMarker.Read() +
            " | position: " + std::to_string(marker->position));
    } else if (type == engine::kCallbackTimelineBeat) {
        auto* beat = static_cast<engine::TimelineBeatProperties*>(parameters);
        info->currentMusicBar.store(beat->bar, std::memory_order_relaxed);
    }
    return engine::AudioResult::Ok;
}
