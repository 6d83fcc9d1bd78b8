// A game-scene slice for the ball's tests: a fixed frame step, scripted input and an
// in-memory preference store.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/core/GameController.h"
#include "game/player/CharacetMoviment.h"
#include "game/values/GameVariables.h"

// Tests drive the ball by hand: Start builds the scene, then Step runs frames.
class PlayerFixture : public ::testing::Test {
protected:
    static constexpr int kScreenW = 1000;
    static constexpr int kScreenH = 500;

    void SetUp() override { Reset(); }
    void TearDown() override {
        engine::App::ResetForTests();
        engine::Time::timeScale = 1;
    }
    // Also called inside tests, between the cases of a loop, so it must undo whatever a case
    // changed, such as a stopped time scale. ball is cleared because its scene is gone.
    void Reset() {
        engine::App::ResetForTests();
        engine::Time::timeScale = 1;
        engine::Input::Install();
        engine::Input::SetScreenSize(kScreenW, kScreenH);
        engine::Prefs::OpenInMemory();
        engine::Random::Seed(3);
        ball = nullptr;
    }

    // The ball as the game scene has it: tagged "Player", a dynamic body and a sphere.
    CharacetMoviment& AddBall(engine::Scene& s, int layer = 1) {
        engine::Object& o = s.CreateObject("Player");
        o.tag = "Player";
        auto& body = o.AddComponent<engine::RigidBody>();
        o.AddComponent<engine::SphereCollider>().radius = 0.5f;
        auto& cm = o.AddComponent<CharacetMoviment>();
        cm.corpo = body;
        cm.layer = layer;
        // Remembers the ball added last; the scene owns it.
        ball = &cm;
        return cm;
    }

    // The builder stays registered, so loading "player-test" again reruns it, and whatever it
    // captured by reference must still be alive then.
    engine::Scene& Start(std::function<void(engine::Scene&)> build) {
        engine::SceneManager::Register("player-test", std::move(build));
        engine::SceneManager::LoadScene("player-test");
        // Completes the load without running a frame, so callers step once before they check
        // movement.
        engine::SceneManager::ProcessEndOfFrame();
        return *engine::SceneManager::ActiveScene();
    }
    static void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i) engine::App::Frame(dt);
    }
    // Scripted input is keyed by frame number; this is the frame that the next Step runs first.
    static int64_t NextFrame() { return engine::Time::frameCount + 1; }
    engine::Vec3 BallPos() const { return ball->transform().position(); }

    CharacetMoviment* ball = nullptr;
};
