/*
 * Records what the run reports at its end and carries out scene changes directly. The two screens
 * keep the last values and a call count, while LoadingController keeps the last scene asked for in
 * static fields that outlast a scene.
 */
#include "game/menus/Standins.h"

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "game/core/GameVariables.h"

void GameOverScreen::SetInfo(std::shared_ptr<SongInfo> song, int notesCatch, int totalNotes, int bestStreak,
                             int points, GameController::GAME_DIFFICULT difficult) {
    gameObject().SetActive(true);
    received = {std::move(song), notesCatch, totalNotes, bestStreak, points, difficult};
    ++calls;
}

void GameOverScreenFail::SetInfo(float percentage) { StartRoutine(SetInfoRoutine(percentage, timeLerp)); }

// Has no wait in it: it stores the values and finishes.
engine::Routine GameOverScreenFail::SetInfoRoutine(float percentage, float timeToShow) {
    receivedPercentage = percentage;
    receivedTimeToShow = timeToShow;
    ++calls;
    co_return;
}

void LoadingController::RestartSceneStatic() {
    ++restartRequests;
    SceneToLoad = engine::SceneManager::ActiveSceneName();
    engine::SceneManager::LoadScene(SceneToLoad);
}

// An empty name means the main menu. When the scene is missing, SceneToLoad still holds the name
// asked for, although the active scene is the one loaded.
void LoadingController::LoadSceneStatic(const std::string& scene) {
    SceneToLoad = scene.empty() ? "MainMenu" : scene;
    if (engine::SceneManager::Has(SceneToLoad)) {
        engine::SceneManager::LoadScene(SceneToLoad);
        return;
    }
    // Until the menus exist, leaving a run starts a fresh one, with the endless values
    // and the no-obstacles option reset as the main menu's start resets them.
    engine::Log::Warning("there is no scene \"" + SceneToLoad + "\" yet; starting the run again");
    GameVariables::songRepeat = 0;
    GameVariables::songSpeed = 1;
    GameVariables::useObstacules = true;
    engine::SceneManager::LoadScene(engine::SceneManager::ActiveSceneName());
}
