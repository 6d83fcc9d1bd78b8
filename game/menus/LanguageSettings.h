// game/menus LanguageSettings: the difficulty words in the current language, for
// texts that code builds (the finish screen's difficulty). Depends on GameVariables.
#pragma once
#include <string>

#include "game/core/GameVariables.h"

class LanguageSettings {
public:
    static std::string GetEasyString() { return Portuguese() ? "Fácil" : "Easy"; }
    static std::string GetMediunString() { return Portuguese() ? "Médio" : "Medium"; }
    static std::string GetHardString() { return Portuguese() ? "Difícil" : "Hard"; }

private:
    static bool Portuguese() { return GameVariables::lang == GameVariables::Language::PORTUGUESE; }
};
