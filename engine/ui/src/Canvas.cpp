/*
 * Works out how many pixels one interface unit covers, from a fixed factor or from the screen's
 * ratio to a reference resolution, and whether a canvas stands at the top of its hierarchy.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.h"
#include "engine/ui/UiLayout.h"

namespace engine {

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        for (Canvas* c : t->gameObject().GetComponents<Canvas>())
            if (c->enabled()) return false;
    return true;
}

float Canvas::ScaleFor(int screenWidth, int screenHeight) const {
    if (scaleMode == ScaleMode::ConstantPixelSize)
        return std::isfinite(scaleFactor) && scaleFactor > 0 ? scaleFactor : 1.0f;
    float rw = referenceResolution.x > 0 ? float(screenWidth) / referenceResolution.x : 1.0f;
    float rh = referenceResolution.y > 0 ? float(screenHeight) / referenceResolution.y : 1.0f;
    // The logarithms below need positive ratios.
    if (!(rw > 0) || !(rh > 0)) return 1.0f;
    float m = std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
    // Blending the logarithms keeps halfway between a 2x and a 0.5x ratio at 1x.
    float s = std::exp2(std::log2(rw) * (1 - m) + std::log2(rh) * m);
    // Caps the scale so that at least minimumSize units fit: 800 pixels with a minimum width of
    // 1000 give at most 0.8.
    if (minimumSize.x > 0) s = std::min(s, float(screenWidth) / minimumSize.x);
    if (minimumSize.y > 0) s = std::min(s, float(screenHeight) / minimumSize.y);
    return s;
}

float Canvas::scale() const { return ScaleFor(Input::screenWidth(), Input::screenHeight()); }

// Dividing the placed pixel rectangle by the pixels per unit gives the size in interface units.
Vec2 Canvas::size() const {
    UiPlacement p = UiLayout::Place(gameObject());
    return {p.rect.width / p.unitsToPixels.x, p.rect.height / p.unitsToPixels.y};
}

}  // namespace engine
