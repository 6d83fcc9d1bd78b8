// game/menus MenuSettings and MenuControls: button targets of the scene data that
// restart the current scene or leave it, always through the loading screen.
// MenuSettings' restart also tears the audio manager down first, so the restarted
// scene starts with fresh music. Depends on LoadingController and engine/audio.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class MenuSettings : public engine::Component {
public:
    // A paused game runs again; the audio manager is rebuilt; the active scene reloads.
    void RestartScene();
    void ExitScene();

private:
    engine::Routine RestartRoutine();
};

class MenuControls : public engine::Component {
public:
    void EVENT_LoadLevelIndex(int index);
    void EVENT_RestartLevel();
};
