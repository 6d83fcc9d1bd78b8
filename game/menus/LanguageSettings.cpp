/*
 * Keeps three things in step: GameVariables::lang, the number in the preference store and the
 * option shown in the dropdown. LoadLanguage and OnStart fill the variable from the store, or from
 * the environment when the store has no usable number; ChangeLanguage carries the dropdown's
 * option into the variable and the store, then has the active scene's texts refresh. One number
 * serves as enum value, stored value and option index, so the order of the three must stay the
 * same.
 */
#include "game/menus/LanguageSettings.h"

#include <cstdlib>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Ui.h"
#include "game/menus/TranslateText.h"
#include "game/player/MapCorrection.h"
#include "game/values/SceneNames.h"

using Language = GameVariables::Language;

namespace {

void Store(Language l) { engine::Prefs::SetInt(LanguageSettings::kPrefsKey, static_cast<int>(l)); }
}  // namespace

Language LanguageSettings::SystemLanguage() {
    // The order the system's own message catalogues look them up in; an empty value
    // counts as unset there too.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        // Only the first variable with a value decides, and only by its first letters:
        // "pt_BR.UTF-8" gives Portuguese, while "en:pt" or "C" gives English without looking at
        // the later variables.
        return std::string_view(value).starts_with("pt") ? Language::PORTUGUESE : Language::ENGLISH;
    }
    return Language::ENGLISH;
}

std::optional<Language> LanguageSettings::StoredLanguage() {
    if (!engine::Prefs::HasKey(kPrefsKey)) return std::nullopt;
    switch (engine::Prefs::GetInt(kPrefsKey)) {
        case 0: return Language::ENGLISH;
        case 1: return Language::PORTUGUESE;
        default: return std::nullopt;
    }
}

void LanguageSettings::LoadLanguage() {
    if (auto stored = StoredLanguage()) {
        GameVariables::lang = *stored;
        return;
    }
    // A key that is present here holds an unusable number, since StoredLanguage found none; a
    // first start has no key and passes without a warning.
    if (engine::Prefs::HasKey(kPrefsKey))
        engine::Log::Warning("The stored language (\"lang\" = " + std::to_string(engine::Prefs::GetInt(kPrefsKey)) +
                             ") is neither 0 (English) nor 1 (Portuguese); the system's language is used");
    GameVariables::lang = SystemLanguage();
    Store(GameVariables::lang);
    engine::Log::Info(std::string("Language from the system: ") +
                      (GameVariables::lang == Language::PORTUGUESE ? "Portuguese" : "English"));
}

void LanguageSettings::OnStart() {
    engine::Dropdown* d = dropdownLanguage.get();
    if (auto stored = StoredLanguage()) {
        GameVariables::lang = *stored;
        if (engine::SceneManager::ActiveSceneName() != SceneNames::kMainMenu) TranslateAll();
        // Like a player's choice: a change stores it and translates the scene.
        if (d) d->SetValue(static_cast<int>(*stored));
        return;
    }
    // A first start, or a stored value that is no language: the system's, stored now.
    LoadLanguage();
    // LoadLanguage has already stored this value, so a ChangeLanguage set off by the dropdown
    // writes the same number again.
    if (d) d->SetValue(static_cast<int>(GameVariables::lang));
}

void LanguageSettings::ChangeLanguage() {
    const engine::Dropdown* d = dropdownLanguage.get();
    if (!d) return;
    const int v = d->value();
    // Any other option leaves the language and the store as they were; the texts are still
    // refreshed below.
    if (v == 0 || v == 1) {
        GameVariables::lang = static_cast<Language>(v);
        Store(GameVariables::lang);
    }
    TranslateAll();
}

void LanguageSettings::TranslateAll() {
    engine::Scene* scene = engine::SceneManager::ActiveScene();
    if (!scene) return;
    for (TranslateText* t : scene->FindObjectsOfType<TranslateText>()) t->Translate();
    for (TranslateOptions* t : scene->FindObjectsOfType<TranslateOptions>()) t->Translate();
    // A number the settings show with the language's decimal mark.
    for (MapCorrection* m : scene->FindObjectsOfType<MapCorrection>()) m->RefreshText();
}
