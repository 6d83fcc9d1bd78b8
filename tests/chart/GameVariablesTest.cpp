#include "game/values/GameVariables.h"

#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "game/core/GameController.h"

using D = GameController::GAME_DIFFICULT;

namespace {

struct SpeedGuard {
    float speed = GameVariables::songSpeed;
    D difficult = GameVariables::dIFFICULT;
    ~SpeedGuard() {
        GameVariables::songSpeed = speed;
        GameVariables::dIFFICULT = difficult;
    }
};

}  // namespace

TEST(GameVariables, LayerPositionsAndTheirInverse) {
    const std::pair<int, float> positions[] = {{0, 0.0f}, {1, 2.5f}, {2, 0.0f}, {3, -2.5f}, {4, 0.0f}, {-1, 0.0f}};
    for (auto [layer, z] : positions) EXPECT_EQ(GameVariables::GetLayerPos(layer), z) << layer;

    const std::pair<float, int> numbers[] = {{2.5f, 1}, {0.0f, 2}, {-0.0f, 2}, {-2.5f, 3}, {2.4999f, 0}, {1.0f, 0}};
    for (auto [z, layer] : numbers) EXPECT_EQ(GameVariables::GetLayerNumber(z), layer) << z;
}

TEST(GameVariables, DifficultyMultiplier) {
    SpeedGuard guard;
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}};
    for (auto [d, multiplier] : cases) {
        GameVariables::dIFFICULT = static_cast<D>(d);
        EXPECT_EQ(GameVariables::GetDificultMultiplier(), multiplier) << d;
    }
}

TEST(GameVariables, SpeedAuxOnTheEndlessSpeedsInSinglePrecision) {
    SpeedGuard guard;
    // songSpeed as the run start computes it: songRepeat / 10 + 1, in float.
    const float factors[] = {1.0f, 0.92f, 0.86f, 0.8f, 0.75f, 0.7f, 0.67f, 0.65f, 0.62f, 0.6f, 0.5f, 0.58f, 0.58f};
    for (int repeat = 0; repeat <= 12; ++repeat) {
        float songRepeat = static_cast<float>(repeat);
        GameVariables::songSpeed = songRepeat / 10.0f + 1.0f;
        EXPECT_EQ(GameVariables::GetSpeedAux(), factors[repeat]) << "repeat " << repeat;
    }
    for (float other : {1.05f, 2.1f, 0.0f, 1.1000001f}) {
        GameVariables::songSpeed = other;
        EXPECT_EQ(GameVariables::GetSpeedAux(), 0.58f) << other;
    }
}

TEST(GameVariables, StartValuesAndLaneMaterials) {
    EXPECT_FLOAT_EQ(GameVariables::tempoTutorial, 4.0f);
    EXPECT_FLOAT_EQ(GameVariables::playerY, -6.15f);
    EXPECT_FLOAT_EQ(GameVariables::timeBeforeStart, 1.0f);

    GameVariables vars;
    vars.leftLaneMat = std::make_shared<engine::Material>("left");
    vars.middleLaneMat = std::make_shared<engine::Material>("middle");
    vars.rightLaneMat = std::make_shared<engine::Material>("right");
    EXPECT_EQ(vars.GetMaterialNote(1), vars.leftLaneMat);
    EXPECT_EQ(vars.GetMaterialNote(2), vars.middleLaneMat);
    EXPECT_EQ(vars.GetMaterialNote(3), vars.rightLaneMat);
    for (int lane : {0, 4, -1}) EXPECT_EQ(vars.GetMaterialNote(lane), nullptr) << lane;
}
