// game/player MapCorrection: the note-sync calibration. One instance sits on the
// settings slider "Slider notes sync" and shows its amount; the other on the map object
// "Map  Basics", which carries the spawner: it stands at its scene x plus the amount,
// so every note and spike is placed that far along, and it keeps the amount under
// "correctionX" so every scene start applies it again before the track is seen.
// Depends on engine/core (prefs, log), engine/ui (slider, text), GameVariables (language).
#pragma once
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

class MapCorrection : public engine::Component {
public:
    static constexpr const char* kKey = "correctionX";

    engine::Ref<MapCorrection> outro;     // slider instance: the map instance
    engine::Ref<engine::Text> amountTxt;  // slider instance: shows the amount
    engine::Ref<engine::Slider> slider;   // slider instance: the calibration slider
    bool isTheSlider = false;
    float mapInititalPos = 0;  // map instance: its x in the scene
    // The slider's range, world units along the track. A stored amount outside it is
    // a damaged setting, not a choice.
    float minAmount = -3, maxAmount = 3;

    void OnCreate() override;
    void OnStart() override;
    void UpdateText();
    // The amount's text again in the current language, nothing moved (a language switch).
    void RefreshText();
    void ApplyCorretion(float amout);

    // The stored amount when it is a number inside the range; a stored value that is
    // not is reported (naming the key) and counts as absent.
    bool StoredAmount(float& out) const;
    // One decimal, with the current language's separator ("0.5", "0,5").
    static std::string FormatAmount(float amount);

private:
    bool initialPosTaken_ = false;
};
