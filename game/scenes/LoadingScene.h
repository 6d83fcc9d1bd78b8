// Scene data of "LoadingScene": the loading screen every scene switch passes. A dark
// screen with the turning loading image, a tip in the player's language (from
// assets/texts/loadingTips.txt) and the touch-to-continue prompt, run by one
// LoadingController. The main menu is loaded without a tip and without a touch.
#pragma once
#include <memory>
#include "engine/core/Resettable.h"

namespace engine {
class Scene;
class Texture;
}  // namespace engine

struct LoadingSceneData {
    // Whether the loading screen waits for the player's touch before it shows a run.
    // The host turns it off when nobody is there to touch (autoplay, a headless run
    // without scripted input).
    static inline bool clickToContinue = true;
    static inline engine::Resettable clickToContinueReset{clickToContinue};
    // Between the touch and the new scene: long enough to see the touch was taken.
    static constexpr float kWaitAfterClick = 0.15f;
};

// The loading image: a ring of dots fading round the circle, so its turning reads.
std::shared_ptr<engine::Texture> LoadingRingTexture();

void BuildLoadingScene(engine::Scene& scene);
