/*
 * Works out what a skin looks like now from its source strip, its `inverted` flag and a mirrored
 * copy made on demand. Colour and trail both go through GetTexture, so they agree on the side
 * shown. FlipTexture changes only the skin and the stored flag; materials that already hold a
 * texture must be given the new one by the caller.
 */
#include "game/cosmetics/CostumizableSphere.h"

#include <cstdio>

#include "engine/core/Prefs.h"

engine::Color CostumizableSphere::GetFirstColorOfSprite() {
    if (!trailTexture) return color;
    // In a mirrored strip 8 pixels wide, column 2 holds source column 5, since 8 - 1 - 5 = 2.
    return GetTexture()->GetPixel(2, 0);
}

std::shared_ptr<engine::Texture> CostumizableSphere::GetTexture() {
    if (!inverted) return trailTexture;
    if (!trailTextureFlipped) {
        FlipTexture();
        // FlipTexture builds the copy but also toggles the flag, so the flag is set back to
        // mirrored here.
        inverted = true;
    }
    return trailTextureFlipped;
}

void CostumizableSphere::FlipTexture() {
    if (trailTexture && !trailTextureFlipped) {
        const int w = trailTexture->width(), h = trailTexture->height();
        auto flipped = std::make_shared<engine::Texture>(w, h);
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j) flipped->SetPixel(w - 1 - i, j, trailTexture->GetPixel(i, j));
        trailTexture->filterMode = engine::FilterMode::Point;
        flipped->filterMode = engine::FilterMode::Point;
        flipped->wrapMode = trailTexture->wrapMode;
        flipped->name = trailTexture->name + " (mirrored)";
        flipped->Apply();
        trailTextureFlipped = std::move(flipped);
    }
    // Runs on every call, even when the copy exists or the skin is a plain colour without a strip.
    inverted = !inverted;
    engine::Prefs::SetInt(kInvertedKey, inverted ? 1 : 0);
}

engine::Sprite CostumizableSphere::GetSprite() const {
    engine::Sprite s;
    s.texture = trailTexture;
    if (trailTexture) {
        s.textureName = trailTexture->name;
        s.rect = {0, 0, static_cast<float>(trailTexture->width()), static_cast<float>(trailTexture->height())};
    }
    s.pivot = {0.5f, 0.5f};
    s.pixelsPerUnit = 100;
    return s;
}

bool CostumizableSphere::GetColorInverted() {
    return engine::Prefs::HasKey(kInvertedKey) && engine::Prefs::GetInt(kInvertedKey) == 1;
}

std::string CostumizableSphere::KeyName(engine::Color key) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", key.r, key.g, key.b, key.a);
    return buf;
}
