// game/menus ResumeCountdown: the "resume countdown" setting (off by default). Off, a
// resume goes on at once. On, closing the pause panel first shows 3, 2, 1, one pulse of
// the song's beat each, and the music and the ball go on only after the 1, at the moment
// that puts the song's next pulse where a fourth count would fall: the count runs on
// in the music. A pulse is the shortest run of beats that divides the bar and lasts at
// least 0.4 s (an eighth-note beat of a fast 6/8 counts in dotted quarters), at the
// song's speed. The count waits on real time, since frame time stands still while
// paused; a pause during the count stops it. The choice is kept under
// "resumeCountdown" (1 on, anything else off). Depends on engine/core, engine/audio
// (the music event's tempo map), engine/ui (the count's text, the setting's toggle),
// MyMusicController and GameVariables.
//
// Scene data sets: `music`, `countText` (switched on while counting), `toggle` (its
// change bound to SetCountdown), the binding of `onResume` (the run's unpause), and the
// pause panel's hooks bound to Resume and Cancel.
#pragma once
#include <vector>

#include "engine/audio/Bank.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Text;
class Toggle;
}  // namespace engine
class MyMusicController;

class ResumeCountdown : public engine::Component {
public:
    static constexpr const char* kPrefsKey = "resumeCountdown";
    // The shortest pulse counted, seconds of music: quicker counts are hard to follow.
    static constexpr double kShortestPulse = 0.4;

    bool countdownOn = false;
    engine::Ref<MyMusicController> music;
    engine::Ref<engine::Text> countText;
    engine::Ref<engine::Toggle> toggle;
    engine::Event<> onResume;  // the run goes on

    // Bound to the pause panel's hiding: goes on at once, or after the count.
    void Resume();
    // Bound to the pause panel's showing: a count under way stops, nothing goes on.
    void Cancel();
    // From the setting's toggle; kept in the preference store.
    void SetCountdown(bool on);
    bool counting() const { return static_cast<bool>(running_); }

    void OnStart() override;

    struct Pulse {
        double length = 0.5;  // seconds of music between two counts
        double next = 0;      // music time of the first pulse at or after the asked time
    };
    // The counting pulse of a tempo map at music time `at` (120 bpm 4/4 without a map).
    static Pulse PulseAt(const std::vector<engine::TempoPoint>& tempo, double at);
    // Real seconds from the first count to the moment the run goes on, for a pulse of
    // `pulse` real seconds whose next one is `untilNext` away: 3 pulses less the wait for
    // the next one, or a pulse more when that would leave the 1 up for under half a pulse.
    static double GoesOnAfter(double pulse, double untilNext);

private:
    engine::Routine Count(double pulse, double goesOnAfter);
    void ShowCount(const char* text);
    engine::RoutineHandle running_;
};
