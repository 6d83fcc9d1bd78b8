/*
 * Holds the active scene and the scenes being loaded, and switches between them in
 * ProcessEndOfFrame. LoadScene only records a name, so the scene that asks for a switch is not
 * torn down under its own running code. LoadSceneAsync queues a request that is built in one call
 * and then held until its data and allowSceneActivation let it through.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

struct AsyncLoad {
    std::shared_ptr<SceneLoad> op;
    std::unique_ptr<Scene> staged;
};

struct State {
    std::map<std::string, SceneBuilder> builders;
    std::unique_ptr<Scene> active;
    std::string pendingName;
    bool pending = false;
    std::vector<AsyncLoad> async;
    SceneDataWait dataWait;
};

State& S() {
    static State s;
    return s;
}

// A builder that throws still yields a scene, with whatever it had made by then. Nothing is
// activated here.
std::unique_ptr<Scene> Build(const std::string& name) {
    auto scene = std::make_unique<Scene>(name);
    try {
        S().builders.at(name)(*scene);
    } catch (const std::exception& e) {
        Log::Exception(std::string(e.what()) + " (building scene \"" + name + "\")");
    }
    return scene;
}

// Whether a built scene still waits for its data; its progress runs from 0.5 to 0.9
// with the data's, so a screen that waits for 0.9 waits for the data too.
bool Waiting(State& s, AsyncLoad& a) {
    if (!s.dataWait) return false;
    const float share = std::clamp(s.dataWait(a.op->sceneName), 0.0f, 1.0f);
    a.op->dataProgress = share;
    if (share >= 1) {
        a.op->progress = 0.9f;
        return false;
    }
    // Data that is half there gives 0.5 + 0.4 * 0.5 = 0.7.
    a.op->progress = 0.5f + 0.4f * share;
    return true;
}

void MakeActive(std::unique_ptr<Scene> next) {
    // The old scene is torn down while it is still the active one, so its OnDestroy call-ins can
    // find it through ActiveScene. The new one is in place before Activate for the same reason.
    if (S().active) S().active->Teardown();
    S().active.reset();
    S().active = std::move(next);
    Time::timeSinceLevelLoad = 0;
    S().active->Activate();
}

}  // namespace

void SceneManager::Register(const std::string& name, SceneBuilder builder) { S().builders[name] = std::move(builder); }

bool SceneManager::Has(const std::string& name) { return S().builders.count(name) != 0; }

std::vector<std::string> SceneManager::RegisteredNames() {
    std::vector<std::string> out;
    for (auto& [name, b] : S().builders) out.push_back(name);
    return out;
}

void SceneManager::LoadScene(const std::string& name) {
    if (!Has(name)) {
        Log::Error("there is no scene named \"" + name + "\"; staying in \"" + ActiveSceneName() + "\"");
        return;
    }
    S().pendingName = name;
    S().pending = true;
}

std::shared_ptr<SceneLoad> SceneManager::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<SceneLoad>();
    op->sceneName = name;
    if (!Has(name)) {
        Log::Error("there is no scene named \"" + name + "\"; staying in \"" + ActiveSceneName() + "\"");
        op->allowSceneActivation = false;
        return op;  // never completes, like a load that cannot start
    }
    S().async.push_back({op, nullptr});
    return op;
}

Scene* SceneManager::ActiveScene() { return S().active.get(); }

std::string SceneManager::ActiveSceneName() { return S().active ? S().active->name() : std::string(); }

std::vector<std::string> SceneManager::LoadedSceneNames() {
    std::vector<std::string> out;
    if (S().active) out.push_back(S().active->name());
    for (auto& a : S().async)
        if (a.staged) out.push_back(a.staged->name());
    return out;
}

void SceneManager::ProcessEndOfFrame() {
    State& s = S();
    if (s.pending) {
        // Cleared before the switch, so a LoadScene called by the builder or by a call-in of the
        // new scene is kept for the next frame.
        s.pending = false;
        s.async.clear();  // a direct switch replaces any load in progress
        MakeActive(Build(s.pendingName));
        return;
    }
    if (s.async.empty()) return;
    // Requests are served one at a time in order: a front one that may not activate yet holds back
    // all behind it.
    AsyncLoad& a = s.async.front();
    if (!a.staged) {
        // Built on the frame after the request; its objects hear nothing until activation.
        a.op->progress = 0.5f;
        a.staged = Build(a.op->sceneName);
        a.op->progress = 0.9f;
        // Only brings the progress up to date; even with its data ready the scene activates in a
        // later call.
        if (s.dataWait) Waiting(s, a);
        return;
    }
    if (Waiting(s, a) || !a.op->allowSceneActivation) return;
    // `a` refers into the vector, so both parts are taken out before the erase. The erase comes
    // before MakeActive because call-ins there may queue new loads.
    auto op = a.op;
    auto staged = std::move(a.staged);
    s.async.erase(s.async.begin());
    MakeActive(std::move(staged));
    op->progress = 1.0f;
    op->isDone = true;
}

void SceneManager::SetDataWait(SceneDataWait wait) { S().dataWait = std::move(wait); }

// The registered builders and the data wait are kept, so scenes can be loaded again afterwards.
void SceneManager::Shutdown() {
    State& s = S();
    s.async.clear();
    s.pending = false;
    if (s.active) s.active->Teardown();
    s.active.reset();
}

void SceneManager::ResetForTests() {
    Shutdown();
    S().builders.clear();
    S().dataWait = nullptr;
}

}  // namespace engine
