/*
 * Delays the end of a pause by a 3-2-1 count timed to the song's beat. Resume fires onResume at
 * once when the option is off; otherwise PulseAt finds the pulse at the music's position,
 * GoesOnAfter works out when to go on, and Count shows the numbers and fires onResume last.
 */
#include "game/menus/ResumeCountdown.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/audio/MyMusicController.h"
#include "game/values/GameVariables.h"

void ResumeCountdown::OnStart() {
    countdownOn = engine::Prefs::GetInt(kPrefsKey, 0) == 1;
    // Showing the stored choice is not making one.
    if (engine::Toggle* t = toggle.get()) t->SetIsOnWithoutNotify(countdownOn);
    if (engine::Text* t = countText.get()) t->gameObject().SetActive(false);
}

void ResumeCountdown::SetCountdown(bool on) {
    countdownOn = on;
    engine::Prefs::SetInt(kPrefsKey, on ? 1 : 0);
}

ResumeCountdown::Pulse ResumeCountdown::PulseAt(const std::vector<engine::TempoPoint>& tempo, double at) {
    engine::TempoPoint t;  // 120 bpm 4/4 when the map is empty
    // Takes the last point at or before `at`, which relies on the points being in time order; the
    // first one also serves a position ahead of it.
    for (const engine::TempoPoint& p : tempo)
        if (p.at <= at || &p == &tempo.front()) t = p;
    const double beat = 60.0 / std::max(1.0, t.bpm);
    const int numerator = std::max(1, t.numerator);
    // Looks for the smallest group of beats that divides the bar evenly and lasts at least
    // kShortestPulse: a bar of 6 tries 1, 2, 3, then 6. If none is long enough, the whole bar is
    // the pulse.
    int beats = numerator;
    for (int k = 1; k <= numerator; ++k)
        if (numerator % k == 0 && beat * k >= kShortestPulse) {
            beats = k;
            break;
        }
    Pulse p;
    p.length = beat * beats;
    // Pulses run from the tempo point (a bar line) on.
    const double since = std::max(0.0, at - t.at);
    // With pulses of 0.5 from 0, a position of 1.2 gives 2.4, rounded up to 3, so 1.5. The small
    // subtraction keeps a position already on a pulse from being pushed to the next by rounding.
    p.next = t.at + std::ceil(since / p.length - 1e-9) * p.length;
    return p;
}

double ResumeCountdown::GoesOnAfter(double pulse, double untilNext) {
    untilNext = std::clamp(untilNext, 0.0, pulse);
    // Puts the song's next pulse exactly 3 or 4 pulses after the "3", so the count and the music
    // share one beat. With a pulse of 0.5, 0.1 left gives 1.4 and 0.3 left gives 1.7. The result
    // stays between 2.5 and 3.5 pulses, so the "1" shows for at least half a pulse.
    return untilNext > pulse * 0.5 ? 4 * pulse - untilNext : 3 * pulse - untilNext;
}

void ResumeCountdown::Resume() {
    // A second call during a count starts it over instead of running two side by side.
    Cancel();
    if (!countdownOn) {
        onResume.Invoke();
        return;
    }
    MyMusicController* m = music.get();
    const double at = m ? m->GetTime() : 0.0;
    const Pulse p = PulseAt(m ? engine::Audio::TempoMap(m->musicRef) : std::vector<engine::TempoPoint>{}, at);
    // The endless mode plays the song faster; its beat comes faster alike.
    const double speed = std::max(1.0f, GameVariables::songSpeed);
    const double pulse = p.length / speed;
    running_ = StartRoutine(Count(pulse, GoesOnAfter(pulse, (p.next - at) / speed)));
}

void ResumeCountdown::Cancel() {
    if (running_) StopRoutine(running_);
    running_ = {};
    if (engine::Text* t = countText.get()) t->gameObject().SetActive(false);
}

void ResumeCountdown::ShowCount(const char* text) {
    if (engine::Text* t = countText.get()) {
        t->text = text;
        t->gameObject().SetActive(true);
    }
}

engine::Routine ResumeCountdown::Count(double pulse, double goesOnAfter) {
    // Every moment is measured from the first count, so frame steps do not add up.
    const double t0 = engine::Time::realtimeSinceStartup;
    auto until = [t0](double after) {
        return engine::WaitUntil([t0, after] { return engine::Time::realtimeSinceStartup >= t0 + after - 1e-6; });
    };
    ShowCount("3");
    co_await until(pulse);
    ShowCount("2");
    co_await until(2 * pulse);
    ShowCount("1");
    co_await until(goesOnAfter);
    if (engine::Text* t = countText.get()) t->gameObject().SetActive(false);
    // Emptied before the hook fires, so a handler that calls Resume or Cancel does not stop the
    // routine it is being called from.
    running_ = {};
    onResume.Invoke();
}
