// game/player CameraFollow1: the game camera follows the ball along the track with a
// fixed offset. It copies the ball's x and y but never its z, so the camera does not
// slide sideways with a layer change and the ball is seen moving between lanes.
// The "zoom" and "col" clips of the camera's Animator play on top of this position
// when drawn and leave the transform alone, so the camera is back at the follow
// position as soon as a clip ends.
// Depends on engine/core.
//
// Scene data sets: `player` (the object tagged "Player") and `offSet`.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

class CameraFollow1 : public engine::Component {
public:
    engine::Ref<engine::Object> player;
    // Behind and above the ball: the camera looks down the track along +x.
    engine::Vec3 offSet{-8, 3.5f, 0};

    // Runs in the late phase of the frame, after the ball has moved this frame.
    void OnLateUpdate() override;
};
