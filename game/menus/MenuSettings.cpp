/*
 * Passes button presses on to LoadingController, with a restart in MenuSettings that runs as a
 * routine because it spans two frames.
 */
#include "game/menus/MenuSettings.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/flow/LoadingController.h"

void MenuSettings::RestartScene() { StartRoutine(RestartRoutine()); }

void MenuSettings::ExitScene() { LoadingController::LoadSceneStatic(LoadingController::kMainMenu); }

engine::Routine MenuSettings::RestartRoutine() {
    engine::Time::timeScale = 1;
    engine::Audio::DestroyManager();
    co_await engine::NextFrame{};
    // The manager is only made again once its quitting flag is down.
    if (bool* quitting = engine::Audio::FindStaticFlag("isQuitting"))
        *quitting = false;
    else
        engine::Log::Warning("the audio layer has no flag \"isQuitting\" to clear; restarting anyway");
    // Reached whether or not the flag was found. The scene's name is read here, a frame after the
    // press, so it is the scene active at that moment that reloads.
    LoadingController::LoadSceneStatic(engine::SceneManager::ActiveSceneName());
}

void MenuControls::EVENT_LoadLevelIndex(int index) { LoadingController::LoadSceneStatic(index); }

void MenuControls::EVENT_RestartLevel() { LoadingController::RestartSceneStatic(); }
