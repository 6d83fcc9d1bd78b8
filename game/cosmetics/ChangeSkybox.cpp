#include "game/cosmetics/ChangeSkybox.h"

#include "engine/core/Time.h"

void ChangeSkybox::SetList(LISTS e) {
    switch (e) {
        case LISTS::LIGHT: _randomList = randomListLight; break;
        case LISTS::DARK: _randomList = randomListDark; break;
        default: break;
    }
}

void ChangeSkybox::EVENT_ChangeRandom() {
    // The run controller sets the list first; a call before that still changes the
    // sky, from the light list, rather than doing nothing.
    const auto& list = _randomList ? _randomList : randomListLight;
    if (list) Begin(list->GetRandomSkybox());
}

void ChangeSkybox::EVENT_ChangeRandom2(const std::shared_ptr<RandomSkybox>& box) {
    if (box) Begin(box->GetRandomSkybox());
}

void ChangeSkybox::EVENT_Change(const std::shared_ptr<ScriptableSkybox>& box) { Begin(box); }

void ChangeSkybox::Begin(std::shared_ptr<ScriptableSkybox> box) {
    if (!box || !sky) return;
    if (isChanging) StopRoutine(r);
    r = StartRoutine(ChangeRoutine(std::move(box)));
}

engine::Routine ChangeSkybox::ChangeRoutine(std::shared_ptr<ScriptableSkybox> box) {
    isChanging = true;
    const engine::Color start1 = sky->color1;
    const engine::Color start2 = sky->color2;
    float a = 0;
    for (;;) {
        sky->SetColor(engine::Color::Lerp(start1, box->UpColor, a), engine::Color::Lerp(start2, box->downColor, a));
        co_await engine::NextFrame{};
        // A zero change time ends on the second frame; dividing would give NaN while
        // frame time stands still and stall the change on broken colours.
        a = box->changeColorLerpTime > 0 ? a + engine::Time::deltaTime / box->changeColorLerpTime : 1.0f;
        if (a >= 1) break;
    }
    sky->SetColor(box->UpColor, box->downColor);
    isChanging = false;
}

void ChangeSkybox::OnContactBegin(const engine::Contact&) { OnCollision.Invoke(); }

void ChangeSkybox::OnAppQuit() {
    // A change still running would paint over the black on a later frame.
    if (isChanging) StopRoutine(r);
    if (blackBox && sky) sky->SetColor(blackBox->UpColor, blackBox->downColor);
}
