/*
 * Holds a rectangle as anchors plus a size in layout units, with its position in the transform,
 * and asks UiLayout for pixels.
 */
#include "engine/ui/UiRect.h"

#include "engine/ui/UiLayout.h"

namespace engine {

Vec2 UiRect::anchoredPosition() const {
    Vec3 p = transform().localPosition();
    return {p.x, p.y};
}

void UiRect::SetAnchoredPosition(Vec2 p) {
    Vec3 old = transform().localPosition();
    // Keeps z, since a layout position covers x and y alone.
    transform().SetLocalPosition({p.x, p.y, old.z});
}

void UiRect::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    SetAnchoredPosition({0, 0});
}

void UiRect::Anchor(Vec2 point, Vec2 size) {
    anchorMin = anchorMax = point;
    sizeDelta = size;
}

Rect UiRect::ScreenRect() const { return UiLayout::Place(gameObject()).rect; }

Vec2 UiRect::size() const {
    UiPlacement parent = UiLayout::ParentPlacement(gameObject());
    // Turns the parent's pixels back into units: 400 pixels at 2 to the unit is 200, so anchors 0
    // and 0.5 with a sizeDelta of 10 give 110. The object's own scale is left out.
    float pw = parent.unitsToPixels.x != 0 ? parent.rect.width / parent.unitsToPixels.x : 0;
    float ph = parent.unitsToPixels.y != 0 ? parent.rect.height / parent.unitsToPixels.y : 0;
    return {(anchorMax.x - anchorMin.x) * pw + sizeDelta.x, (anchorMax.y - anchorMin.y) * ph + sizeDelta.y};
}

}  // namespace engine
