/*
 * Links objects into a tree of transforms and reports changes of active state to the scene.
 * Transforms store local values, and world values are worked out through the parents on each call,
 * so a moved parent needs no update of its children. SetParent, SetActive, SetEnabled and Attach
 * record their change first and call the scene only if it is activated.
 */
#include "engine/core/Object.h"

#include <algorithm>

#include "engine/core/Scene.h"

namespace engine {

// ---- Transform -------------------------------------------------------------------

Vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    // The local offset is scaled, rotated, then moved: under an unrotated parent at x = 10 with
    // scale 2, a local x of 1 lies at 12.
    return parent_->position() + parent_->rotation() * Vec3::Scale(parent_->lossyScale(), localPosition_);
}

void Transform::SetPosition(Vec3 p) {
    if (!parent_) {
        localPosition_ = p;
        return;
    }
    Vec3 s = parent_->lossyScale();
    Vec3 local = parent_->rotation().Inverse() * (p - parent_->position());
    // Undoes position() in reverse order. An axis the parent scales to zero cannot be undone, so
    // its local value becomes 0.
    localPosition_ = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

Quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::SetRotation(Quat q) { localRotation_ = parent_ ? (parent_->rotation().Inverse() * q).Normalized() : q; }

// Scales are multiplied axis by axis and rotations between the levels are ignored, so the result
// is approximate under a rotated, unevenly scaled chain.
Vec3 Transform::lossyScale() const { return parent_ ? Vec3::Scale(parent_->lossyScale(), localScale_) : localScale_; }

void Transform::SetParent(Transform* newParent, bool worldStays) {
    if (newParent == parent_) return;
    // The walk starts at newParent itself, so making a transform its own parent is refused as
    // well.
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // All three depend on the parent chain and must be read before parent_ changes.
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    bool wasActive = owner_.activeInHierarchy();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (worldStays) {
        // Position and rotation are restored, but the local scale is kept, so the world scale can
        // change with the parent.
        SetPosition(worldPos);
        SetRotation(worldRot);
    }
    bool nowActive = owner_.activeInHierarchy();
    if (owner_.scene().activated() && wasActive != nowActive) {
        if (nowActive)
            owner_.scene().OnBecameActive(owner_);
        else
            owner_.scene().OnBecameInactive(owner_);
    }
}

// Looks at direct children, not deeper; of several with the same name, the first in sibling order
// is returned.
Transform* Transform::Find(std::string_view childName) const {
    for (Transform* c : children_)
        if (c->owner_.name == childName) return c;
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    // Taken out first, so index counts among the others: moving A to 1 in A, B, C gives B, A, C.
    std::erase(sib, this);
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

// ---- Component -------------------------------------------------------------------

Component::Component() : lifetime_(std::make_shared<Lifetime>()) {}

// The flag is shared, so a holder of lifetime_ can still read it after the component is gone.
Component::~Component() { lifetime_->alive = false; }

Transform& Component::transform() const { return object_->transform(); }
Scene& Component::scene() const { return object_->scene(); }
const std::string& Component::name() const { return object_->name; }

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (!object_ || destroyed_) return;
    Scene& s = object_->scene();
    if (!s.activated() || !object_->activeInHierarchy()) return;
    if (value)
        s.EnableComponent(*this);
    else
        s.DisableComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) { return scene().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle handle) { scene().StopRoutine(handle); }
void Component::StopAllRoutines() { scene().StopRoutinesOf(*this); }

// ---- Object ----------------------------------------------------------------------

Object::Object(Scene& scene, std::string objectName)
    : name(std::move(objectName)), scene_(&scene), transform_(*this), lifetime_(std::make_shared<Lifetime>()) {}

Object::~Object() { lifetime_->alive = false; }

bool Object::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void Object::SetActive(bool value) {
    if (activeSelf_ == value) return;
    // Read before the flag changes. Under an inactive parent both readings are false, and the
    // scene is not told.
    bool was = activeInHierarchy();
    activeSelf_ = value;
    bool now = activeInHierarchy();
    if (!scene_->activated() || was == now) return;
    if (now)
        scene_->OnBecameActive(*this);
    else
        scene_->OnBecameInactive(*this);
}

void Object::Attach(std::unique_ptr<Component> component) {
    // The reference is taken before the move, which leaves the pointer null.
    Component& c = *component;
    c.object_ = this;
    components_.push_back(std::move(component));
    // What these flags recorded for the earlier components need not hold for the new one.
    noUpdates_ = noLateUpdates_ = false;
    if (scene_->activated() && activeInHierarchy()) scene_->EnableComponent(c);
}

}  // namespace engine
