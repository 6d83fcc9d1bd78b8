/*
 * Fires the panel, word and sky effects together, skipping unwired ones.
 */
#include "game/scoring/PointsMenssage.h"

void PointsMenssage::Show() {
    if (mensagemAnimator) mensagemAnimator->SetTrigger("show");
    if (text && goodWords) text->SetRandomText(*goodWords);
    if (sky) sky->EVENT_ChangeRandom();
}
