/*
 * Moves a choice made in the menu into the statics that the next run reads. OnStart first puts
 * those statics back to their defaults, SetSceneToLoad then keeps the chosen song and shows its
 * marks, and LoadLevel copies song and difficulty to GameVariables before asking for the game
 * scene.
 */
#include "game/menus/MainMenu.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GroupOpacity.h"
#include "game/audio/MyMusicController.h"
#include "game/chart/SongInfo.h"
#include "game/core/GameController.h"
#include "game/effects/Levitate.h"
#include "game/flow/LoadingController.h"
#include "game/values/GameVariables.h"

void MainMenu::OnStart() {
    GameVariables::useObstacules = true;
    engine::Time::targetFrameRate = 60;
    if (MyMusicController* m = music.get()) m->ResetValuesParam();
    engine::Time::timeScale = 1;
    GameVariables::songSpeed = 1;
    GameVariables::songRepeat = 0;
    GameController::ForgetCarriedRun();
}

void MainMenu::SetSceneToLoad(std::shared_ptr<SongInfo> song) {
    using D = SongInfo::GAME_DIFFICULT;
    // A null song is kept too, replacing the earlier choice, so LoadLevel then refuses to start.
    songToLoad = std::move(song);
    if (!songToLoad) return;
    // Marks are only ever shown here, never hidden.
    const std::pair<engine::Image*, D> marks[] = {
        {checkMarkEasy.get(), D::EASY}, {checkMarkMedium.get(), D::MEDIUM}, {checkMarkHard.get(), D::HARD}};
    for (auto [mark, d] : marks)
        if (mark && songToLoad->GetNoteCatch(d) > 0) mark->SetEnabled(true);
}

void MainMenu::LoadLevel() {
    if (starting_) return;
    if (!songToLoad) {
        engine::Log::Warning("Play with no song chosen: the song list is empty");
        return;
    }
    // Set only after the song check, so a Play without a song can be tried again; nothing here
    // lowers it afterwards.
    starting_ = true;
    if (engine::GroupOpacity* g = controls.get()) g->interactable = false;
    GameVariables::songToLoad = songToLoad;
    // A number outside 0 to 2 is not cast: the difficulty set earlier stays in force.
    if (diffucult >= 0 && diffucult <= 2)
        GameVariables::dIFFICULT = static_cast<GameController::GAME_DIFFICULT>(diffucult);
    LoadingController::LoadSceneStatic(kGameScene);
}

void MainMenu::EVENT_Play(const std::string& scene) { LoadingController::LoadSceneStatic(scene); }

void MainMenu::EVENT_Exit() { engine::App::Quit(); }

void MainMenu::StartLevitateAllNotes() {
    for (const auto& l : levitateNotes)
        if (Levitate* levitate = l.get()) levitate->StartLevitate();
}
