/*
 * Puts the camera at the ball's x and y plus the offset, or leaves it alone when no ball is set.
 */
#include "game/player/CameraFollow1.h"

void CameraFollow1::OnLateUpdate() {
    engine::Object* ball = player.get();
    if (!ball) return;
    engine::Vec3 p = ball->transform().position();
    transform().SetPosition(engine::Vec3{p.x, p.y, 0} + offSet);
}
