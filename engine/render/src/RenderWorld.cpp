/*
 * Picks the main camera and builds world matrices, laying an animator's pose over the object's own
 * placement and climbing through the parents.
 */
#include "engine/render/RenderWorld.h"

#include "engine/render/Animator.h"
#include "engine/render/Camera.h"

namespace engine {

Camera* RenderWorld::MainCamera() const {
    Camera* best = nullptr;
    // An equal depth replaces the earlier choice, so the last camera of a tie wins; an empty list
    // yields null.
    for (Camera* c : cameras_)
        if (!best || c->depth >= best->depth) best = c;
    return best;
}

const Animator* RenderWorld::AnimatorOf(const Object& o) const {
    for (const Animator* a : animators_)
        if (&a->gameObject() == &o) return a;
    return nullptr;
}

Mat4 RenderWorld::WorldMatrix(const Transform& t) const {
    Mat4 local = Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
    if (!animators_.empty())
        if (const Animator* a = AnimatorOf(t.gameObject()); a && !a->pose().IsRest()) {
            const AnimatedPose& p = a->pose();
            // Being the right-hand factor, the pose acts inside the object's local space, and
            // children inherit it through the recursion.
            local = local * Mat4::TRS(p.offset, Quat::Euler(p.euler), {p.scale, p.scale, p.scale});
        }
    return t.parent() ? WorldMatrix(*t.parent()) * local : local;
}

}  // namespace engine
