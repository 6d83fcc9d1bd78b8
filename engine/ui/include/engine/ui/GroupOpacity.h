// engine/ui GroupOpacity: the opacity of an element and everything under it, and whether
// that part of the interface takes touches. Groups multiply down the hierarchy; a group
// with ignoreParentGroups starts afresh.
#pragma once
#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"

namespace engine {

// A float that always reads between 0 and 1 (a NaN reads as 0): opacity and fill.
class Unit01 {
public:
    constexpr Unit01(float v = 1) : v_(Clamp(v)) {}
    Unit01& operator=(float v) {
        v_ = Clamp(v);
        return *this;
    }
    constexpr operator float() const { return v_; }

private:
    static constexpr float Clamp(float v) { return v >= 0 ? (v <= 1 ? v : 1) : 0; }  // NaN fails both
    float v_;
};

class GroupOpacity : public Component {
public:
    Unit01 alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The product of every live group's alpha from `o` up to the root.
    static float EffectiveAlpha(const Object& o);
    static bool EffectiveInteractable(const Object& o);
    static bool EffectiveBlocksRaycasts(const Object& o);
};

}  // namespace engine
