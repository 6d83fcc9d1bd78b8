/*
 * Lets a control respond while its own flag, its enabled state and the groups around it agree, and
 * fires a button's event under that condition.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/Scene.h"
#include "engine/ui/GroupOpacity.h"
#include "engine/ui/UiEvents.h"

namespace engine {

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && GroupOpacity::EffectiveInteractable(gameObject());
}

void Selectable::OnEnable() { scene().System<UiEvents>(); }

void Button::Invoke() {
    if (IsInteractable()) onClick.Invoke();
}

}  // namespace engine
