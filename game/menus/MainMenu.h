// game/menus MainMenu: the main menu's own behaviour. Its first frame ends whatever an
// earlier run carried over (endless speed and repeats, carried points, lives and
// streak, the no-obstacles choice); LoadLevel starts a run of the song and difficulty
// the details panel chose, through the loading screen, once: a second Play, or a card
// tapped while the switch is under way, changes nothing.
// Depends on engine/core, engine/ui, GameVariables, GameController, PointsController,
// MyMusicController, Levitate and LoadingController.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/values/SceneNames.h"

namespace engine {
class GroupOpacity;
class Image;
}  // namespace engine
class Levitate;
class MyMusicController;
class SongInfo;

class MainMenu : public engine::Component {
public:
    static constexpr const char* kGameScene = SceneNames::kGameScene;

    std::shared_ptr<SongInfo> songToLoad;  // set by the details panel
    int diffucult = 0;                     // a GAME_DIFFICULT value, set by the details panel
    engine::Ref<engine::Image> checkMarkEasy;
    engine::Ref<engine::Image> checkMarkMedium;
    engine::Ref<engine::Image> checkMarkHard;
    engine::Ref<MyMusicController> music;
    std::vector<engine::Ref<Levitate>> levitateNotes;
    // The menu's controls: they take no more touches or keys once a run is starting.
    engine::Ref<engine::GroupOpacity> controls;

    void OnStart() override;

    void SetSceneToLoad(std::shared_ptr<SongInfo> song);
    void LoadLevel();
    void EVENT_Play(const std::string& scene);
    void EVENT_Exit();
    void StartLevitateAllNotes();
    // LoadLevel has started the switch to the run.
    bool starting() const { return starting_; }

private:
    bool starting_ = false;
};
