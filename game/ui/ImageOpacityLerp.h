// game/ui ImageOpacityLerp: fades one image in or out once, on its first frame, keeping
// its colour and changing only its opacity. Depends on engine/core and engine/ui (Image).
//
// Scene data sets: `fadeMode`, `animationTime`, `runOnStart`; the element carries the
// Image that is faded.
#pragma once
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"

class ImageOpacityLerp : public engine::Component {
public:
    enum class FADE_OPTIONS : int32_t { FADE_IN = 0, FADE_OUT = 1 };

    FADE_OPTIONS fadeMode = FADE_OPTIONS::FADE_IN;
    float animationTime = 0.7f;  // seconds
    bool runOnStart = true;      // clear: the image is left as it is
    bool finishedAnimation = false;

    void OnStart() override;

private:
    engine::Routine Fade();
    // The opacity at progress p: p fading in, 1 - p fading out.
    float At(float p) const { return fadeMode == FADE_OPTIONS::FADE_IN ? p : 1 - p; }
    void SetOpacity(float a);
    engine::Ref<engine::Image> _img;
};
