/*
 * Combines the settings of the active groups on an object and its ancestors: alphas multiply, so
 * 0.5 inside 0.5 gives 0.25, while one false flag is enough to switch interaction or touch
 * blocking off.
 */
#include "engine/ui/GroupOpacity.h"

namespace engine {
namespace {

template <class Fn>
void ForEachGroup(const Object& o, Fn&& fn) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        for (GroupOpacity* g : t->gameObject().GetComponents<GroupOpacity>()) {
            if (!g->isActiveAndEnabled()) continue;
            fn(*g);
            // The group that ignores its parents still counts itself; only what lies beyond it is
            // skipped.
            if (g->ignoreParentGroups) return;
        }
}

}  // namespace

float GroupOpacity::EffectiveAlpha(const Object& o) {
    float a = 1;
    ForEachGroup(o, [&](const GroupOpacity& g) { a *= g.alpha; });
    return a;
}

bool GroupOpacity::EffectiveInteractable(const Object& o) {
    bool v = true;
    ForEachGroup(o, [&](const GroupOpacity& g) { v = v && g.interactable; });
    return v;
}

bool GroupOpacity::EffectiveBlocksRaycasts(const Object& o) {
    bool v = true;
    ForEachGroup(o, [&](const GroupOpacity& g) { v = v && g.blocksRaycasts; });
    return v;
}

}  // namespace engine
