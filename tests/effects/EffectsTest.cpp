// Object effects over scripted frames: growing in as the ball comes near, bobbing above
// a base line, sliding there and back, and blinking as the ball passes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/GraphicsTier.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/cosmetics/MaterialHelpers.h"
#include "game/effects/Effects.h"

using namespace engine;

namespace {

// Runs one effect at a time on a single object and checks its position, scale, colour or
// visibility after a counted number of frames. Load builds a fresh scene with a ball and the
// object, and the test's callback adds the effect; Step then advances the game in frames of kStep,
// and Frames turns seconds into a frame count. Tests move the ball by hand, so an effect that
// waits for it is set off at a known frame.
constexpr float kStep = 1.0f / 60;

class EffectsTest : public ::testing::Test {
protected:
    Object* ball = nullptr;
    Object* thing = nullptr;

    void TearDown() override { App::ResetForTests(); }

    // A scene with a ball at the origin and one object at `at` with a mesh renderer,
    // set up by `extra` before its first frame.
    void Load(const char* sceneName, Vec3 at, const std::function<void(Object&)>& extra) {
        // A test may call Load twice, and this drops the earlier scene, so pointers taken from it
        // must not be used afterwards; ball and thing are set anew by the factory.
        App::ResetForTests();
        Random::Seed(3);
        // `extra` is captured by reference, which works because the scene is built before Load
        // returns. Loading the same scene name again later would call a function that may be gone.
        SceneManager::Register(sceneName, [&, at](Scene& s) {
            ball = &s.CreateObject("Player");
            ball->tag = "Player";
            thing = &s.CreateObject("Thing");
            thing->transform().SetPosition(at);
            auto mat = std::make_shared<Material>("thing");
            mat->color({0.2f, 0.4f, 0.6f, 1});
            thing->AddComponent<MeshRenderer>(meshes::NoteCube(), mat);
            extra(*thing);
        });
        SceneManager::LoadScene(sceneName);
        SceneManager::ProcessEndOfFrame();
    }
    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) App::Frame(kStep);
    }
    // Adding 0.5 rounds to the nearest frame: 0.6 s is 36 frames, where plain truncation could
    // give 35 if the division came out just below.
    static int Frames(float seconds) { return static_cast<int>(seconds / kStep + 0.5f); }
};

TEST_F(EffectsTest, GrowUpWaitsFlatForTheBallThenGrowsFromItsBaseAndLeaves) {
    Load("grow", {10, 1, 0}, [](Object& o) {
        o.transform().SetLocalScale({1, 2, 1});
        o.AddComponent<GrowUp>();  // yInitSize 0, growTime 1, within 3 units
    });
    // obj turns false when the object is removed, which the raw pointer cannot show; thing and r
    // must not be used after that.
    Ref<Object> obj = thing;
    Step(30);
    auto* r = thing->GetComponent<MeshRenderer>();
    EXPECT_FALSE(r->enabled()) << "hidden until the ball is near";
    EXPECT_EQ(thing->transform().localScale().y, 0.0f);
    ball->transform().SetPosition({7.5f, 1, 0});  // 2.5 units away
    Step(7);                                      // the next 0.1 s check sees it
    EXPECT_TRUE(r->enabled());
    float lowest = 1e9f, highest = -1e9f;
    // Full height 2 puts the centre at y 2, and flat it lies at y 1. The loop lasts 62 frames and
    // growth began up to 7 frames earlier, so it ends well inside the three seconds before
    // removal.
    for (int i = 0; i < Frames(1.0f) + 2; ++i) {
        Step();
        const float h = thing->transform().localScale().y;
        // The base line stays at the scene's y: centre = base + half the height.
        EXPECT_NEAR(thing->transform().position().y, 1 + h * 0.5f, 1e-5);
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
    }
    EXPECT_NEAR(highest, 2.0f, 0.01f);
    EXPECT_TRUE(obj) << "still there right after growing";
    Step(Frames(3.0f) + 2);
    EXPECT_FALSE(obj) << "removed three seconds after growing";
}

TEST_F(EffectsTest, LevitateStaysWithinItsArchAndSavingModeWaitsOnAWeakDevice) {
    Load("bob", {0, 5, 0}, [](Object& o) {
        auto& l = o.AddComponent<Levitate>();
        l.opmize = false;
    });
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < Frames(8.0f); ++i) {
        Step();
        lo = std::min(lo, thing->transform().position().y);
        hi = std::max(hi, thing->transform().position().y);
    }
    EXPECT_GE(lo, 5.0f);
    EXPECT_LE(hi, 6.0f + 1e-5f);
    EXPECT_GT(hi, 5.9f) << "it does rise a whole Height";

    // Saving mode in the game scene on the lowest tier: nothing runs, the object stays
    // still and visible.
    Graphics::SetTier(GraphicsTier::Tier1);
    // The tier is set before Load, so this case relies on it outliving the reset there. That is
    // also why Tier2 is put back by hand at the end.
    Load("gameScene", {0, 5, 0}, [](Object& o) { o.AddComponent<Levitate>(); });
    Step(Frames(2.0f));
    EXPECT_EQ(thing->transform().position().y, 5.0f);
    EXPECT_TRUE(thing->GetComponent<MeshRenderer>()->enabled());
    Graphics::SetTier(GraphicsTier::Tier2);
}

