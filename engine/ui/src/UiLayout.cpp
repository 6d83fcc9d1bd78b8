/*
 * Works out where each interface element lies on the screen, and from that what a touch hits and
 * what is drawn in which order. A placement is a pixel rectangle plus the pixels per unit inside
 * it, and Child derives one from its parent's. PlaceAt runs Child down one object's chain of
 * parents, while Visit runs it over the whole scene and carries sorting, opacity and touch
 * blocking along. Raycasts and the draw list share that walk, so what is drawn on top is also hit
 * first.
 */
#include "engine/ui/UiLayout.h"

#include <algorithm>

#include "engine/core/Sort.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GroupOpacity.h"
#include "engine/ui/Selectable.h"

namespace engine {
namespace {

UiPlacement Screen(int w, int h) { return {{0, 0, float(w), float(h)}, {1, 1}}; }

// Asked for every element on every frame: walks the components in place rather than
// collecting them into a new list.
const Canvas* EnabledCanvas(const Object& o) {
    for (const auto& component : o.components())
        if (auto* c = dynamic_cast<const Canvas*>(component.get()); c && c->enabled()) return c;
    return nullptr;
}

// `o` laid out inside `parent`. `rootCanvas` is set when `o` starts a canvas.
UiPlacement Child(const UiPlacement& parent, const Object& o, const Canvas* rootCanvas, int w, int h) {
    // The topmost canvas covers the whole screen whatever lies above it; only its scale is asked
    // of it.
    if (rootCanvas) {
        float s = rootCanvas->ScaleFor(w, h);
        return {{0, 0, float(w), float(h)}, {s, s}};
    }
    const Transform& t = o.transform();
    Vec3 lp = t.localPosition();
    Vec3 ls = t.localScale();
    const Rect& P = parent.rect;
    Vec2 u = parent.unitsToPixels;
    if (const UiRect* r = o.GetComponent<UiRect>()) {
        float ax0 = P.x + r->anchorMin.x * P.width, ax1 = P.x + r->anchorMax.x * P.width;
        float ay0 = P.y + r->anchorMin.y * P.height, ay1 = P.y + r->anchorMax.y * P.height;
        // Anchors are fractions of the parent and sizeDelta is in units: a 200 pixel parent at 2
        // pixels a unit, with anchors 0 and 1 and a sizeDelta of -20, gives 200 - 40 = 160.
        float width = ((ax1 - ax0) + r->sizeDelta.x * u.x) * ls.x;
        float height = ((ay1 - ay0) + r->sizeDelta.y * u.y) * ls.y;
        // The pivot is the fixed point: the local position moves it and the rectangle is built
        // around it, so scaling grows the element about its pivot.
        float px = ax0 + (ax1 - ax0) * r->pivot.x + lp.x * u.x;
        float py = ay0 + (ay1 - ay0) * r->pivot.y + lp.y * u.y;
        return {{px - width * r->pivot.x, py - height * r->pivot.y, width, height}, {u.x * ls.x, u.y * ls.y}};
    }
    // A plain object inside an interface: the parent's rectangle, moved and scaled
    // like any transform.
    Vec2 c = P.center() + Vec2{lp.x * u.x, lp.y * u.y};
    float width = P.width * ls.x, height = P.height * ls.y;
    return {{c.x - width * 0.5f, c.y - height * 0.5f, width, height}, {u.x * ls.x, u.y * ls.y}};
}

UiPlacement PlaceAt(const Object& o, int w, int h) {
    // The chain from the topmost object (or the root canvas) down to `o`.
    const Object* chain[64];
    int n = 0;
    const Canvas* root = nullptr;
    for (const Transform* t = &o.transform(); t && n < 64; t = t->parent()) {
        chain[n++] = &t->gameObject();
        if (const Canvas* c = EnabledCanvas(t->gameObject())) root = c;  // the highest one wins
    }
    UiPlacement p = Screen(w, h);
    for (int i = n - 1; i >= 0; --i) {
        // Canvases below the root are laid out like ordinary children. Whatever was worked out
        // above the root is dropped, as Child ignores the parent there.
        const Canvas* c = EnabledCanvas(*chain[i]);
        p = Child(p, *chain[i], (c && c == root) ? c : nullptr, w, h);
    }
    return p;
}

// A graphic with raycastTarget off still takes touches if an enabled Selectable sits beside it.
bool TakesTouches(const Object& o) {
    for (auto& c : o.components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
        if (dynamic_cast<const Selectable*>(c.get())) return true;
    }
    return false;
}

// What an object passes down to its children. Each level works on its own copy, so siblings don't
// affect each other.
struct Ctx {
    UiPlacement place;
    int sorting = 0;
    bool underCanvas = false;
    bool blocks = true;
    float alpha = 1;
};

// Depth first, in drawing order; `visit(o, ctx, order)`.
template <class Fn>
void Visit(Object& o, const Ctx& parent, int w, int h, int& order, Fn& visit) {
    if (!o.activeSelf() || o.IsBeingRemoved()) return;
    Ctx c = parent;
    const Canvas* canvas = EnabledCanvas(o);
    const Canvas* root = nullptr;
    // Parents are visited first, so the first canvas met is the highest one, as in PlaceAt.
    if (canvas && !parent.underCanvas) {
        root = canvas;
        c.underCanvas = true;
        c.sorting = canvas->sortingOrder;
    } else if (canvas && canvas->overrideSorting) {
        c.sorting = canvas->sortingOrder;
    }
    c.place = Child(parent.place, o, root, w, h);
    for (GroupOpacity* g : o.GetComponents<GroupOpacity>()) {
        if (!g->isActiveAndEnabled()) continue;
        // Ignoring the parents resets the inherited values before this group's own apply: under
        // 0.5, a group of 0.8 gives 0.8, not 0.4.
        if (g->ignoreParentGroups) {
            c.alpha = 1;
            c.blocks = true;
        }
        c.alpha *= g->alpha;
        c.blocks = c.blocks && g->blocksRaycasts;
    }
    // Numbered before its children, so a child gets a higher order and lies above its parent.
    visit(o, c, order++);
    for (Transform* child : o.transform().children()) Visit(child->gameObject(), c, w, h, order, visit);
}

template <class Fn>
void VisitScene(Scene& scene, Fn&& visit) {
    int w = Input::screenWidth(), h = Input::screenHeight();
    Ctx start;
    start.place = Screen(w, h);
    int order = 0;
    // Index loop: the list is not changed by visiting, but stay safe against growth.
    const auto& objects = scene.objects();
    for (size_t i = 0; i < objects.size(); ++i) {
        Object& o = *objects[i];
        if (!o.transform().parent()) Visit(o, start, w, h, order, visit);
    }
}

struct Found {
    Object* object;
    int sorting;
    int order;
};

void Collect(Scene& scene, Vec2 p, std::vector<Found>& found) {
    auto visit = [&](Object& o, const Ctx& c, int order) {
        // Opacity plays no part: a wholly transparent element still takes touches unless a group
        // turns blocksRaycasts off.
        if (c.underCanvas && c.blocks && c.place.rect.Contains(p) && TakesTouches(o))
            found.push_back({&o, c.sorting, order});
    };
    VisitScene(scene, visit);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.sorting != b.sorting ? a.sorting > b.sorting : a.order > b.order;
    });
}

}  // namespace

