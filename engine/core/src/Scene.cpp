/*
 * Keeps a scene's objects, tells their components when they are created, switched and removed, and
 * runs the timed routines they own. Instantiate and Activate lead to EnableComponent, which queues
 * a component for RunStarts; the update loops then call only components that are live and started.
 * Destroy merely queues, and RunEndOfFrame does the removal and frees the memory, so object
 * pointers used in a frame's loops stay valid until then. Call-ins may create, switch off or
 * destroy things in the middle of a loop, which is why many loops go by index or over a copied
 * list.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

Scene::Scene(std::string name) : name_(std::move(name)) {}

// After an explicit Teardown, as SceneManager does, this second call returns at once on
// tearingDown_.
Scene::~Scene() { Teardown(); }

// A message "bad index" thrown in OnStart on an object named Door is logged as: bad index (in
// OnStart of object "Door").
void Scene::ReportFailure(const Component& c, const char* moment, const char* what) {
    Log::Exception(std::string(what) + " (in " + moment + " of object \"" + c.gameObject().name + "\")");
}

// ---- creation ----------------------------------------------------------------------

Object& Scene::CreateObject(std::string objectName, Transform* parent) {
    // The vector holds pointers, so the returned reference survives its growth when more objects
    // are created.
    objects_.push_back(std::make_unique<Object>(*this, std::move(objectName)));
    Object& o = *objects_.back();
    if (parent) o.transform().SetParent(parent, false);
    return o;
}

Object* Scene::Instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent, std::string_view who) {
    if (!t) {
        Log::Error("missing template" + (t.name.empty() ? std::string() : " \"" + t.name + "\"") +
                   (who.empty() ? std::string() : " needed by object \"" + std::string(who) + "\""));
        return nullptr;
    }
    // Build with the call-ins held back, so every component of the copy exists (and
    // its fields are set) before the first of them hears OnCreate.
    bool wasActivated = activated_;
    activated_ = false;
    Object& root = CreateObject(t.name);
    try {
        t.build(root);
    } catch (const std::exception& e) {
        // A builder that throws leaves root with what it had made so far; root is still placed,
        // activated and returned.
        Log::Exception(std::string(e.what()) + " (building template \"" + t.name + "\")");
    }
    // Put back rather than set to true: a copy made before Activate, or inside another template's
    // build, must stay held back.
    activated_ = wasActivated;
    // Parent first, then placement, so the position and rotation are applied under the final
    // parent and are in place before OnCreate runs.
    if (parent) root.transform().SetParent(parent, false);
    root.transform().SetPosition(position);
    root.transform().SetRotation(rotation);
    if (activated_ && root.activeInHierarchy()) OnBecameActive(root);
    return &root;
}

Object* Scene::Instantiate(const Template& t, Transform* parent, std::string_view who) {
    return Instantiate(t, parent ? parent->position() : Vec3{}, parent ? parent->rotation() : Quat{}, parent, who);
}

void Scene::Activate() {
    if (activated_) return;
    activated_ = true;
    // Objects may be created while this runs; they are activated as they appear.
    size_t n = objects_.size();
    // Only roots are collected, because OnBecameActive reaches the children itself. The list is
    // complete before the first call-in, so a change of parent in one cannot alter which objects
    // are visited.
    std::vector<Object*> roots;
    for (size_t i = 0; i < n; ++i)
        if (!objects_[i]->transform().parent()) roots.push_back(objects_[i].get());
    for (Object* o : roots)
        if (o->activeInHierarchy() && !o->removing_) OnBecameActive(*o);
}

// OnCreate runs once, even for a component that is switched off, while OnEnable also needs
// enabled_ and an active object. Each flag is set before its call-in, so a call-in that leads back
// here does not run a second time.
void Scene::EnableComponent(Component& c) {
    if (c.destroyed_) return;
    if (!c.created_) {
        c.created_ = true;
        Guarded(c, "OnCreate", [&] { c.OnCreate(); });
    }
    // Tested after OnCreate, which may itself have switched the component or its object off.
    if (c.enabled_ && !c.live_ && c.gameObject().activeInHierarchy()) {
        c.live_ = true;
        ++c.gameObject().liveComponents_;
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
        if (!c.started_) pendingStart_.push_back(&c);
    }
}

// The live_ test pairs each OnDisable with an earlier OnEnable and keeps liveComponents_ balanced.
// The component's routines go on: they are stopped when the object goes inactive or when either is
// removed.
void Scene::DisableComponent(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    --c.gameObject().liveComponents_;
    Guarded(c, "OnDisable", [&] { c.OnDisable(); });
}

void Scene::OnBecameActive(Object& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        if (!o.activeInHierarchy()) return;  // a call-in switched it off again
        EnableComponent(*o.components_[i]);
    }
    // A copy of the list, since a call-in may add, move or detach children during the walk.
    auto children = o.transform().children();
    for (Transform* child : children)
        if (child->gameObject().activeSelf_) OnBecameActive(child->gameObject());
}

// Children that are switched off themselves are skipped with all below them: they were already
// inactive before this object changed.
void Scene::OnBecameInactive(Object& o) {
    for (auto& c : o.components_) DisableComponent(*c);
    StopRoutinesOf(o);
    auto children = o.transform().children();
    for (Transform* child : children)
        if (child->gameObject().activeSelf_) OnBecameInactive(child->gameObject());
}

// ---- removal -----------------------------------------------------------------------

void Scene::Destroy(Object* object, float delay) {
    if (!object || object->removing_) return;
    // The delay counts in Time::time: with a delay of 2 asked at time 5, the object goes in the
    // first RunEndOfFrame at time 7 or later. Until then removing_ stays false, so it is still
    // found and updated.
    if (delay > 0) {
        delayedRemoval_.push_back({Ref<Object>(object), Time::time + delay});
        return;
    }
    // removing_ hides the object from the finders and update loops at once and keeps it from being
    // queued again; its components still hear OnDisable and OnDestroy later.
    object->removing_ = true;
    pendingRemoval_.push_back(object);
}

void Scene::Destroy(Component* component) {
    if (!component || component->destroyed_) return;
    pendingComponentRemoval_.push_back(component);
}

// Works in two passes over the whole subtree: everything is disabled and its routines stopped
// before the first OnDestroy, so no OnDestroy runs beside a component that is still live. The
// memory stays until RunEndOfFrame erases the objects.
void Scene::RemoveNow(Object& root) {
    std::vector<Object*> subtree{&root};
    for (size_t i = 0; i < subtree.size(); ++i)
        for (Transform* c : subtree[i]->transform().children()) subtree.push_back(&c->gameObject());
    for (Object* o : subtree) {
        o->removing_ = true;
        for (auto& c : o->components_) DisableComponent(*c);
        StopRoutinesOf(*o);
    }
    for (Object* o : subtree) {
        for (auto& c : o->components_) {
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->created_) Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
            c->lifetime_->alive = false;
        }
        o->lifetime_->alive = false;
        for (SceneSystem* s : systemOrder_) s->OnObjectRemoved(*o);
    }
    // Only the root is unlinked from outside; the links inside the subtree go with its objects.
    if (Transform* p = root.transform().parent()) std::erase(p->children_, &root.transform());
    root.transform().parent_ = nullptr;
}

void Scene::RunEndOfFrame() {
    // An object that went away before its time leaves an empty Ref here, and the erase below drops
    // that entry.
    for (auto& d : delayedRemoval_)
        if (Object* o = d.object.get(); o && Time::time >= d.at && !o->removing_) {
            o->removing_ = true;
            pendingRemoval_.push_back(o);
        }
    std::erase_if(delayedRemoval_, [](const DelayedRemoval& d) { return !d.object || d.object->removing_; });

    bool removedAny = false;
    // OnDestroy may remove more; loop until nothing is left.
    while (!pendingRemoval_.empty() || !pendingComponentRemoval_.empty()) {
        // The queue is emptied into a local list first, so what OnDestroy queues lands in a fresh
        // one and is handled in the next round.
        auto comps = std::move(pendingComponentRemoval_);
        pendingComponentRemoval_.clear();
        for (Component* c : comps) {
            if (c->destroyed_) continue;
            DisableComponent(*c);
            StopRoutinesOf(*c);
            c->destroyed_ = true;
            if (c->created_) Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
            c->lifetime_->alive = false;
            // This must come before the component is erased from its object, which frees it;
            // otherwise RunStarts would read a dangling pointer.
            std::erase(pendingStart_, c);
            auto& list = c->object_->components_;
            std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        auto objs = std::move(pendingRemoval_);
        pendingRemoval_.clear();
        for (Object* o : objs) {
            // A child queued along with its parent may already have gone with the parent's
            // subtree.
            if (!o->lifetime_->alive) continue;
            RemoveNow(*o);
            removedAny = true;
        }
    }
    // Objects are freed only after all queues are empty, as the loops above still read their
    // flags. pendingStart_ is cleaned before objects_ because its test reads the components that
    // objects_ frees.
    if (removedAny) {
        std::erase_if(pendingStart_, [](Component* c) { return c->destroyed_; });
        std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->done && !e->running; });
        std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return !o->lifetime_->alive; });
    }
}

void Scene::Teardown() {
    if (tearingDown_) return;
    tearingDown_ = true;
    // Roots are enough, since RemoveNow takes their subtrees along. A root that Destroy had
    // already queued is queued twice, and the alive test skips the second.
    std::vector<Object*> roots;
    for (auto& o : objects_)
        if (!o->transform().parent() && o->lifetime_->alive) roots.push_back(o.get());
    for (Object* o : roots) {
        o->removing_ = true;
        pendingRemoval_.push_back(o);
    }
    RunEndOfFrame();
    // Remaining coroutine frames are destroyed while the systems still exist; systems_ must also
    // outlast RunEndOfFrame, where RemoveNow calls them.
    for (auto& e : routines_)
        if (e->root) {
            e->root.destroy();
            e->root = {};
        }
    routines_.clear();
    objects_.clear();
    systemOrder_.clear();
    systems_.clear();
    pendingStart_.clear();
}

// ---- frame phases --------------------------------------------------------------------

void Scene::RunStarts() {
    // The size is read anew each time, so components enabled by an OnStart are started in this
    // same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        // One switched off before its turn is dropped here; EnableComponent queues it again when
        // it comes back, because started_ is still false. The started_ test also covers a
        // component queued twice by being switched off and on.
        if (c->started_ || !c->live_ || c->destroyed_) continue;
        c->started_ = true;
        Guarded(*c, "OnStart", [&] { c->OnStart(); });
    }
    pendingStart_.clear();
}

void Scene::RunPhysics(float dt) {
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->OnPhysicsStep(*this, dt);
}

// A component is live only while it is enabled and its object is active in the
// hierarchy (switching an object or a parent off takes its components out at once), so
// the frame's loops ask the component and never walk up the parents.
void Scene::RunUpdates() {
    size_t n = objects_.size();  // objects made this frame wait for their first frame
    for (size_t i = 0; i < n; ++i) {
        Object& o = *objects_[i];
        if (o.removing_ || o.noUpdates_ || o.liveComponents_ == 0) continue;
        // Set before the live_ and started_ tests, so a component that is merely off keeps its
        // object in the loop. Only when every component has noUpdate_ is the whole object skipped
        // in later frames.
        bool any = false;
        for (size_t j = 0; j < o.components_.size(); ++j) {
            Component& c = *o.components_[j];
            if (c.noUpdate_) continue;
            any = true;
            if (c.live_ && c.started_) Guarded(c, "OnUpdate", [&] { c.OnUpdate(); });
        }
        if (!any) o.noUpdates_ = true;
    }
}

void Scene::RunLateUpdates() {
    // Objects made during RunUpdates are counted here, but the started_ test holds their
    // components back until RunStarts has reached them.
    size_t n = objects_.size();
    for (size_t i = 0; i < n; ++i) {
        Object& o = *objects_[i];
        if (o.removing_ || o.noLateUpdates_ || o.liveComponents_ == 0) continue;
        bool any = false;
        for (size_t j = 0; j < o.components_.size(); ++j) {
            Component& c = *o.components_[j];
            if (c.noLateUpdate_) continue;
            any = true;
            if (c.live_ && c.started_) Guarded(c, "OnLateUpdate", [&] { c.OnLateUpdate(); });
        }
        if (!any) o.noLateUpdates_ = true;
    }
}

void Scene::BroadcastAppPause(bool paused) {
    for (size_t i = 0; i < objects_.size(); ++i)
        for (auto& c : objects_[i]->components_)
            if (c->live_) Guarded(*c, "OnAppPause", [&] { c->OnAppPause(paused); });
}

void Scene::BroadcastAppQuit() {
    // Unlike the pause call, this also reaches components that are switched off, provided they
    // have had OnCreate.
    for (size_t i = 0; i < objects_.size(); ++i)
        for (auto& c : objects_[i]->components_)
            if (c->created_ && !c->destroyed_) Guarded(*c, "OnAppQuit", [&] { c->OnAppQuit(); });
}

// ---- find ----------------------------------------------------------------------------

Object* Scene::Find(std::string_view objectName) const {
    // A linear search in order of creation: among objects of the same name the oldest active one
    // wins.
    for (auto& o : objects_)
        if (!o->removing_ && o->name == objectName && o->activeInHierarchy()) return o.get();
    return nullptr;
}

Object* Scene::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->removing_ && o->tag == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<Object*> Scene::FindObjectsWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (!o->removing_ && o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

// ---- timed routines -------------------------------------------------------------------

RoutineHandle Scene::StartRoutine(Component& owner, Routine routine) {
    if (!routine.Valid()) return {};
    if (!owner.gameObject().activeInHierarchy() || owner.destroyed_) {
        Log::Warning("a routine cannot start on inactive object \"" + owner.gameObject().name + "\"");
        return {};
    }
    auto entry = std::make_unique<RoutineEntry>();
    // The entry sits behind a pointer, so the address stored in the promise holds when routines_
    // grows, which can happen as early as the ResumeEntry below.
    RoutineEntry& e = *entry;
    e.id = nextRoutineId_++;
    e.owner = &owner;
    e.ownerLife = owner.lifetime();
    e.ownerObject = &owner.gameObject();
    e.root = e.leaf = routine.Release();
    e.root.promise().entry = &e;
    routines_.push_back(std::move(entry));
    ResumeEntry(e);  // runs at once up to its first wait
    return {e.id};
}

// While running is set, StopRoutine only marks the entry, because a coroutine must not be
// destroyed while it executes; the frame is then destroyed here once resume returns. The old wait
// is cleared first, and the next awaiter fills in a new one.
void Scene::ResumeEntry(RoutineEntry& e) {
    e.running = true;
    e.wait = {};
    e.leaf.resume();
    e.running = false;
    if (e.root && e.root.done()) {
        if (auto ex = e.root.promise().exception) {
            try {
                std::rethrow_exception(ex);
            } catch (const std::exception& err) {
                // The entry may outlast its owner, so the shared alive flag is read before owner
                // is touched.
                if (e.ownerLife->alive)
                    ReportFailure(*e.owner, "a timed routine", err.what());
                else
                    Log::Exception(err.what());
            }
        }
        e.done = true;
    }
    if (e.done || e.stopped) {
        e.done = true;
        if (e.root) {
            e.root.destroy();
            e.root = {};
        }
    }
}

// For a wait of 0.5 seconds begun in frame 10 at time 2.0, until is 2.5: frame 10 is refused by
// its number, and the first later frame at time 2.5 or more lets it go. With 0 seconds it resumes
// in frame 11.
bool Scene::WaitSatisfied(const RoutineEntry& e) const {
    if (Time::frameCount <= e.wait.frame) return false;  // every wait lasts at least to the next frame
    switch (e.wait.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame: return true;
        case RoutineWait::Kind::ScaledUntil: return Time::time >= e.wait.until;
        case RoutineWait::Kind::RealUntil: return Time::realtimeSinceStartup >= e.wait.until;
        case RoutineWait::Kind::Condition: return e.wait.condition && e.wait.condition();
    }
    return true;
}

void Scene::RunRoutines() {
    // A resumed routine may start others, which grows the list, hence the index. Those are reached
    // in this pass too, but a wait they have just begun carries the current frame and is not yet
    // satisfied. Finished entries are erased after the loop, so no index shifts.
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineEntry& e = *routines_[i];
        if (e.done || e.running) continue;
        if (!e.ownerLife->alive) {
            StopRoutine({e.id});
            continue;
        }
        bool ready = false;
        try {
            ready = WaitSatisfied(e);
        } catch (const std::exception& err) {
            // A condition that throws ends its routine, so the same error is not logged again each
            // frame.
            ReportFailure(*e.owner, "a routine's wait condition", err.what());
            StopRoutine({e.id});
            continue;
        }
        if (ready) ResumeEntry(*routines_[i]);
    }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->done && !e->running; });
}

void Scene::StopRoutine(RoutineHandle handle) {
    if (!handle) return;
    for (auto& e : routines_) {
        if (e->id != handle.id || e->done) continue;
        // For a running entry this mark is all that happens here; ResumeEntry finishes the job.
        // The entry itself stays in the list, marked done, until a later sweep.
        e->stopped = true;
        if (!e->running) {
            e->done = true;
            if (e->root) {
                e->root.destroy();
                e->root = {};
            }
        }
        return;
    }
}

void Scene::StopRoutinesOf(const Component& owner) {
    for (size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->owner == &owner) StopRoutine({routines_[i]->id});
}

void Scene::StopRoutinesOf(const Object& object) {
    for (size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->ownerObject == &object) StopRoutine({routines_[i]->id});
}

size_t Scene::RoutineCount() const {
    // Finished entries that still wait for the sweep are not counted.
    size_t n = 0;
    for (auto& e : routines_) n += !e->done;
    return n;
}

}  // namespace engine
