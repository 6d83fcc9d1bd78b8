#include "game/scenes/GameScenes.h"

#include "engine/core/SceneManager.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/LoadingScene.h"
#include "game/scenes/MainMenuScene.h"
#include "game/scenes/SkinScene.h"

void RegisterGameScenes() {
    // An empty scene so the host always has something to run.
    engine::SceneManager::Register("Empty", [](engine::Scene&) {});
    engine::SceneManager::Register("gameScene", BuildGameScene);
    engine::SceneManager::Register("LoadingScene", BuildLoadingScene);
    engine::SceneManager::Register(kSkinSceneName, BuildSkinScene);
    engine::SceneManager::Register(MainMenuData::kSceneName, BuildMainMenu);
}
