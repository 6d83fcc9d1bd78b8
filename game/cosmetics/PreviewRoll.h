// game/cosmetics PreviewRoll: rolls the skin screen's preview ball along +x at a steady
// speed, turning it as a ball rolls, so its trail streams out behind it. The skin
// controller brings it back to x 0 past x 5000.
// Depends on engine/core.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Time.h"

class PreviewRoll : public engine::Component {
public:
    float speed = 9;      // world units a second
    float radius = 0.5f;  // of the ball, for the turn

    void OnUpdate() override {
        const float step = speed * engine::Time::deltaTime;
        transform().Translate({step, 0, 0});
        // Rolling along +x turns the ball about -z by step / radius radians.
        transform().Rotate({0, 0, -step / radius * 57.2957795f});
    }
};
