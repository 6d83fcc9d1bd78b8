// The chosen skin across scenes: picked on the skin screen, worn by the ball and its
// trail in the run, and the mirrored look kept through every scene that restores it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RunTestKit.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "game/cosmetics/CostumizeController.h"
#include "game/scenes/SkinScene.h"

using namespace runtest;

namespace {

class SkinScenesTest : public ::testing::Test {
protected:
    RunRig rig{"skins"};
    std::shared_ptr<SongInfo> song;

    void SetUp() override {
        ASSERT_NE(std::getenv("VELMORA_ASSETS"), nullptr);
        song = rig.AddSong("skins", MakeChart(20));
        std::filesystem::copy(std::filesystem::path(std::getenv("VELMORA_ASSETS")) / "skins", rig.root / "skins");
        rig.Start();
        engine::Assets::Clear();
    }

    static CostumizeController& Controller() { return *CostumizeController::instance.get(); }
};

TEST_F(SkinScenesTest, APickedAndMirroredSkinIsWornInTheRunAndKeptOnTheWayBack) {
    engine::SceneManager::LoadScene(kSkinSceneName);
    engine::SceneManager::ProcessEndOfFrame();
    RunRig::Step(3);
    auto buttons = engine::SceneManager::ActiveScene()->FindObjectsOfType<CosmeticButton>();
    ASSERT_GE(buttons.size(), 12u);
    // A colour strip that can be mirrored, picked with its button, then mirrored.
    CosmeticButton* strip = nullptr;
    for (CosmeticButton* b : buttons)
        if (b->sphere->trailTexture && b->sphere->canInvert) strip = b;
    ASSERT_NE(strip, nullptr);
    strip->GetComponent<engine::Button>()->Invoke();
    engine::Button& mirror =
        *engine::SceneManager::ActiveScene()->Find("Mirror button")->GetComponent<engine::Button>();
    ASSERT_TRUE(mirror.IsInteractable());
    mirror.Invoke();
    const std::shared_ptr<CostumizableSphere> skin = strip->sphere;  // the button goes with its scene
    const std::string chosen = skin->nameSphere;
    const engine::Color mirroredBall = skin->GetFirstColorOfSprite();
    EXPECT_EQ(engine::Prefs::GetString("sphereStyle"), chosen);
    EXPECT_EQ(engine::Prefs::GetInt("colorInverted"), 1);

    for (const char* scene : {"gameScene", kSkinSceneName, "gameScene"}) {
        if (std::string(scene) == "gameScene") {
            rig.Load(song);
        } else {
            engine::SceneManager::LoadScene(scene);
            engine::SceneManager::ProcessEndOfFrame();
        }
        RunRig::Step(2);
        ASSERT_EQ(Controller().selectedSphere->nameSphere, chosen) << scene;
        EXPECT_TRUE(Controller().selectedSphere->inverted) << scene;
        EXPECT_EQ(Controller().playerMat->color(), mirroredBall) << scene;
        EXPECT_EQ(Controller().trailMat->mainTexture(), skin->trailTextureFlipped) << scene;
        EXPECT_EQ(engine::Prefs::GetInt("colorInverted"), 1) << scene;
    }
    // In the run, the ball and its trail draw with the skin's materials.
    engine::Object* ball = engine::SceneManager::ActiveScene()->Find("Player");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetComponentInChildren<engine::MeshRenderer>()->sharedMaterial, Controller().playerMat);
    EXPECT_EQ(ball->GetComponent<engine::TrailRenderer>()->sharedMaterial, Controller().trailMat);
}

}  // namespace
