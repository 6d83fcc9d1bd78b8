// game/cosmetics ScriptableSkybox: one sky theme, a shared data asset. The sky blends
// its two gradient colours to UpColor and downColor over changeColorLerpTime.
// Depends on engine/core (Color).
#pragma once
#include <string>

#include "engine/core/Math.h"

struct ScriptableSkybox {
    float changeColorLerpTime = 2;                     // seconds
    engine::Color UpColor = engine::Color::White();    // the sky's color1 (bottom row)
    engine::Color downColor = engine::Color::White();  // the sky's color2 (top row)
    // Carried with the theme for the interface; the theme change itself reads neither.
    bool changeUI = false;
    engine::Color borderImageColor = engine::Color::Clear();

    std::string name;  // the theme's name in its data file
};
