/*
 * Measures how far a player's taps fall from the beats of a click track and turns the median into
 * a slider value. StartTest clears the last test and plays the track; OnUpdate collects tap times
 * from the track's timeline until Finish stops it and judges them with Evaluate. The outcome waits
 * in `result` until UseResult moves the slider. StopTest ends a test without judging it.
 */
#include "game/player/TapCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/input/Input.h"
#include "game/values/GameVariables.h"

namespace {

const char* Tr(const char* english, const char* portuguese) { return GameVariables::InLanguage(english, portuguese); }

// A share of a sorted list, between its neighbouring entries.
double Quantile(const std::vector<double>& sorted, double q) {
    // The list must hold an entry, or size() - 1 wraps around. With four entries and q = 0.25,
    // `at` is 0.75: three quarters of the way from the first to the second.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(at));
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

std::string Ms(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.0f ms", ms);
    return buf;
}

}  // namespace

std::vector<double> TapCalibration::Beats() {
    std::vector<double> beats;
    for (int k = 0; k < kBeats; ++k) beats.push_back(kFirstBeatSeconds + kBeatSeconds * k);
    return beats;
}

TapCalibration::Result TapCalibration::Evaluate(const std::vector<double>& tapTimes, const std::vector<double>& beats) {
    Result r;
    if (beats.empty()) return r;
    std::vector<double> offsets;
    // The first taps are passed over by position, near a beat or not; with no more taps than that,
    // `used` stays 0.
    for (size_t i = kSkippedTaps; i < tapTimes.size(); ++i) {
        // Signed, so early taps come out negative: a tap at 1.75 s with beats at 1.2 and 1.8 gives
        // -0.05, or -50 ms.
        double nearest = 1e9;
        for (double b : beats)
            if (std::fabs(tapTimes[i] - b) < std::fabs(nearest)) nearest = tapTimes[i] - b;
        const double ms = nearest * 1000.0;
        if (std::fabs(ms) <= kFarMs) offsets.push_back(ms);
    }
    r.used = static_cast<int>(offsets.size());
    if (offsets.empty()) return r;
    std::sort(offsets.begin(), offsets.end());
    r.offsetMs = Quantile(offsets, 0.5);
    // Offsets of -10, 0, 10, 20 and 30 have quartiles 0 and 20, so the spread is 10 around a
    // median of 10.
    r.spreadMs = (Quantile(offsets, 0.75) - Quantile(offsets, 0.25)) / 2;
    return r;
}

void TapCalibration::StartTest() {
    StopTest();
    taps.clear();
    result = {};
    if (useButton) useButton->interactable = false;
    if (statusText) statusText->text = Tr("Tap on every beat", "Toque em cada batida");
    track_ = engine::Audio::CreateInstance(clickTrack);
    track_.Start();
    running_ = true;
    if (pulse) pulseBase_ = pulse->transform().localScale().x;
}

void TapCalibration::StopTest() {
    // StartTest, Finish and OnDisable all come through here, so there may be no track to stop.
    if (track_.IsValid()) {
        track_.Stop(engine::StopMode::Immediate);
        track_.Release();
    }
    track_ = {};
    running_ = false;
}

double TapCalibration::TrackTime() const {
    int ms = 0;
    track_.GetTimelinePosition(&ms);
    return ms / 1000.0;
}

bool TapCalibration::TappedThisFrame() const {
    using engine::Input;
    if (Input::anyKeyDown()) return true;
    for (int b = 0; b < static_cast<int>(engine::MouseButton::Count); ++b)
        if (Input::GetMouseButtonDown(static_cast<engine::MouseButton>(b))) return true;
    for (int b = 0; b < static_cast<int>(engine::GamepadButton::Count); ++b)
        if (Input::GetGamepadButtonDown(static_cast<engine::GamepadButton>(b))) return true;
    for (int i = 0; i < Input::touchCount(); ++i)
        if (Input::GetTouch(i).phase == engine::TouchPhase::Began) return true;
    return false;
}

void TapCalibration::OnUpdate() {
    if (!running_) return;
    const double t = TrackTime();
    // One tap a frame at most, however many keys and fingers went down in it.
    if (TappedThisFrame()) taps.push_back(t);
    if (pulse) {
        // Since the last beat: a pop to 1.35 times its size that settles in a fifth of a second.
        const double since = t - kFirstBeatSeconds;
        const double phase = since < 0 ? 1 : std::fmod(since, kBeatSeconds);
        // Falls from 1 on the beat to 0 after 0.2 s. Halfway, at 0.1 s, it is 0.5: the scale is
        // 1.175 times the base and the alpha 0.725.
        const float k = since < 0 || t > kFirstBeatSeconds + kBeatSeconds * kBeats
                            ? 0.0f
                            : static_cast<float>(std::max(0.0, 1.0 - phase / 0.2));
        const float s = pulseBase_ * (1 + 0.35f * k);
        pulse->transform().SetLocalScale({s, s, 1});
        pulse->color.a = 0.45f + 0.55f * k;
    }
    // Half a beat after the last one, the test is over.
    if (t >= kFirstBeatSeconds + kBeatSeconds * (kBeats - 0.5)) Finish();
}

void TapCalibration::Finish() {
    // Leaves `taps` as they are, so they can still be judged on the next line.
    StopTest();
    result = Evaluate(taps, Beats());
    if (statusText) {
        if (result.ok()) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s %s (± %.0f ms, %d %s)", Tr("Your offset:", "Seu atraso:"),
                          Ms(result.offsetMs).c_str(), result.spreadMs, result.used, Tr("taps", "toques"));
            statusText->text = buf;
        } else {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s (%d/%d)",
                          Tr("Too few taps on the beat; nothing changed. Try again",
                             "Poucos toques na batida; nada mudou. Tente de novo"),
                          result.used, kMinTaps);
            statusText->text = buf;
        }
    }
    if (useButton) useButton->interactable = result.ok();
}

void TapCalibration::UseResult() {
    if (!result.ok() || !syncSlider) return;
    // An offset of +40 ms at a runSpeed of 15 gives 0.6 units. The 150 ms limit on counted taps
    // keeps the shift within 2.25 either way at that speed.
    syncSlider->SetValue(ShiftFor(result.offsetMs));
}
