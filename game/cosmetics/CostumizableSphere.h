// game/cosmetics CostumizableSphere: one ball skin, a shared data asset: a plain
// colour, or a small colour strip that the trail stretches along its length and the
// ball takes its colour from. A strip can be shown mirrored, which reverses it and so
// moves the ball's colour to the strip's other end; the mirrored copy is built once.
// Depends on engine/core (prefs), engine/render (textures), engine/ui (sprites).
#pragma once
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

class CostumizableSphere {
public:
    static constexpr const char* kInvertedKey = "colorInverted";

    std::string nameSphere;  // identifier, stored under "sphereStyle"; unique in its list
    bool canInvert = true;
    bool inverted = false;  // run-time: shown mirrored
    engine::Color color = engine::Color::White();
    std::shared_ptr<engine::Texture> trailTexture;         // absent for a plain colour
    std::shared_ptr<engine::Texture> trailTextureFlipped;  // built on first need

    // The ball's colour: column 2 of the bottom row of the strip shown now, else `color`.
    engine::Color GetFirstColorOfSprite();
    // The strip to show now: the source, or its mirrored copy while mirrored.
    std::shared_ptr<engine::Texture> GetTexture();
    // Builds the mirrored copy if needed, toggles the mirrored state and stores it.
    void FlipTexture();
    // The whole unmirrored strip as a sprite, pivot at its centre, 100 pixels a unit.
    engine::Sprite GetSprite() const;
    // True only when "colorInverted" is stored and holds 1.
    static bool GetColorInverted();

    // The identifier the skin list gives a skin: its key colour (pixel (0, 0) of the
    // strip, or the plain colour) as "RGBA(r, g, b, a)" with three decimals.
    static std::string KeyName(engine::Color key);
};
