#include "game/flow/LoadingController.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/values/GameVariables.h"

namespace {

// The loading image turns clockwise on screen at this many degrees a second.
constexpr float kTurnDegreesPerSecond = 100.0f;
// A beat of real time before the load starts, so the tip is on screen before the
// target's building takes the frame.
constexpr float kPauseBeforeLoad = 0.25f;

}  // namespace

void LoadingController::Request(const std::string& target) {
    if (requestFrame_ == engine::Time::frameCount) {
        engine::Log::Info("a scene switch is already asked for in this frame; \"" + target + "\" is not loaded");
        return;
    }
    requestFrame_ = engine::Time::frameCount;
    SceneToLoad = target;
    engine::SceneManager::LoadScene(kLoadingScene);
}

void LoadingController::LoadSceneStatic(const std::string& scene) { Request(scene); }

void LoadingController::LoadSceneStatic(int index) {
    const auto loaded = engine::SceneManager::LoadedSceneNames();
    if (index < 0 || index >= static_cast<int>(loaded.size())) {
        engine::Log::Error("there is no loaded scene at position " + std::to_string(index) + " (" +
                           std::to_string(loaded.size()) + " loaded); no scene is loaded");
        return;
    }
    Request(loaded[static_cast<size_t>(index)]);
}

void LoadingController::RestartSceneStatic() { Request(engine::SceneManager::ActiveSceneName()); }

std::string LoadingController::GetRandomTip() const {
    const auto& tips = GameVariables::lang == GameVariables::Language::PORTUGUESE ? tipsPortuguese : tipsEnglish;
    if (tips.empty()) {
        engine::Log::Error("the loading screen has no tips for the current language");
        return "";
    }
    return engine::Random::Pick(tips);
}

bool LoadingController::TouchedThisFrame() {
    using engine::Input;
    for (const engine::Touch& t : Input::touches())
        if (t.phase == engine::TouchPhase::Began) return true;
    if (Input::anyKeyDown()) return true;
    for (int b = 0; b < static_cast<int>(engine::MouseButton::Count); ++b)
        if (Input::GetMouseButtonDown(static_cast<engine::MouseButton>(b))) return true;
    for (int b = 0; b < static_cast<int>(engine::GamepadButton::Count); ++b)
        if (Input::GetGamepadButtonDown(static_cast<engine::GamepadButton>(b))) return true;
    return false;
}

void LoadingController::OnStart() { StartRoutine(LoadingScreen()); }

engine::Routine LoadingController::LoadingScreen() {
    if (!isThisALoadScene) co_return;
    if (txtClickToConitnue) txtClickToConitnue->SetActive(false);
    // An empty target is the main menu already here, so the app's first screen asks
    // for what the menu asks for. A target that names no scene would hold this screen
    // for good; the menu is the way back.
    std::string target = SceneToLoad.empty() ? kMainMenu : SceneToLoad;
    if (!engine::SceneManager::Has(target) && engine::SceneManager::Has(kMainMenu)) {
        engine::Log::Error("there is no scene named \"" + target + "\"; loading the main menu instead");
        target = kMainMenu;
    }
    const bool noTouchAsked =
        std::find(doNotClickToContinueAt.begin(), doNotClickToContinueAt.end(), target) != doNotClickToContinueAt.end();
    if (noTouchAsked) {
        clickToContinue = false;
        if (tipsText) tipsText->text = "";
    } else if (tipsText) {
        tipsText->text = GetRandomTip();
    }
    co_await engine::WaitRealSeconds(kPauseBeforeLoad);
    // Starting the app in the loading scene names no target: it is the menu from here on.
    SceneToLoad = target;
    load_ = engine::SceneManager::LoadSceneAsync(SceneToLoad);
    if (clickToContinue) load_->allowSceneActivation = false;
    StartRoutine(TurnLoadingImage(load_));
    const auto load = load_;
    while (!load->isDone) {
        if (clickToContinue && load->progress >= 0.9f) {
            if (txtClickToConitnue) txtClickToConitnue->SetActive(true);
            if (loadingNote) loadingNote->gameObject().SetActive(false);
            if (TouchedThisFrame()) {
                if (waitTimeAferClick > 0) co_await engine::WaitSeconds(waitTimeAferClick);
                load->allowSceneActivation = true;
            }
        }
        co_await engine::NextFrame{};
    }
}

engine::Routine LoadingController::TurnLoadingImage(std::shared_ptr<engine::SceneLoad> load) {
    while (!load->isDone) {
        // While the scene waits for data from afar (a song's music in the browser), the
        // ring's dots come on one by one with the share of it that has arrived.
        if (engine::Image* ring = loadingNote.get()) {
            const bool waiting = load->dataProgress < 1;
            ring->type = waiting ? engine::Image::Type::Filled : engine::Image::Type::Simple;
            ring->fillMethod = engine::Image::FillMethod::Radial360;
            ring->fillAmount = waiting ? load->dataProgress : 1.0f;
        }
        // Our interface turns counter-clockwise for a positive angle about the axis
        // toward the viewer, hence the minus.
        if (loadingNote) loadingNote->transform().Rotate({0, 0, -kTurnDegreesPerSecond * engine::Time::deltaTime});
        co_await engine::NextFrame{};
    }
}
