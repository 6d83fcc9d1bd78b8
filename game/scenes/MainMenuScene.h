// Scene data of "MainMenu": the song list with a card per song (name, artist, picture,
// trophy, preview), the song details panel beside it (difficulty, note count and
// record, the no-obstacles switch, Play), the settings panel, the finish notice of the
// last run, and the floating decorations. The keys and the gamepad walk every panel;
// the menu opens with the first song's card focused, so Enter alone opens its details
// and starts its run.
//
// Object order: the menu's own behaviour first (its first frame resets what runs carry
// over), the details panel before the list (the first card fills it), the list last.
#pragma once
#include <string>
#include "game/values/SceneNames.h"

namespace engine {
class Scene;
}

// Authored values other code reads.
struct MainMenuData {
    static constexpr const char* kSceneName = SceneNames::kMainMenu;
};

void BuildMainMenu(engine::Scene& scene);
