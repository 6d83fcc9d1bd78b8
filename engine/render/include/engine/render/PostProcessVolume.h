// engine/render PostProcessVolume: the full-screen effects, a glow around bright
// parts of the picture and a darkened border (vignette). Enabling or disabling the
// component (or its object) switches them on or off; that is the video setting's switch.
#pragma once
#include "engine/core/Object.h"

namespace engine {

class PostProcessVolume : public Component {
public:
    float bloomIntensity = 0.8f;
    float bloomThreshold = 0.7f;  // brightness (0..1) where the glow starts
    float vignetteIntensity = 0.35f;
    Color vignetteColor = Color::Black();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
