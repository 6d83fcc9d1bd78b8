/*
 * Puts one randomly picked word into the text control, if set.
 */
#include "game/ui/ChangeText.h"

void ChangeText::SetRandomText(const RandomText& r) {
    if (engine::Text* t = txt.get()) t->text = r.GetRandomPalavra();
}
