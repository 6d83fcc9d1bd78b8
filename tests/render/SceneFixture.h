// A fresh active scene per test, stepped with a fixed frame time.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Core.h"
#include "engine/input/Input.h"

// SetUp and TearDown can run again within a test to get another fresh scene, as WindowTest does
// for each ball layer.
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::App::ResetForTests();
        engine::Input::Install();
        engine::Input::SetScreenSize(1280, 720);
        engine::SceneManager::Register("render test", [](engine::Scene&) {});
        engine::SceneManager::LoadScene("render test");
        // Completes the load now, because scene() dereferences the active scene and tests add
        // objects before their first Step.
        engine::SceneManager::ProcessEndOfFrame();
    }
    void TearDown() override { engine::App::ResetForTests(); }

    engine::Scene& scene() { return *engine::SceneManager::ActiveScene(); }
    static void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i) engine::App::Frame(dt);
    }
};
