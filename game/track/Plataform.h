// game/track Plataform and PlataformCollider: a platform that may move, and the part of
// it the ball stands on. While the ball touches the standing part it rides as a child
// of the platform, so a moving platform carries it; when the touch ends it is let go.
// Depends on engine/core, engine/physics (contacts) and the sideways motion effect.
//
// Scene data: a platform object carries Plataform (and the sideways motion of the
// approach effects, when it moves); the standing surface, on it or on a child,
// carries PlataformCollider and a solid collider.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/effects/MoveHorizontaly.h"

class Plataform : public engine::Component {
public:
    // The sideways motion on the same object, taken from it on the first frame.
    engine::Ref<MoveHorizontaly> hm;

    void OnStart() override;
};

class PlataformCollider : public engine::Component {
public:
    engine::Ref<Plataform> plataformaPai;

    void OnStart() override;
    void OnContactBegin(const engine::Contact& contact) override;
    void OnContactEnd(const engine::Contact& contact) override;
};
