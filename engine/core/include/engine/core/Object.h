// engine/core Object: objects of a scene, their transform and their components.
//
// Call-in moments a Component receives, in this order over its life:
//   OnCreate      once, when its object is first active in the hierarchy
//   OnEnable      each time it becomes enabled and active
//   OnStart       once, on the first frame it is enabled, before its first OnUpdate
//   OnUpdate      every frame (then OnLateUpdate after timed routines)
//   OnContactBegin / OnContactEnd / OnTriggerEnter   from the physics step
//   OnAppPause(bool) / OnAppQuit   from the host
//   OnDisable     each time it stops being enabled and active
//   OnDestroy     once, when it or its object is removed
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {

class Object;
class Scene;
class Collider;
struct Contact;

class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}

    Object& gameObject() const { return owner_; }

    Vec3 position() const;
    void SetPosition(Vec3 p);
    Vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    Quat rotation() const;
    void SetRotation(Quat q);
    Quat localRotation() const { return localRotation_; }
    void SetLocalRotation(Quat q) { localRotation_ = q; }
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 deg) { SetRotation(Quat::Euler(deg)); }
    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }
    Vec3 lossyScale() const;

    void Translate(Vec3 delta) { SetPosition(position() + delta); }
    void Rotate(Vec3 eulerDeg) { SetLocalRotation(localRotation_ * Quat::Euler(eulerDeg)); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }
    Vec3 forward() const { return rotation() * Vec3::Forward(); }

    Transform* parent() const { return parent_; }
    // Keeps the world position and rotation unless worldStays is false.
    void SetParent(Transform* newParent, bool worldStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform& GetChild(int index) const { return *children_.at(index); }
    Transform* Find(std::string_view childName) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    const std::vector<Transform*>& children() const { return children_; }

private:
    friend class Scene;
    Object& owner_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

class Component {
public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& gameObject() const { return *object_; }
    Transform& transform() const;
    Scene& scene() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return live_; }

    template <class T>
    T* GetComponent() const;

    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    const std::shared_ptr<Lifetime>& lifetime() const { return lifetime_; }

    // Call-in moments (see the banner above).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    // A component that does not override these is found out on its first frame and
    // never called again (the scene skips it, and an object with no other): a game scene
    // holds a thousand objects, the interface's most of them, and few do anything each
    // frame.
    virtual void OnUpdate() { noUpdate_ = true; }
    virtual void OnLateUpdate() { noLateUpdate_ = true; }
    virtual void OnContactBegin(const Contact&) {}
    virtual void OnContactEnd(const Contact&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnAppPause(bool /*paused*/) {}
    virtual void OnAppQuit() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Object;
    friend class Scene;
    Object* object_ = nullptr;
    std::shared_ptr<Lifetime> lifetime_;
    bool enabled_ = true;
    bool live_ = false;     // OnEnable called and OnDisable not yet
    bool created_ = false;  // OnCreate called
    bool started_ = false;  // OnStart called
    bool destroyed_ = false;
    bool noUpdate_ = false;      // its OnUpdate is the default, which does nothing
    bool noLateUpdate_ = false;  // the same for OnLateUpdate
};

class Object {
public:
    Object(Scene& scene, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    std::string tag = "Untagged";
    bool CompareTag(std::string_view t) const { return tag == t; }

    Scene& scene() const { return *scene_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool value);
    bool IsBeingRemoved() const { return removing_; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        Attach(std::move(owned));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    // Depth first, this object included; inactive children too when includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy())
            if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy())
            for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : transform_.children())
            child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Object* o = this; o; o = o->transform_.parent() ? &o->transform_.parent()->gameObject() : nullptr)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    const std::shared_ptr<Lifetime>& lifetime() const { return lifetime_; }

private:
    friend class Scene;
    friend class Transform;
    void Attach(std::unique_ptr<Component> component);

    Scene* scene_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<Lifetime> lifetime_;
    bool activeSelf_ = true;
    bool removing_ = false;
    // None of its components updates (late); cleared when one is added.
    bool noUpdates_ = false, noLateUpdates_ = false;
    // Its components that are live: none in a hidden panel, whose object the frame skips.
    int liveComponents_ = 0;
};

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}

// A recipe for objects: Instantiate copies it into a new object. Scene data authors
// templates (the note, the spike, a particle burst) as build functions.
struct Template {
    std::string name;
    std::function<void(Object& root)> build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace engine
