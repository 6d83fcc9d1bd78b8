// engine/core SceneManager: scenes registered by name with a builder, one active
// scene, switches at the end of the frame, and background loading with held
// activation (progress stops at 0.9 until activation is allowed).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

using SceneBuilder = std::function<void(Scene&)>;

struct SceneLoad {
    std::string sceneName;
    float progress = 0;  // 0 to 1; holds at 0.9 while activation is not allowed
    bool allowSceneActivation = true;
    bool isDone = false;
    // The share of the data the scene waits for that is at hand (see SetDataWait): 1
    // when it waits for none.
    float dataProgress = 1;
};

// The share (0 to 1) of the data a scene about to be loaded needs that is at hand:
// what a host fetches over a network (the browser edition's music). A background
// load builds the scene, then holds below 0.9 until this says 1.
using SceneDataWait = std::function<float(const std::string& sceneName)>;

class SceneManager {
public:
    static void Register(const std::string& name, SceneBuilder builder);
    static bool Has(const std::string& name);
    static std::vector<std::string> RegisteredNames();

    // Replaces the active scene at the end of this frame. An unknown name logs an
    // error naming it and keeps the current scene.
    static void LoadScene(const std::string& name);
    // Builds the scene over the next frames; activates it once allowed.
    static std::shared_ptr<SceneLoad> LoadSceneAsync(const std::string& name);
    // What background loads wait for; none by default (and after ResetForTests).
    static void SetDataWait(SceneDataWait wait);

    static Scene* ActiveScene();
    static std::string ActiveSceneName();
    static std::vector<std::string> LoadedSceneNames();

    // Frame loop only.
    static void ProcessEndOfFrame();
    static void Shutdown();       // tears the active scene down
    static void ResetForTests();  // forgets scenes and registrations
};

}  // namespace engine
