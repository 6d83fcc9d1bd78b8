/*
 * Brings the post-processing volume, the stored preference and the on-screen switch into one
 * state. Both the check at the start of a run and the player's toggle end in the same pair of
 * methods, which write all three.
 */
#include "game/ui/VideoSettings.h"

#include "engine/core/Prefs.h"
#include "engine/render/GraphicsTier.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Toggle.h"

void VideoSettings::CheckVideoEffects() {
    if (engine::Prefs::HasKey(kKey)) {
        if (engine::Prefs::GetInt(kKey) == 1)
            ActivateVideoEffects();
        else
            DesactivateVideoEffects();
    } else if (engine::Graphics::IsLowestTier()) {
        // This stores 0, so the next check finds the key and no longer asks for the graphics tier.
        DesactivateVideoEffects();
    } else if (engine::Toggle* toggle = postProcessingToggle.get()) {
        // Nothing stored: the volume stays as authored and the switch shows it.
        const engine::PostProcessVolume* volume = postProcessingGO.get();
        // With no volume bound the switch shows off.
        toggle->SetIsOnWithoutNotify(volume && volume->isActiveAndEnabled());
    }
}

void VideoSettings::OnChangeToogle() {
    engine::Toggle* toggle = postProcessingToggle.get();
    if (!toggle) return;
    if (toggle->isOn())
        ActivateVideoEffects();
    else
        DesactivateVideoEffects();
}

// The toggle is set without its change event, which would only store the same state again.
void VideoSettings::ActivateVideoEffects() {
    // A missing volume or toggle is skipped, but the choice is still stored for later runs.
    if (engine::PostProcessVolume* volume = postProcessingGO.get()) volume->SetEnabled(true);
    engine::Prefs::SetInt(kKey, 1);
    if (engine::Toggle* toggle = postProcessingToggle.get()) toggle->SetIsOnWithoutNotify(true);
}

void VideoSettings::DesactivateVideoEffects() {
    if (engine::PostProcessVolume* volume = postProcessingGO.get()) volume->SetEnabled(false);
    engine::Prefs::SetInt(kKey, 0);
    if (engine::Toggle* toggle = postProcessingToggle.get()) toggle->SetIsOnWithoutNotify(false);
}
