/*
 * Times the overlay, then fades it out, or switches it off if it has no CanvasGroupLerp, and shows
 * gameUI. Once set, showedTutorial keeps later updates from repeating this.
 */
#include "game/menus/Tutorial.h"

#include "engine/core/Time.h"
#include "game/ui/CanvasGroupLerp.h"
#include "game/values/GameVariables.h"

void Tutorial::OnEnable() {
    // On the first enable nothing has been dismissed, so no fade starts.
    if (!showedTutorial) return;
    if (CanvasGroupLerp* fade = g.get()) fade->FadeOut(kFadeOut, true);
}

void Tutorial::OnStart() {
    time = 1;
    showedTutorial = false;
    g = GetComponent<CanvasGroupLerp>();
}

void Tutorial::OnUpdate() {
    time += engine::Time::deltaTime;
    if (time < GameVariables::tempoTutorial || showedTutorial) return;
    if (CanvasGroupLerp* fade = g.get())
        fade->FadeOut(kFadeOut, true);
    else
        gameObject().SetActive(false);
    if (engine::Object* ui = gameUI.get()) ui->SetActive(true);
    showedTutorial = true;
}
