/*
 * Pairs scene names with the builder functions that fill them; only the functions are handed over
 * here, along with an empty lambda for the empty scene.
 */
#include "game/scenes/GameScenes.h"

#include "engine/core/SceneManager.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/LoadingScene.h"
#include "game/scenes/MainMenuScene.h"
#include "game/scenes/SkinScene.h"
#include "game/values/SceneNames.h"

void RegisterGameScenes() {
    // An empty scene so the host always has something to run.
    engine::SceneManager::Register(SceneNames::kEmpty, [](engine::Scene&) {});
    // The one-argument builder is registered, so GameSceneOptions cannot be chosen through this
    // name.
    engine::SceneManager::Register(SceneNames::kGameScene, BuildGameScene);
    engine::SceneManager::Register(SceneNames::kLoadingScene, BuildLoadingScene);
    engine::SceneManager::Register(kSkinSceneName, BuildSkinScene);
    engine::SceneManager::Register(MainMenuData::kSceneName, BuildMainMenu);
}
