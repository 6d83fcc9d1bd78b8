#include "engine/core/App.h"

#include <algorithm>
#include <vector>

#include "engine/core/MainThread.h"
#include "engine/core/Prefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
};

std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}
int gNextHook = 1;
bool gPaused = false;

void RunHooks(FramePhase phase) {
    auto& hooks = Hooks();
    for (size_t i = 0; i < hooks.size(); ++i)
        if (hooks[i].phase == phase) hooks[i].fn();
}

}  // namespace

int App::AddHook(FramePhase phase, std::function<void()> fn) {
    Hooks().push_back({gNextHook, phase, std::move(fn)});
    return gNextHook++;
}

void App::RemoveHook(int id) {
    std::erase_if(Hooks(), [id](const Hook& h) { return h.id == id; });
}

// One frame, in this order:
//  1. Time advances: unscaled step in, frame time = step x time scale.
//  2. Input hooks: input polled (or scripted input applied), the music time fixed.
//     Then the main-thread queue is drained: completions handed back by other threads
//     (MainThread::Post) run here, the one point of the frame where they do.
//  3. First-frame calls (OnStart) of components enabled since the last frame.
//  4. Physics step: bodies move; contact and trigger call-ins.
//  5. Every-frame calls (OnUpdate).
//  6. Timed routines resumed whose wait is over.
//  7. Late calls (OnLateUpdate): the camera follows here.
//  8. End of frame: removals that are due, then a requested scene switch.
//  9. Preference writes that found the store locked are tried again (never waiting).
// 10. EndFrame hooks, then Draw hooks.
void App::Frame(float unscaledStep) {
    Time::Advance(unscaledStep);
    RunHooks(FramePhase::Input);
    MainThread::Drain();
    if (Scene* s = SceneManager::ActiveScene()) {
        s->RunStarts();
        s->RunPhysics(Time::deltaTime);
        s->RunUpdates();
        s->RunRoutines();
        s->RunLateUpdates();
        s->RunEndOfFrame();
    }
    SceneManager::ProcessEndOfFrame();
    Prefs::WritePending();
    RunHooks(FramePhase::EndFrame);
    RunHooks(FramePhase::Draw);
}

void App::SetPaused(bool paused) {
    if (gPaused == paused) return;
    gPaused = paused;
    if (Scene* s = SceneManager::ActiveScene()) s->BroadcastAppPause(paused);
}

bool App::paused() { return gPaused; }

void App::Shutdown() {
    MainThread::Drain();  // completions still due see the scene they were meant for
    if (Scene* s = SceneManager::ActiveScene()) s->BroadcastAppQuit();
    SceneManager::Shutdown();
    // What OnAppQuit stored, and anything still waiting on a lock, reaches the disk.
    Prefs::Flush(Prefs::kQuitWait);
}

void App::ResetForTests() {
    SceneManager::ResetForTests();
    Hooks().clear();
    MainThread::ResetForTests();
    gPaused = false;
    quitRequested_ = false;
    Time::ResetForTests();
}

}  // namespace engine