UiPlacement UiLayout::Place(const Object& o) { return PlaceAt(o, Input::screenWidth(), Input::screenHeight()); }

UiPlacement UiLayout::Place(const Object& o, int screenWidth, int screenHeight) {
    return PlaceAt(o, screenWidth, screenHeight);
}

UiPlacement UiLayout::ParentPlacement(const Object& o) {
    const Transform* parent = o.transform().parent();
    const Canvas* own = EnabledCanvas(o);
    if (!parent || (own && own->isRootCanvas())) return Screen(Input::screenWidth(), Input::screenHeight());
    return Place(parent->gameObject());
}

// Starts at the object itself and climbs, so touching a label inside a button finds the button.
Selectable* UiLayout::ControlOf(Object* o) {
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

UiHit UiLayout::Raycast(Scene& scene, Vec2 screen) {
    std::vector<Found> found;
    Collect(scene, screen, found);
    if (found.empty()) return {};
    // Only the topmost element counts: a plain panel in front hides the buttons behind it, and the
    // control is null if none is found on the way up.
    return {found.front().object, ControlOf(found.front().object)};
}

void UiLayout::RaycastAll(Scene& scene, Vec2 screen, std::vector<Object*>& out) {
    std::vector<Found> found;
    Collect(scene, screen, found);
    out.clear();
    for (const Found& f : found) out.push_back(f.object);
}

void UiLayout::CollectDrawList(Scene& scene, std::vector<UiDrawItem>& out) {
    out.clear();
    auto visit = [&](Object& o, const Ctx& c, int) {
        // Children are still visited, as a canvas may start further down.
        if (!c.underCanvas) return;
        for (auto& comp : o.components()) {
            auto* g = dynamic_cast<Graphic*>(comp.get());
            if (!g || !g->isActiveAndEnabled()) continue;
            Color col = g->color;
            col.a *= c.alpha;
            const UiRect* r = o.GetComponent<UiRect>();
            Vec2 pivot = r ? Vec2{c.place.rect.x + c.place.rect.width * r->pivot.x,
                                  c.place.rect.y + c.place.rect.height * r->pivot.y}
                           : c.place.rect.center();
            out.push_back({g, c.place.rect, col, c.sorting, o.transform().rotation(), pivot});
        }
    };
    VisitScene(scene, visit);
    // Compares sortingOrder alone, so equal items must keep their visiting order for children to
    // draw over parents.
    InsertionSort(out.begin(), out.end(),
                  [](const UiDrawItem& a, const UiDrawItem& b) { return a.sortingOrder < b.sortingOrder; });
}

}  // namespace engine
