#include "game/menus/PauseMenu.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Focus.h"
#include "engine/ui/Selectable.h"

void PauseMenu::OnEnable() {
    shownOnFrame_ = engine::Time::frameCount;
    OnGamePause.Invoke();
}

void PauseMenu::OnDisable() {
    // A scene that ends takes the panel with it; that is no resume.
    if (!gameObject().IsBeingRemoved()) OnGameUnpause.Invoke();
}

bool PauseMenu::Holds(const engine::Object& o) const {
    for (const engine::Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == &gameObject()) return true;
    return false;
}

void PauseMenu::OnUpdate() {
    if (engine::Time::frameCount == shownOnFrame_ || !engine::Input::GetButtonDown("Back")) return;
    // A press that closed an open list on the panel is spent, and one made while a
    // screen opened from the panel stands over it (the focus is there) is that screen's.
    if (const engine::UiFocus* focus = scene().FindSystem<engine::UiFocus>()) {
        if (focus->backTaken()) return;
        if (const engine::Selectable* f = focus->focused(); f && !Holds(f->gameObject())) return;
    }
    gameObject().SetActive(false);
}
