// engine/render RenderWorld: the per-scene list of everything that draws. Render
// components add themselves when enabled and leave when disabled, so building a
// frame never searches the scene's objects.
#pragma once
#include <algorithm>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/render/Mat4.h"

namespace engine {

class MeshRenderer;
class Camera;
class Light;
class RenderSettings;
class PostProcessVolume;
class ParticleSystem;
class TrailRenderer;
class Animator;

class RenderWorld : public SceneSystem {
public:
    template <class T>
    void Add(T* c) {
        auto& list = ListOf(c);
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    }
    template <class T>
    void Remove(T* c) {
        auto& list = ListOf(c);
        // Keep order: it is the order transparent things of equal depth draw in.
        auto it = std::find(list.begin(), list.end(), c);
        if (it != list.end()) list.erase(it);
    }

    const std::vector<MeshRenderer*>& meshRenderers() const { return meshRenderers_; }
    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<Light*>& lights() const { return lights_; }
    const std::vector<RenderSettings*>& settings() const { return settings_; }
    const std::vector<PostProcessVolume*>& postVolumes() const { return postVolumes_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    const std::vector<TrailRenderer*>& trails() const { return trails_; }
    const std::vector<Animator*>& animators() const { return animators_; }

    // The camera drawn last (highest depth): the one the player sees.
    Camera* MainCamera() const;
    // The Animator on this very object, if one is enabled.
    const Animator* AnimatorOf(const Object& o) const;
    // Object to world, with any animator pose of the object and its parents applied.
    Mat4 WorldMatrix(const Transform& t) const;

private:
    std::vector<MeshRenderer*>& ListOf(MeshRenderer*) { return meshRenderers_; }
    std::vector<Camera*>& ListOf(Camera*) { return cameras_; }
    std::vector<Light*>& ListOf(Light*) { return lights_; }
    std::vector<RenderSettings*>& ListOf(RenderSettings*) { return settings_; }
    std::vector<PostProcessVolume*>& ListOf(PostProcessVolume*) { return postVolumes_; }
    std::vector<ParticleSystem*>& ListOf(ParticleSystem*) { return particles_; }
    std::vector<TrailRenderer*>& ListOf(TrailRenderer*) { return trails_; }
    std::vector<Animator*>& ListOf(Animator*) { return animators_; }

    std::vector<MeshRenderer*> meshRenderers_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<RenderSettings*> settings_;
    std::vector<PostProcessVolume*> postVolumes_;
    std::vector<ParticleSystem*> particles_;
    std::vector<TrailRenderer*> trails_;
    std::vector<Animator*> animators_;
};

}  // namespace engine
