// engine/render Light and RenderSettings: the one directional light of a scene and
// its ambient light and distance fog. Without them a scene gets a soft default light
// from above and no fog.
#pragma once
#include "engine/core/Object.h"

namespace engine {

// Shines along its object's +z.
class Light : public Component {
public:
    Color color = Color::White();
    float intensity = 1;

    void OnEnable() override;
    void OnDisable() override;
};

class RenderSettings : public Component {
public:
    Color ambientLight{0.45f, 0.45f, 0.5f, 1};
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.6f, 1};
    float fogStartDistance = 20;
    float fogEndDistance = 80;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
