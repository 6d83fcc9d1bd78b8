/*
 * Shifts the map along x by a calibration amount kept in the preferences, and shows that amount as
 * text beside a slider. The slider instance moves nothing itself: ApplyCorretion hands the amount
 * to `outro`, and the instance there sets its own x and stores the value. The new x is worked out
 * from the scene's x, which therefore has to be taken once, before the first shift.
 */
#include "game/player/MapCorrection.h"

#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "game/values/GameVariables.h"

void MapCorrection::OnCreate() {
    // The scene x is taken before any instance's first frame: the slider's first frame
    // hands its amount over at once, and whichever of the two starts first, the map must
    // already know where it stood.
    if (isTheSlider) return;
    mapInititalPos = transform().position().x;
    initialPosTaken_ = true;
}

bool MapCorrection::StoredAmount(float& out) const {
    if (!engine::Prefs::HasKey(kKey)) return false;
    const float v = engine::Prefs::GetFloat(kKey, NAN);
    // NaN is below no minimum and above no maximum, so the two range comparisons alone would let
    // it through.
    if (!std::isfinite(v) || v < minAmount || v > maxAmount) {
        engine::Log::Warning(std::string("setting \"") + kKey + "\" holds no shift inside " + FormatAmount(minAmount) +
                             " to " + FormatAmount(maxAmount) + "; ignoring it");
        return false;
    }
    out = v;
    return true;
}

void MapCorrection::OnStart() {
    float stored = 0;
    if (isTheSlider) {
        if (slider) {
            slider->SetMinValue(minAmount);
            slider->SetMaxValue(maxAmount);
            if (StoredAmount(stored)) slider->SetValue(stored);
        }
        // Runs with nothing stored too: the slider's own value then goes to the map and from there
        // into the preferences.
        UpdateText();
        return;
    }
    if (!initialPosTaken_) {
        mapInititalPos = transform().position().x;
        initialPosTaken_ = true;
    }
    if (StoredAmount(stored)) ApplyCorretion(stored);
}

std::string MapCorrection::FormatAmount(float amount) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(amount));
    std::string s = buf;
    // An amount such as -0.04 rounds to "-0.0"; the sign is dropped so that zero reads one way.
    if (s == "-0.0") s = "0.0";
    return GameVariables::WithDecimalSeparator(std::move(s));
}

void MapCorrection::RefreshText() {
    if (isTheSlider && slider && amountTxt) amountTxt->text = FormatAmount(slider->value());
}

void MapCorrection::UpdateText() {
    if (!isTheSlider || !slider) return;
    if (amountTxt) amountTxt->text = FormatAmount(slider->value());
    ApplyCorretion(slider->value());
}

void MapCorrection::ApplyCorretion(float amout) {
    if (isTheSlider) {
        engine::Log::Info("Aplicando no outro");
        if (outro) outro->ApplyCorretion(amout);
        return;
    }
    if (!initialPosTaken_) {
        mapInititalPos = transform().position().x;
        initialPosTaken_ = true;
    }
    engine::Vec3 p = transform().position();
    // Added to the scene's x and not to the current one, so calls do not pile up: from 2, amounts
    // of 1 and then 1.5 give 3 and then 3.5.
    transform().SetPosition({mapInititalPos + amout, p.y, p.z});
    engine::Prefs::SetFloat(kKey, amout);
}
