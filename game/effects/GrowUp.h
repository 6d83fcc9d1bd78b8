// game/effects GrowUp: the object waits hidden and flat until the ball is within
// `minPlayerDistance`, then grows upward from its base line over `growTime` along a
// smootherstep, and is removed `time` seconds after it has grown.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"

namespace engine {
class MeshRenderer;
}

class GrowUp : public engine::Component {
public:
    engine::Ref<engine::Object> player;  // the ball; looked up by its "Player" tag when not wired
    float yInitSize = 0;                 // y scale before growing
    float growTime = 1;                  // seconds
    float minPlayerDistance = 3;         // world units; growth begins within it
    static inline float time = 3;        // seconds from the end of growth to removal
    static inline engine::Resettable timeReset{time};

    float _FinalSize = 0;                // the y scale the object has in the scene
    float _InitYPos = 0;                 // the y the object grows up from
    static constexpr float wait = 0.1f;  // seconds between approach checks

    void OnStart() override;

private:
    engine::Routine ApproachWatch();
    engine::Routine Grow();
    engine::MeshRenderer* shape_ = nullptr;
};
