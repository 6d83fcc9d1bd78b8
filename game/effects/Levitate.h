// game/effects Levitate: the object bobs above its base line in arches of period pi
// seconds, each object at its own phase. In saving mode (`opmize`) it runs only in the
// game scene on a capable device and stays hidden, without collision, until the ball
// is within `playerMinDistance` of it.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"

class Levitate : public engine::Component {
public:
    engine::Ref<engine::Object> player;  // the ball; not wired: the object bobs at once
    float Height = 1;                    // amplitude, world units
    float _startY = 0;
    float _startDelay = 0;  // seconds; also the phase of the bobbing
    bool _canLevitate = true;
    bool opmize = true;
    static inline float playerMinDistance = 100;  // world units ahead of the ball
    static inline engine::Resettable playerMinDistanceReset{playerMinDistance};
    static constexpr float waitTime = 0.5f;  // seconds between approach checks

    void OnStart() override;
    // Starts the effect; the main menu calls it for every Levitate of its scene.
    void StartLevitate();

private:
    engine::Routine ApproachCheck();
    engine::Routine Bobbing();
    void Show(bool visible);
};
