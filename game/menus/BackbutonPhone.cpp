/*
 * Clicks the wired button on a back press, unless the focus system has already taken that press.
 */
#include "game/menus/BackbutonPhone.h"

#include "engine/ui/Focus.h"
#include "engine/ui/Selectable.h"

void BackbutonPhone::OnUpdate() {
    if (!engine::UiFocus::BackPressed()) return;
    if (const auto* focus = scene().FindSystem<engine::UiFocus>(); focus && focus->backTaken()) return;
    if (engine::Button* b = copyInvoke.get()) b->Invoke();
}
