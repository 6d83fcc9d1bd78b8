// game/effects: small components that give track and menu objects life. Each drives
// only its own object's transform, renderer, collider or material through timed
// routines on frame time, so a paused game freezes them.
//   GrowUp          hidden and flat until the ball comes near, then grows out of the
//                   ground and is removed a few seconds later
//   Levitate        bobs above its base line; far objects can stay hidden until the
//                   ball approaches
//   MoveHorizontaly slides back and forth along x on an eased path
//   BlinkMaterial   flashes its colour to a blink colour and back as the ball passes
// Depends on engine/core, engine/physics (colliders), engine/render (renderers),
// engine/ui (animation curves).
#pragma once
#include "game/effects/BlinkMaterial.h"
#include "game/effects/GrowUp.h"
#include "game/effects/Levitate.h"
#include "game/effects/MoveHorizontaly.h"
