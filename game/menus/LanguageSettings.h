// game/menus LanguageSettings: the difficulty words in the current language, for
// texts that code builds (the finish screen's difficulty); words from the one table
// of game/core RunTypes. Depends on GameVariables and RunTypes.
#pragma once
#include <string>

#include "game/core/GameVariables.h"
#include "game/core/RunTypes.h"

class LanguageSettings {
public:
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
