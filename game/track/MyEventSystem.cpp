/*
 * Holds back the enable and disable hooks by time since the scene loaded.
 */
#include "game/track/MyEventSystem.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"

void MyEventSystem::OnEnable() {
    // The comparison is strict: with runAfterTime 0, enabling at time 0 fires nothing.
    if (engine::Time::timeSinceLevelLoad > runAfterTime) onEnable.Invoke();
}

void MyEventSystem::OnDisable() {
    if (engine::Time::timeSinceLevelLoad > runAfterTime) onDisable.Invoke();
}

void MyEventSystem::EVENT_InstantiateAtThisPosition(const engine::Template& t) {
    scene().Instantiate(t, transform().position(), engine::Quat::Identity(), nullptr, gameObject().name);
}
