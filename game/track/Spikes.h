// game/track Spikes: the obstacle marker on the obstacle template. It only carries a
// hook for bindings in the template data; the ball itself reacts to obstacles.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Object.h"

class Spikes : public engine::Component {
public:
    engine::Event<> onPlayerCollision;
};