TEST_F(EffectsTest, LevitateInSavingModeShowsFarObjectsOnlyAsTheBallApproaches) {
    Graphics::SetTier(GraphicsTier::Tier2);
    Load("gameScene", {300, 5, 0}, [this](Object& o) {
        o.AddComponent<BoxCollider>();
        // ball is already set here, because the factory creates it before it calls this function.
        o.AddComponent<Levitate>().player = ball;
    });
    Step(Frames(1.0f));
    EXPECT_FALSE(thing->GetComponent<MeshRenderer>()->enabled());
    EXPECT_FALSE(thing->GetComponent<BoxCollider>()->enabled());
    // The ball goes from 300 units away to about 90: 90 along x and 5 in height.
    ball->transform().SetPosition({210, 0, 0});  // within 100 units
    Step(Frames(0.6f));
    EXPECT_TRUE(thing->GetComponent<MeshRenderer>()->enabled());
    EXPECT_TRUE(thing->GetComponent<BoxCollider>()->enabled());
}

TEST_F(EffectsTest, MoveHorizontalyGoesThereAndBackWithASignedSpeed) {
    Load("slide", {1, 0, 0}, [](Object& o) {
        auto& m = o.AddComponent<MoveHorizontaly>();
        m.distancia = 4;
        m.tempoMovimentacao = 2;
    });
    auto* m = thing->GetComponent<MoveHorizontaly>();
    Step(Frames(1.0f));
    EXPECT_NEAR(thing->transform().position().x, 3, 0.1f);
    EXPECT_NEAR(m->GetSpeed(), 2, 0.05f);
    // Four units in 2 s is 2 units a second, so x runs 1, 3, 5, 3, 1, 3 at whole seconds. One
    // frame moves it about 0.033, so a tolerance of 0.05 forgives one frame of timing and 0.1
    // about three.
    Step(Frames(1.0f) + 1);
    EXPECT_NEAR(thing->transform().position().x, 5, 0.05f);
    Step(Frames(1.0f));
    EXPECT_NEAR(thing->transform().position().x, 3, 0.1f);
    EXPECT_NEAR(m->GetSpeed(), -2, 0.05f);
    Step(Frames(1.0f) + 2);
    EXPECT_NEAR(thing->transform().position().x, 1, 0.05f);
    Step(Frames(1.0f));
    EXPECT_NEAR(thing->transform().position().x, 3, 0.1f) << "and again";
}

TEST_F(EffectsTest, BlinkMaterialFlashesAsTheBallCrossesAndComesBackExactly) {
    Load("blink", {5, 0, 0}, [](Object& o) { o.AddComponent<BlinkMaterial>(); });
    auto* b = thing->GetComponent<BlinkMaterial>();
    auto* r = thing->GetComponent<MeshRenderer>();
    const Color start = r->material().color();
    Step(12);
    EXPECT_FALSE(b->isBlinking);
    ball->transform().SetPosition({4.95f, 0, 0});
    for (int i = 0; i < 7 && !b->isBlinking; ++i) Step();
    ASSERT_TRUE(b->isBlinking);
    float whitest = 0;
    int frames = 0;
    // The limit of 120 frames keeps a blink that never ends from hanging the test; the duration
    // check then fails at 2 s. A normal blink takes about 36 frames.
    while (b->isBlinking && frames < 120) {
        Step();
        ++frames;
        whitest = std::max(whitest, r->material().color().r);
    }
    EXPECT_NEAR(frames * kStep, 0.6f, 0.1f) << "0.25 s there, 0.1 s held, 0.25 s back";
    EXPECT_FLOAT_EQ(whitest, 1.0f);
    EXPECT_EQ(r->material().color().r, start.r);
    EXPECT_EQ(r->material().color().b, start.b);
    EXPECT_NE(r->sharedMaterial->color().r, 1.0f) << "the shared material never blinks";
}

TEST_F(EffectsTest, MaterialHelpers) {
    Load("helpers", {0, 0, 0}, [](Object& o) {
        o.AddComponent<SetNormalMap>();
        auto& trail = o.AddComponent<TrailRenderer>();
        auto& change = o.AddComponent<ChangeMaterial>();
        change.r = o.GetComponent<MeshRenderer>();
        // The trail's address is stored after another component was added, so components must stay
        // where they are in memory as an object gains more.
        change.trailRenderer = &trail;
    });
    Step();
    auto* r = thing->GetComponent<MeshRenderer>();
    EXPECT_TRUE(r->castShadows && r->receiveShadows);
    auto* change = thing->GetComponent<ChangeMaterial>();
    change->ChangeTrailColor({1, 0, 0, 0.5f});
    auto* trail = thing->GetComponent<TrailRenderer>();
    EXPECT_EQ(trail->startColor.a, 0.5f);
    EXPECT_EQ(trail->endColor.a, 0.5f);
    auto other = std::make_shared<Material>("other");
    change->ChangeMaterial_(other);
    EXPECT_EQ(r->sharedMaterial, other);
}

}  // namespace
