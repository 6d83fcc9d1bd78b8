// game/flow LoadingController: the scene flow. Its static side is called from
// anywhere to switch scenes: it names the target in `SceneToLoad` and asks for
// "LoadingScene". The instance placed in the loading scene (`isThisALoadScene`) runs
// the loading screen: a random tip in the current language, a turning image, the
// target loaded in the background and, for targets that ask for it, held at 0.9
// until the player touches the screen (a click, a key or a gamepad button count too).
// Depends on engine/core (scenes, routines, random, log), engine/input, engine/ui and
// GameVariables for the language.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"
#include "engine/core/Routine.h"
#include "game/values/SceneNames.h"

namespace engine {
class Image;
class Text;
struct SceneLoad;
}  // namespace engine

class LoadingController : public engine::Component {
public:
    static constexpr const char* kLoadingScene = SceneNames::kLoadingScene;
    static constexpr const char* kMainMenu = SceneNames::kMainMenu;

    bool isThisALoadScene = false;
    engine::Ref<engine::Image> loadingNote;  // turned while the load runs
    engine::Ref<engine::Text> tipsText;
    std::vector<std::string> tipsPortuguese;
    std::vector<std::string> tipsEnglish;
    bool clickToContinue = false;
    float waitTimeAferClick = 0;                     // seconds of game time between the touch and the new scene
    engine::Ref<engine::Object> txtClickToConitnue;  // the prompt; may be absent
    // Target scenes that ask for no touch and show no tip.
    std::vector<std::string> doNotClickToContinueAt;

    // The scene the next loading screen loads; empty means the main menu.
    static inline std::string SceneToLoad;
    static inline engine::Resettable SceneToLoadReset{SceneToLoad};

    // ---- the static side: switches from anywhere -----------------------------------------
    static void LoadSceneStatic(const std::string& scene);
    // The scene at `index` of the loaded scenes (0: the active one). An index that
    // names no loaded scene is logged as an error and changes nothing.
    static void LoadSceneStatic(int index);
    static void RestartSceneStatic();
    void LoadScene(const std::string& scene) { LoadSceneStatic(scene); }
    void LoadScene(int index) { LoadSceneStatic(index); }
    void RestartScene() { RestartSceneStatic(); }

    // One tip of the current language's list, uniformly; "" when the list is empty.
    std::string GetRandomTip() const;

    // What the loading screen takes as the player's touch: a touch (or a click) that
    // begins this frame, a key or a mouse or gamepad button that goes down.
    static bool TouchedThisFrame();

    // The load started by this screen; none before it starts.
    const std::shared_ptr<engine::SceneLoad>& load() const { return load_; }

    void OnStart() override;

private:
    engine::Routine LoadingScreen();
    engine::Routine TurnLoadingImage(std::shared_ptr<engine::SceneLoad> load);
    static void Request(const std::string& target);

    std::shared_ptr<engine::SceneLoad> load_;
    // A second request in the frame of the first (a double tap on Play, a card tapped
    // in the same frame) is dropped, so one tap starts one switch.
    static inline long long requestFrame_ = -1;
    static inline engine::Resettable requestFrameReset{requestFrame_};
};
