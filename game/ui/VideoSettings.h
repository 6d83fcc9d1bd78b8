// game/ui VideoSettings: the post-processing switch. Keeps the player's choice in the
// preference store ("postProcessing": 1 on, anything else off). With no choice stored,
// a device of the lowest graphics tier (a software renderer) starts with the effects
// off, and stores that; any other device keeps the volume as the scene authored it
// and stores nothing.
// Depends on engine/core (Prefs), engine/render (PostProcessVolume, GraphicsTier) and
// engine/ui (Toggle).
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class PostProcessVolume;
class Toggle;
}  // namespace engine

class VideoSettings : public engine::Component {
public:
    engine::Ref<engine::PostProcessVolume> postProcessingGO;
    engine::Ref<engine::Toggle> postProcessingToggle;

    // Applies the stored choice; the scene data calls it when a run starts.
    void CheckVideoEffects();
    // Bound to the toggle's change.
    void OnChangeToogle();

    static constexpr const char* kKey = "postProcessing";

private:
    void ActivateVideoEffects();
    void DesactivateVideoEffects();
};
