#include "game/scenes/GameScenes.h"

#include "engine/core/SceneManager.h"
#include "game/scenes/GameScene.h"

void RegisterGameScenes() {
    // An empty scene so the host always has something to run.
    engine::SceneManager::Register("Empty", [](engine::Scene&) {});
    engine::SceneManager::Register("gameScene", BuildGameScene);
}
