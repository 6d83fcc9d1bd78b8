// game/ui CanvasGroupLerp: fades a whole panel (its group opacity) in every time it is
// switched on, and out on request, optionally switching it off at the end. Both fades
// run on frame time, so a paused game holds them. Depends on engine/core and engine/ui
// (GroupOpacity).
//
// Scene data sets: `lerpTime`; the panel carries a GroupOpacity (one is added if it
// has none). Buttons and hooks call FadeOut or FadeOutAndDisable.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/GroupOpacity.h"

class CanvasGroupLerp : public engine::Component {
public:
    float lerpTime = 1;  // seconds of one fade; FadeOut(time, ...) replaces it for good

    // Sets lerpTime to `time`, then fades out; with `disable` the panel is switched off at the end.
    void FadeOut(float time, bool disable);
    void FadeOutAndDisable();

    void OnEnable() override;
    void OnStart() override;

    engine::GroupOpacity* group();

private:
    engine::Routine FadeIn();
    engine::Routine FadeOutRoutine(bool d);
    engine::Ref<engine::GroupOpacity> _canvas;
};
