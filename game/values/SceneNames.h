// game/values SceneNames: the names of the scenes the code loads by name. Scenes are
// registered under these (game/scenes GameScenes) and every switch names its target
// with one of them; a scene named only by the scene data (a button's target) needs no
// constant here.
// Depends on nothing.
#pragma once

struct SceneNames {
    static constexpr const char* kMainMenu = "MainMenu";          // the song list, details, settings
    static constexpr const char* kGameScene = "gameScene";        // one run
    static constexpr const char* kLoadingScene = "LoadingScene";  // every switch passes it
    static constexpr const char* kSkinScene = "CosmeticScene";    // the ball's skins
    static constexpr const char* kEmpty = "Empty";                // nothing at all: a scene to leave another for
};
