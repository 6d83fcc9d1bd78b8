#include "game/menus/TranslateText.h"

#include <algorithm>

#include "engine/ui/Ui.h"
#include "game/values/GameVariables.h"

namespace {
// The version for the current language, or null when the language is neither.
const std::string* Pick(const std::string& english, const std::string& portuguese) {
    switch (GameVariables::lang) {
        case GameVariables::Language::ENGLISH: return &english;
        case GameVariables::Language::PORTUGUESE: return &portuguese;
    }
    return nullptr;
}
}  // namespace

void TranslateText::Translate() {
    engine::Text* t = GetComponent<engine::Text>();
    const std::string* text = Pick(textEnglish, textPortuguse);
    if (t && text) t->text = *text;
}

void TranslateOptions::Translate() {
    engine::Dropdown* d = GetComponent<engine::Dropdown>();
    if (!d) return;
    const size_t n = std::min(options.size(), d->options.size());
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
        const std::string* text = Pick(options[i].english, options[i].portuguese);
        if (text && d->options[i].text != *text) {
            d->options[i].text = *text;
            changed = true;
        }
    }
    if (!changed) return;
    // An open list shows the old words; it closes rather than mix the languages.
    if (d->expanded()) d->Hide();
    d->RefreshShownValue();
}
