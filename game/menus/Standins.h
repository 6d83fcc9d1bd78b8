// game/menus Standins: stand-ins for the screens and services the run reaches before
// they exist: the finish and fail screens, the scene flow's restart through the
// loading screen, and the games service. Each one records exactly what it receives,
// so the run can be played end to end and tests (and the headless host) can read
// how it ended. They carry the real classes' names and call shapes, so the run
// controller does not change when the real ones replace them.
// Depends on engine/core and SongInfo / GameController's enums.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/core/GameController.h"

class SongInfo;

// The finish screen: shown when the song has been played to its end.
class GameOverScreen : public engine::Component {
public:
    float timeToShow = 1;

    struct Received {
        std::shared_ptr<SongInfo> song;
        int notesCatch = 0;
        int totalNotes = 0;
        int bestStreak = 0;
        int points = 0;
        GameController::GAME_DIFFICULT difficult = GameController::GAME_DIFFICULT::EASY;
    };
    // Filled by the last SetInfo; `calls` counts them.
    Received received;
    int calls = 0;

    // Activates the screen's object and keeps the run's numbers.
    void SetInfo(std::shared_ptr<SongInfo> song, int notesCatch, int totalNotes, int bestStreak, int points,
                 GameController::GAME_DIFFICULT difficult);
};

// The fail screen: shown when the last life is lost; counts up the share of the song played.
class GameOverScreenFail : public engine::Component {
public:
    float timeLerp = 1;

    // The fraction last given to SetInfo or SetInfoRoutine, and how often they were called.
    float receivedPercentage = 0;
    float receivedTimeToShow = 0;
    int calls = 0;

    // Unlike the finish screen's SetInfo, the caller activates the object first.
    void SetInfo(float percentage);
    engine::Routine SetInfoRoutine(float percentage, float timeToShow);
};

// The scene flow's static side. Until the loading screen exists, a restart reloads the
// active scene directly at the end of the frame; a scene that does not exist yet (the
// main menu) starts the run again as a normal run.
class LoadingController {
public:
    static inline std::string SceneToLoad;
    static inline int restartRequests = 0;

    static void RestartSceneStatic();
    static void LoadSceneStatic(const std::string& scene);
    static void ResetForTests() {
        SceneToLoad.clear();
        restartRequests = 0;
    }
};
