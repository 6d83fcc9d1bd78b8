// game/menus LanguageSettings: the player's language. Reads it from the preference
// store under "lang" (on the very first start, from the system's language, stored at
// once), offers it in the settings' dropdown, stores a new choice and tells every fixed
// text of the open scene (TranslateText, TranslateOptions) to show itself in it. Also
// the difficulty words in the current language, for texts that code builds, taken from
// the one table of game/core RunTypes.
// Depends on engine/core (the store, the scene), engine/ui, GameVariables, RunTypes and
// TranslateText.
#pragma once
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/values/GameVariables.h"
#include "game/values/RunTypes.h"

namespace engine {
class Dropdown;
}

class LanguageSettings : public engine::Component {
public:
    static constexpr const char* kPrefsKey = "lang";

    // Option 0 English, 1 Portuguese; on the same object. May be absent.
    engine::Ref<engine::Dropdown> dropdownLanguage;

    void OnStart() override;
    // Bound to the dropdown's value change.
    void ChangeLanguage();
    // Every fixed text of the open scene whose object is active.
    static void TranslateAll();

    // The language of the system: Portuguese when the first of LANGUAGE, LC_ALL,
    // LC_MESSAGES and LANG that is set begins with "pt", English otherwise.
    static GameVariables::Language SystemLanguage();
    // The stored language, when "lang" holds one (0 or 1).
    static std::optional<GameVariables::Language> StoredLanguage();
    // Sets the language from the store, or on a first start (or a stored value that is
    // no language, with a warning) from the system, storing it at once. The host runs it
    // before the first scene is built, so the first screen is already in that language.
    static void LoadLanguage();

    static std::string GetEasyString() { return Word(GAME_DIFFICULT::EASY); }
    static std::string GetMediunString() { return Word(GAME_DIFFICULT::MEDIUM); }
    static std::string GetHardString() { return Word(GAME_DIFFICULT::HARD); }

private:
    // Portuguese, or English for any other language.
    static std::string Word(GAME_DIFFICULT d) {
        const DifficultyWords* w = WordsOf(d);
        return std::string(GameVariables::lang == GameVariables::Language::PORTUGUESE ? w->portuguese : w->english);
    }
};
