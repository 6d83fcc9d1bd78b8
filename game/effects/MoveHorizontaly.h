// game/effects MoveHorizontaly: slides the object `distancia` along +x and back, each
// leg taking `tempoMovimentacao` seconds and eased by `curvaMovimentacao`, for ever.
// A moving platform (Plataform) carries the ball along with it.
#pragma once
#include "engine/core/Object.h"
#include "engine/ui/AnimationCurve.h"

class MoveHorizontaly : public engine::Component {
public:
    engine::AnimationCurve curvaMovimentacao = engine::AnimationCurve::Linear(0, 0, 1, 1);  // progress -> factor
    float distancia = 0;                                                                    // world units along +x
    float tempoMovimentacao = 1;                                                            // seconds per leg
    bool isGoingLeft = false;
    float speed = 0;  // world units a second of the last step
    engine::Vec3 startPoint, finalPoint;
    engine::Vec3 v1;  // position before the last step

    void OnStart() override;
    // Signed speed: negative while the object moves toward -x.
    float GetSpeed() const { return isGoingLeft ? -speed : speed; }

private:
    engine::Routine Slide();
    void StepTo(float p);
};
