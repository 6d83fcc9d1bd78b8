// game/menus TranslateText: a fixed text's English and Portuguese versions, kept on the
// object of the text control they fill, which shows the current language on its first
// frame, whenever it is shown again (so a panel hidden during a change of language
// catches up) and when LanguageSettings translates the scene. TranslateOptions does the
// same for a dropdown's options, keeping the player's choice.
// Depends on engine/ui and GameVariables (the language).
#pragma once
#include <string>
#include <vector>

#include "engine/core/Object.h"

class TranslateText : public engine::Component {
public:
    std::string textPortuguse;
    std::string textEnglish;

    // English or Portuguese as the language is; any other language leaves the text.
    void Translate();

    void OnEnable() override { Translate(); }
    void OnStart() override { Translate(); }
};

class TranslateOptions : public engine::Component {
public:
    struct Option {
        std::string english;
        std::string portuguese;
    };
    std::vector<Option> options;  // in the dropdown's order

    // Rewrites the dropdown's option texts in place; its value stays as it was.
    void Translate();

    void OnEnable() override { Translate(); }
    void OnStart() override { Translate(); }
};
