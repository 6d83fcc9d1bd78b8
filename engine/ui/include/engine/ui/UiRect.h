// engine/ui UiRect: an interface element's rectangle inside its parent's rectangle.
//
// The element's corners follow anchors (fractions of the parent's rectangle); its
// size is the anchor box grown by sizeDelta; pivot is the point of the element that
// the anchored position places. The anchored position IS the transform's local x and
// y, so motions that move an element's local position move its rectangle, and the
// sibling index is the transform's. The local scale of the transform scales the
// rectangle about its pivot (and everything under it); rotation is drawn but not used
// for hit tests.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the bottom-left corner
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges count as inside; an empty or inverted rectangle holds nothing.
    bool Contains(Vec2 p) const {
        return width > 0 && height > 0 && p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    bool operator==(const Rect&) const = default;
};

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};

    Vec2 anchoredPosition() const;
    void SetAnchoredPosition(Vec2 p);

    // Anchors spanning the whole parent with no margin.
    void Stretch();
    // Anchors at one point of the parent; the size becomes sizeDelta.
    void Anchor(Vec2 point, Vec2 size);

    // The rectangle in screen pixels (bottom-left origin) at the present screen size.
    Rect ScreenRect() const;
    // The size in interface units (the canvas's units), before the transform's scale.
    Vec2 size() const;

    int GetSiblingIndex() const { return transform().GetSiblingIndex(); }
    void SetSiblingIndex(int index) { transform().SetSiblingIndex(index); }
    void SetAsLastSibling() { transform().SetAsLastSibling(); }
};

}  // namespace engine
