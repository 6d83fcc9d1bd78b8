// game/effects BlinkMaterial: the object's own material colour fades to `BlinkColor`
// in half of `blinkTime`, holds `blinkTimeStop`, and fades back to where it was; it
// blinks by itself as the ball crosses its x, or when asked (Blink).
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class MeshRenderer;
}

class BlinkMaterial : public engine::Component {
public:
    float blinkTime = 0.5f;      // seconds, there and back
    float blinkTimeStop = 0.1f;  // seconds held at the blink colour
    engine::Color BlinkColor = engine::Color::White();
    bool isBlinking = false;
    bool blinkWhenPlayerIsNear = true;
    engine::Ref<engine::Object> player;   // looked up by the "Player" tag when needed
    float playerMinDistance = 0.1f;       // x distance that sets off the blink
    engine::Ref<engine::MeshRenderer> r;  // this object's renderer when not wired
    engine::Color initColor;
    static constexpr float wait = 0.1f;  // seconds between pass checks

    void OnStart() override;
    // Starts one blink whatever the distance (bound in the scene data).
    void Blink();

private:
    engine::Routine PassWatch();
    engine::Routine BlinkRoutine();
};
