// engine/ui UiLayout: where interface elements stand on the screen, which one a touch
// lands on, and the order to draw them in. Pure layout: works headless, at the screen
// size held by engine/input.
//
// Order: canvases by sortingOrder, then the hierarchy depth first with later siblings
// above earlier ones (a child above its parent). Only elements under a root canvas are
// placed; touches pass through elements under a group that does not block them.
#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Selectable;

// An element's rectangle on the screen and how its children are scaled.
struct UiPlacement {
    Rect rect;                 // screen pixels
    Vec2 unitsToPixels{1, 1};  // screen pixels per interface unit, scale included
};

struct UiDrawItem {
    Graphic* graphic;
    Rect screenRect;
    Color color;  // with the group opacity multiplied in
    int sortingOrder;
    Quat rotation;  // the element's world rotation, about its pivot
    Vec2 pivot;     // screen pixels
};

struct UiHit {
    Object* object = nullptr;          // the topmost element under the point
    Selectable* selectable = nullptr;  // the control it belongs to (itself or a parent), if any
};

class UiLayout {
public:
    // Placement of one object (walking up to its canvas); the screen at scale 1 when
    // it has no canvas above it.
    static UiPlacement Place(const Object& o);
    static UiPlacement Place(const Object& o, int screenWidth, int screenHeight);
    // What `o` is laid out in: its parent's placement, or its canvas's, or the screen.
    static UiPlacement ParentPlacement(const Object& o);

    // Topmost element that takes touches at a screen point.
    static UiHit Raycast(Scene& scene, Vec2 screen);
    // Every element that takes touches at the point, topmost first.
    static void RaycastAll(Scene& scene, Vec2 screen, std::vector<Object*>& out);
    // Live graphics under root canvases, back to front, with their screen rectangles.
    static void CollectDrawList(Scene& scene, std::vector<UiDrawItem>& out);
    // The nearest live control on `o` or above it.
    static Selectable* ControlOf(Object* o);
};

}  // namespace engine
