/*
 * One endless routine moves the object out and back. StepTo places it along the eased path and
 * derives speed and direction from the distance to v1, the position of the step before.
 */
#include "game/effects/MoveHorizontaly.h"

#include "engine/core/Math.h"
#include "engine/core/Time.h"

void MoveHorizontaly::OnStart() {
    startPoint = transform().position();
    finalPoint = startPoint + engine::Vec3{distancia, 0, 0};
    v1 = startPoint;
    StartRoutine(Slide());
}

void MoveHorizontaly::StepTo(float p) {
    // The clamp keeps a curve that leaves the range 0 to 1 from carrying the object past its end
    // points.
    const engine::Vec3 next =
        engine::Vec3::Lerp(startPoint, finalPoint, engine::mathf::Clamp01(curvaMovimentacao.Evaluate(p)));
    transform().SetPosition(next);
    const float dt = engine::Time::deltaTime;
    speed = dt > 0 ? engine::Vec3::Distance(next, v1) / dt : 0;
    isGoingLeft = v1.x > next.x;
    v1 = next;
}

engine::Routine MoveHorizontaly::Slide() {
    for (;;) {
        float p = 0;
        while (p < 1) {
            StepTo(p);
            co_await engine::NextFrame{};
            p += engine::Time::deltaTime / tempoMovimentacao;
        }
        transform().SetPosition(finalPoint);
        p = 1;
        StepTo(p);  // the turn: one step at the far end
        for (;;) {
            p -= engine::Time::deltaTime / tempoMovimentacao;
            if (p <= 0) break;
            StepTo(p);
            co_await engine::NextFrame{};
        }
        transform().SetPosition(startPoint);
        // StepTo is not called for this move, so v1 is set by hand; otherwise the next lap's first
        // step would measure from the old position.
        v1 = startPoint;
        co_await engine::NextFrame{};
    }
}
