// engine/core Scene: the objects of one scene, their timed routines and the systems
// (physics, drawing data) that other engine modules attach to it.
// Removal always takes effect at the end of the frame, so lists stay stable while the
// frame walks them.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

// A per-scene service of another engine module (the physics world, for one).
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    virtual void OnPhysicsStep(Scene&, float /*dt*/) {}
    virtual void OnObjectRemoved(Object&) {}
};

struct RoutineEntry {
    uint64_t id = 0;
    Component* owner = nullptr;
    std::shared_ptr<Lifetime> ownerLife;
    Object* ownerObject = nullptr;
    Routine::Handle root;
    Routine::Handle leaf;  // the innermost routine: the one whose wait counts
    RoutineWait wait;
    bool done = false;
    bool stopped = false;
    bool running = false;
};

class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }

    Object& CreateObject(std::string name, Transform* parent = nullptr);
    // Copies a template into a new object. A missing template logs an error naming
    // `who` (the object that asked) and returns nullptr.
    Object* Instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent = nullptr,
                        std::string_view who = {});
    Object* Instantiate(const Template& t, Transform* parent = nullptr, std::string_view who = {});

    // Removed at the end of this frame, or once `delay` seconds of frame time passed.
    void Destroy(Object* object, float delay = 0);
    void Destroy(Component* component);

    Object* Find(std::string_view name) const;  // active objects only
    Object* FindWithTag(std::string_view tag) const;
    std::vector<Object*> FindObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (o->removing_ || (!includeInactive && !o->activeInHierarchy())) continue;
            if (T* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& o : objects_) {
            if (o->removing_ || (!includeInactive && !o->activeInHierarchy())) continue;
            for (T* t : o->GetComponents<T>()) out.push_back(t);
        }
        return out;
    }
    const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }
    size_t ObjectCount() const { return objects_.size(); }

    template <class T>
    T& System() {
        auto key = std::type_index(typeid(T));
        auto it = systems_.find(key);
        if (it == systems_.end()) {
            auto owned = std::make_unique<T>();
            T& ref = *owned;
            systems_.emplace(key, std::move(owned));
            systemOrder_.push_back(&ref);
            return ref;
        }
        return static_cast<T&>(*it->second);
    }
    template <class T>
    T* FindSystem() const {
        auto it = systems_.find(std::type_index(typeid(T)));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // --- used by the frame loop and by Component ---------------------------------
    void Activate();  // runs the creation call-ins of everything built so far
    bool activated() const { return activated_; }
    void RunStarts();
    void RunPhysics(float dt);
    void RunUpdates();
    void RunRoutines();
    void RunLateUpdates();
    void RunEndOfFrame();
    void BroadcastAppPause(bool paused);
    void BroadcastAppQuit();
    void Teardown();  // removes every object (OnDisable, OnDestroy)

    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopRoutinesOf(const Component& owner);
    void StopRoutinesOf(const Object& object);
    size_t RoutineCount() const;

    // Calls fn on a component, logging an exception (with the object's name) instead
    // of letting it escape the frame loop.
    template <class Fn>
    static void Guarded(Component& c, const char* moment, Fn&& fn);
    static void ReportFailure(const Component& c, const char* moment, const char* what);

    // Activation walk used when objects become active in the hierarchy.
    void OnBecameActive(Object& o);
    void OnBecameInactive(Object& o);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);

private:
    void RemoveNow(Object& o);
    void ResumeEntry(RoutineEntry& e);
    bool WaitSatisfied(const RoutineEntry& e) const;

    std::string name_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Component*> pendingStart_;
    std::vector<Object*> pendingRemoval_;
    struct DelayedRemoval {
        Ref<Object> object;
        double at;
    };
    std::vector<DelayedRemoval> delayedRemoval_;
    std::vector<Component*> pendingComponentRemoval_;
    std::unordered_map<std::type_index, std::unique_ptr<SceneSystem>> systems_;
    std::vector<SceneSystem*> systemOrder_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    uint64_t nextRoutineId_ = 1;
    bool activated_ = false;
    bool tearingDown_ = false;
};

template <class Fn>
void Scene::Guarded(Component& c, const char* moment, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ReportFailure(c, moment, e.what());
    }
}

}  // namespace engine
