// game/cosmetics RandomSkybox: a list of sky themes (a shared data asset) and a
// uniform random pick from it. The game's lists ("light", "dark") and the quit theme
// come from the theme registry (SkyThemes.h).
// Depends on engine/core (random) and ScriptableSkybox.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/cosmetics/ScriptableSkybox.h"

class RandomSkybox {
public:
    std::vector<std::shared_ptr<ScriptableSkybox>> skyboxes;
    std::string name;

    // One entry, uniformly among all of them, from the engine's random generator.
    // A list must not be empty; an empty one gives none and an error naming it.
    std::shared_ptr<ScriptableSkybox> GetRandomSkybox() const;
};
