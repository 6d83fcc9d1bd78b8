// game/audio MarkerDemo: a diagnostic that plays an event of its own and shows the bar
// of the last beat and the name of the last timeline marker the mixer reported. Its
// callback is the one piece of the game that runs on the audio thread, so what it
// shares with the main thread is written as single words (the bar) or under a
// sequence count (the marker name), and the record it shares outlives the event.
// Depends on engine/core, engine/ui (Text), engine/audio.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

class MarkerDemo : public engine::Component {
public:
    // A marker name copied in by the audio thread and read whole by the main thread.
    class MarkerName {
    public:
        static constexpr size_t kMax = 64;
        void Write(const char* text);  // audio thread: no allocation, no lock
        std::string Read() const;      // main thread
    private:
        std::atomic<unsigned> seq_{0};
        std::array<std::atomic<char>, kMax> text_{};
    };

    struct TimelineInfo {
        std::atomic<int> currentMusicBar{0};
        MarkerName lastMarker;
    };

    std::string NAME_EVENT;
    std::unique_ptr<TimelineInfo> timelineInfo;
    // The address handed to the event as user data, kept until the record is let go.
    void* timelineHandle = nullptr;
    engine::EventCallback beatCallback = nullptr;
    engine::EventInstance musicInstance;
    // The box the text is drawn in (scene data); without one only BoxText() tells it.
    engine::Ref<engine::Text> box;

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // "Current Bar = {bar}, Last Marker = {name}"
    std::string BoxText() const;

    static engine::AudioResult BeatEventCallback(engine::EventCallbackType type, engine::EventInstance instance,
                                                 void* parameters);
};
