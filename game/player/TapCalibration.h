// game/player TapCalibration: the tap test that finds a player's note-sync amount. It
// plays a click track (16 beats at 100 beats a minute) with a pulse on every beat; the
// player taps any key, a mouse button or the screen on each beat. Leaving out the first
// two taps and any tap more than 150 ms from a beat, the median offset of the rest is
// the player's offset; with at least 8 such taps "Use this" sets the sync slider to the
// shift that makes the ball meet each note that much later (or earlier).
// Depends on engine/audio (the click track's timeline), engine/input, engine/ui, and
// MapCorrection (the slider it sets).
#pragma once
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

class TapCalibration : public engine::Component {
public:
    static constexpr int kBeats = 16;
    static constexpr double kBeatSeconds = 0.6;       // 100 beats a minute
    static constexpr double kFirstBeatSeconds = 1.2;  // on the click track's timeline
    static constexpr int kSkippedTaps = 2;            // the first taps find the beat
    static constexpr double kFarMs = 150;             // further from every beat: not a beat tap
    static constexpr int kMinTaps = 8;

    struct Result {
        int used = 0;         // taps that counted
        double offsetMs = 0;  // median: positive when the taps come after the beats
        double spreadMs = 0;  // half the distance between the quartiles of the offsets
        bool ok() const { return used >= kMinTaps; }
    };
    // Taps and beats on one clock, in seconds.
    static Result Evaluate(const std::vector<double>& taps, const std::vector<double>& beats);
    static std::vector<double> Beats();

    std::string clickTrack = "event:/sfx/clicktrack";
    engine::Ref<engine::Image> pulse;        // grows and fades back on every beat
    engine::Ref<engine::Text> statusText;    // what to do, then the result
    engine::Ref<engine::Button> useButton;   // interactable once a result is good
    engine::Ref<engine::Slider> syncSlider;  // what "Use this" sets
    float runSpeed = 15;                     // world units a second of the ball at speed 1

    Result result;
    std::vector<double> taps;  // on the click track's timeline

    void StartTest();  // the "Start" button, or opening the panel
    void UseResult();  // "Use this"
    void StopTest();   // closing the panel
    bool running() const { return running_; }
    // The slider value for an offset: the shift that delays the notes by that much.
    float ShiftFor(double offsetMs) const { return static_cast<float>(offsetMs / 1000.0 * runSpeed); }

    void OnUpdate() override;
    void OnDisable() override { StopTest(); }

private:
    bool TappedThisFrame() const;
    double TrackTime() const;
    void Finish();
    engine::EventInstance track_;
    bool running_ = false;
    float pulseBase_ = 1;
};
