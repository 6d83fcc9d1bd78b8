// game/menus CompleteSongInfo and CostumDropdown: the song details panel of the main
// menu. It shows the song picked from the list (name, artist, picture), the difficulty
// choice, the chart's note count and the player's caught-notes record on it, and the
// no-obstacles switch, which opens once two notes have been caught on each difficulty.
// What it shows is what the menu's LoadLevel turns into a run. Each entry of the open
// difficulty list carries a CostumDropdown: a mark lit when a note of the song has been
// caught on that entry's difficulty.
// Depends on engine/ui, SongInfo, MainMenu and GameVariables.
#pragma once
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/values/RunTypes.h"

namespace engine {
class Dropdown;
class Image;
class Text;
}  // namespace engine
class MainMenu;
class SongInfo;

class CompleteSongInfo : public engine::Component {
public:
    std::shared_ptr<SongInfo> song;
    engine::Ref<MainMenu> menu;
    engine::Ref<engine::Text> songNameTxt;
    engine::Ref<engine::Text> artistNameTxt;
    engine::Ref<engine::Image> songImage;
    engine::Ref<engine::Text> totalNotesTxt;
    engine::Ref<engine::Text> catchNotesTxt;
    engine::Ref<engine::Dropdown> dropDifficult;       // option i is GAME_DIFFICULT i
    engine::Ref<engine::Image> obstaculesToggleImage;  // shown while obstacles are on
    engine::Ref<engine::Object> lockModeScreen;        // the no-obstacles mode is not open yet

    void OnEnable() override { TranslateDropdown(); }
    void OnStart() override { TranslateDropdown(); }

    void SetInfo(std::shared_ptr<SongInfo> s);
    void UpdateDifficult();
    void SetNoObstacules();
    void TranslateDropdown();

private:
    void ShowNumbers(int difficult);
};

class CostumDropdown : public engine::Component {
public:
    engine::Ref<CompleteSongInfo> info;  // looked up in the scene when not wired
    GAME_DIFFICULT dIFFICULT = GAME_DIFFICULT::EASY;

    void OnStart() override;
    void OnEnable() override { Atualizar(); }
    // Lights the mark (an image on this object) exactly when the shown song has a
    // caught note on this entry's difficulty.
    void Atualizar();
};
