// The camera follow: the offset, the fixed z across a layer change, and the way back
// to the follow position after the "zoom" and "col" clips.
#include "PlayerFixture.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "game/player/CameraFollow1.h"

using namespace engine;

TEST_F(PlayerFixture, CameraFollowsXAndYWithItsOffsetAndNeverZ) {
    CameraFollow1* follow = nullptr;
    Start([&](Scene& s) {
        // With no speed of its own the ball stays at the x the test gives it, so the camera's x
        // can be compared exactly.
        AddBall(s, 1).horizontalSpeed = 0;
        follow = &s.CreateObject("Main Camera").AddComponent<CameraFollow1>();
        follow->player = &ball->gameObject();
        follow->offSet = {0, 3, -10};
    });
    Step();
    ball->transform().SetPosition({120, -6.15f, 2.5f});
    Step();
    Vec3 c = follow->transform().position();
    EXPECT_FLOAT_EQ(c.x, 120);
    EXPECT_FLOAT_EQ(c.y, -3.15f);
    // Adding the offset to the ball's z would give 2.5 - 10 = -7.5; -10 shows that the ball's z is
    // left out.
    EXPECT_FLOAT_EQ(c.z, -10);

    ball->touchLayerUp = true;  // the ball slides to z 0; the camera stays at z -10
    // Checked after each step, so a camera that drifted during the slide and came back would be
    // caught too.
    for (int i = 0; i < 20; ++i) {
        Step();
        EXPECT_FLOAT_EQ(follow->transform().position().z, -10);
    }
    EXPECT_FLOAT_EQ(BallPos().z, 0);
}

TEST_F(PlayerFixture, CameraClipsPlayOnTopAndReturnToTheFollowPosition) {
    CameraFollow1* follow = nullptr;
    Camera* cam = nullptr;
    Animator* anim = nullptr;
    Start([&](Scene& s) {
        AddBall(s, 2);
        Object& o = s.CreateObject("Main Camera");
        cam = &o.AddComponent<Camera>();
        anim = &o.AddComponent<Animator>();
        anim->AddClip("zoom", clips::CameraZoom());
        anim->AddClip("col", clips::CameraCol());
        follow = &o.AddComponent<CameraFollow1>();
        follow->player = &ball->gameObject();
    });
    Step();
    // Taken before a clip has played, as the value both clips must return to.
    const float fov = cam->fieldOfView;
    for (const char* trigger : {"zoom", "col"}) {
        anim->SetTrigger(trigger);
        Step(3);
        ASSERT_TRUE(anim->isPlaying()) << trigger;
        // The clip shows in the camera's view values while the transform keeps the follow
        // position, so comparing the two reveals its effect. A clip may change only the position
        // or only the field of view, hence the "or" below.
        Vec3 view = cam->ViewPosition(), follows = follow->transform().position();
        EXPECT_TRUE(view != follows || cam->ViewFieldOfView() != fov) << trigger << " changes the view";
        // The limit of 600 steps keeps a clip that does not end from hanging the test; the check
        // after the loop then fails instead.
        for (int i = 0; i < 600 && anim->isPlaying(); ++i) Step();
        Step();
        EXPECT_FALSE(anim->isPlaying()) << trigger;
        view = cam->ViewPosition();
        // Read again because the ball may have moved on while the clip played: the view must
        // return to the current follow position, not to where it was at the trigger.
        follows = follow->transform().position();
        EXPECT_NEAR(view.x, follows.x, 1e-4) << trigger;
        EXPECT_NEAR(view.y, follows.y, 1e-4) << trigger;
        EXPECT_NEAR(view.z, follows.z, 1e-4) << trigger;
        EXPECT_FLOAT_EQ(cam->ViewFieldOfView(), fov) << trigger;
    }
}
