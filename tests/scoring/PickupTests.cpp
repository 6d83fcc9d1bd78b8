// Bonus pickups: a catch counts as a caught note, a pass costs the streak once, the
// last of a series zooms the camera, and the placement correction.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "game/chart/SongInfo.h"
#include "game/core/GameController.h"
#include "game/scoring/PointsController.h"
#include "game/scoring/PointsObject.h"
#include "game/values/GameVariables.h"

using namespace engine;

namespace {

// Runs bonus pickups through a real scene, frame by frame. Start builds the scene and AddPickup
// fills it, then Step advances it while listeners on the pickup and the controller count catches
// and lost streaks. Statics are reset on both sides of each test, because values such as the
// chosen song and the synchronisation offset live outside the scene and would carry over.
class PickupTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        ResetStatics();
        Prefs::OpenInMemory();
    }
    void TearDown() override {
        App::ResetForTests();
        ResetStatics();
    }

    // The returned reference belongs to the scene and dies with the pickup, so a test that waits
    // for removal holds a Ref to the object instead. The particle template names its root "burst"
    // so that Scene::Find can locate the spawned copy.
    PointsObject& AddPickup(Scene& s, const char* name, Vec3 at, bool last = false) {
        Object& o = s.CreateObject(name);
        o.transform().SetPosition(at);
        o.AddComponent<BoxCollider>().isTrigger = true;
        auto& p = o.AddComponent<PointsObject>();
        p.isTheLastOne = last;
        p.colisionParticles = Template{"burst", [](Object& root) { root.name = "burst"; }};
        p.OnCollision.AddListener([this] { ++caught; });
        return p;
    }

    // The run controller with a 100-note song, scoring and a camera; the ball runs at 6.
    void Start(float correction, std::function<void(Scene&)> pickups) {
        // The song must be in place before LoadScene, and it is cleared once the scene has been
        // built. gc, camAnim and ball are null until that build has run.
        auto song = std::make_shared<SongInfo>();
        song->songName = "pickups";
        song->totalNotesEasy = 100;
        GameVariables::songToLoad = song;
        // Captured by value, so the registered builder keeps its own copy of the correction and
        // the pickup callback.
        SceneManager::Register("pickups", [=, this](Scene& s) {
            Object& gcObj = s.CreateObject("Game Controller");
            gc = &gcObj.AddComponent<GameController>();
            gc->correction = correction;
            gc->pointsController = &s.CreateObject("Points").AddComponent<PointsController>();
            Object& camObj = s.CreateObject("Main Camera");
            gc->mainCam = &camObj.AddComponent<Camera>();
            camAnim = &camObj.AddComponent<Animator>();
            camAnim->AddClip("zoom", clips::CameraZoom());
            gc->onLostStreak.AddListener([this] { ++lostStreaks; });

            Object& b = s.CreateObject("Player");
            b.tag = "Player";
            b.transform().SetPosition({0, GameVariables::playerY, 0});
            // At 6 units a second and 60 frames a second the ball moves 0.1 per frame.
            b.AddComponent<RigidBody>().velocity = {6, 0, 0};
            b.AddComponent<SphereCollider>().radius = 0.5f;
            ball = &b;
            pickups(s);
        });
        SceneManager::LoadScene("pickups");
        SceneManager::ProcessEndOfFrame();
        GameVariables::songToLoad = nullptr;
    }
    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) App::Frame(1.0f / 60);
    }

    GameController* gc = nullptr;
    Animator* camAnim = nullptr;
    Object* ball = nullptr;
    int caught = 0;
    int lostStreaks = 0;
};

}  // namespace

TEST_F(PickupTest, CaughtPickupScoresLikeANoteAndTheLastOneZooms) {
    Ref<Object> pickup;
    // The Ref turns false when the object is destroyed, which ends the loop below. Sixty frames
    // cover 6 units, well past the pickup at x 3, so a missed catch fails the assertion and does
    // not hang.
    Start(1, [&](Scene& s) { pickup = &AddPickup(s, "pickup", {3, GameVariables::playerY, 0}, true).gameObject(); });
    for (int i = 0; i < 60 && pickup; ++i) Step();
    ASSERT_FALSE(pickup) << "caught and removed at once";
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(gc->notesCatch, 1);
    EXPECT_EQ(gc->streak, 1);
    EXPECT_EQ(gc->musicPoints, GameController::MusicPointsStep(100));
    EXPECT_EQ(gc->pointsController->points, 10);  // EASY, streak 1: x1
    EXPECT_EQ(camAnim->currentClip(), "zoom");

    Object* burst = SceneManager::ActiveScene()->Find("burst");
    ASSERT_NE(burst, nullptr);
    EXPECT_FLOAT_EQ(burst->transform().position().x, 3);  // where the pickup was
    EXPECT_EQ(lostStreaks, 0);
}

TEST_F(PickupTest, PassedPickupCostsTheStreakOnceAndGoesTwoSecondsLater) {
    Ref<Object> first, missed;
    Start(1, [&](Scene& s) {
        first = &AddPickup(s, "on the ball's layer", {2, GameVariables::playerY, 0}).gameObject();
        missed = &AddPickup(s, "in another layer", {5, GameVariables::playerY, GameVariables::firstLayer}).gameObject();
    });
    // Run until the ball's back edge (x - 0.5) is about to pass x 5.
    for (int i = 0; i < 200 && ball->transform().position().x + 0.1f - 0.5f <= 5.0f; ++i) Step();
    EXPECT_EQ(gc->streak, 1) << "the first pickup was caught";
    EXPECT_EQ(lostStreaks, 0);
    // Overwrites whatever the first catch added, so the result is known: 90 - 15 = 75, while a
    // second loss would leave 60.
    gc->musicPoints = 90;  // every LostStreak takes 15 of it, so a repeat would show
    // The first frame takes the back edge over x 5. The second gives a wrongly repeated miss the
    // chance to show.
    Step(2);
    EXPECT_EQ(lostStreaks, 1);
    EXPECT_EQ(gc->musicPoints, 75);
    EXPECT_EQ(gc->streak, 0);
    EXPECT_TRUE(missed) << "a missed pickup stays a while";
    // The pickup is marked as spent while its object still exists, which is what keeps the miss
    // from being counted again.
    EXPECT_TRUE(missed->GetComponent<PointsObject>()->_destroyed);
    // With the two frames above this makes at most 112 frames, about 1.87 s. The 15 that follow
    // bring it to about 2.1 s, so removal has to fall in between.
    Step(110);  // under 2 s after the miss
    EXPECT_TRUE(missed);
    Step(15);
    EXPECT_FALSE(missed);
    EXPECT_EQ(lostStreaks, 1) << "the miss counts once";
    EXPECT_EQ(gc->musicPoints, 75);
    EXPECT_EQ(caught, 1);
}

TEST_F(PickupTest, PlacementAppliesTheControllerCorrectionAndTheOffsets) {
    // Has to be set before the scene runs, since the offset is applied when the pickup is placed.
    GameVariables::sincronization = 0.5f;
    PointsObject* p = nullptr;
    Start(2, [&](Scene& s) { p = &AddPickup(s, "pickup", {30, GameVariables::playerY, 0}); });
    Step();
    EXPECT_FLOAT_EQ(p->initPos, 30);
    // 30 * 2 + 0.5 = 60.5, while initPos keeps the x the pickup was created with.
    EXPECT_FLOAT_EQ(p->transform().position().x, 30 * 2 + 0.5f);
    EXPECT_EQ(p->controller.get(), gc) << "found in the scene when not wired";
}
