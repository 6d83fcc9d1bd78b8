#include "game/scenes/GameScenes.h"

#include "engine/core/SceneManager.h"

void RegisterGameScenes() {
    // An empty scene so the host always has something to run.
    engine::SceneManager::Register("Empty", [](engine::Scene&) {});
}
