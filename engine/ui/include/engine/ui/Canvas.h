// engine/ui Canvas: the root of an interface. A root canvas covers the whole screen and
// sets how many screen pixels one interface unit is worth; a canvas under another one
// only changes the drawing (and hit-test) order of what it holds.
//
// Scaling (ScaleWithScreen, the default): the scale is the reference resolution's
// width ratio and height ratio blended in log space by matchWidthOrHeight (0 = match
// width, 1 = match height, 0.5 = halfway), so a canvas authored at 1920x1080 keeps its
// proportions on any screen; minimumSize then keeps a tall or wide screen from cutting
// off what was laid out within that many units. ConstantPixelSize uses scaleFactor as is.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Canvas : public Component {
public:
    enum class ScaleMode { ScaleWithScreen, ConstantPixelSize };

    ScaleMode scaleMode = ScaleMode::ScaleWithScreen;
    Vec2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 0.5f;
    // ScaleWithScreen: the least size, in interface units, the canvas keeps on any
    // screen; a screen narrower or lower than the blend allows scales the whole
    // interface down until this much fits. {0, 0}: none.
    Vec2 minimumSize{0, 0};
    float scaleFactor = 1;  // ConstantPixelSize only
    // Higher draws (and takes touches) above lower. A canvas under another one uses
    // its own order only with overrideSorting.
    int sortingOrder = 0;
    bool overrideSorting = false;

    bool isRootCanvas() const;
    // Screen pixels per interface unit at the given screen size.
    float ScaleFor(int screenWidth, int screenHeight) const;
    float scale() const;  // at the input's present screen size
    // The canvas's size in interface units.
    Vec2 size() const;
};

}  // namespace engine
