#include "game/menus/PauseMenu.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"

void PauseMenu::OnEnable() {
    shownOnFrame_ = engine::Time::frameCount;
    OnGamePause.Invoke();
}

void PauseMenu::OnDisable() {
    // A scene that ends takes the panel with it; that is no resume.
    if (!gameObject().IsBeingRemoved()) OnGameUnpause.Invoke();
}

void PauseMenu::OnUpdate() {
    if (engine::Time::frameCount != shownOnFrame_ && engine::Input::GetButtonDown("Back")) gameObject().SetActive(false);
}
