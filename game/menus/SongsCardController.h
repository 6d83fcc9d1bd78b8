// game/menus SongsCardController: the main menu's song list. Builds one card per song
// definition, in display order, under the list's parent; stops every card's preview;
// finds songs by name. With no song at all it shows its notice instead of a list.
// Builds and applies the cloud saved game's text of its songs.
// Depends on engine/core (templates, log), SongInfo, SongCard, CompleteSongInfo and the
// save text of game/services.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/menus/SongPreviews.h"
#include "game/services/SaveGameText.h"

class CompleteSongInfo;
class SongInfo;

class SongsCardController : public SongPreviews, public SaveGameSource {
public:
    std::vector<std::shared_ptr<SongInfo>> allSongs;  // in display order
    engine::Ref<engine::Object> songsCardsParent;
    engine::Template songCardPrefeb;  // carries a SongCard
    engine::Ref<CompleteSongInfo> complete;
    engine::Ref<SongPreviews> controller;     // handed to every card
    engine::Ref<engine::Object> emptyNotice;  // says there are no songs
    static inline engine::Ref<SongsCardController> instance;

    void OnStart() override;

    void LoadAll();
    void StopAllPreviews() override;
    // The first song whose name is exactly `songName`; none (and an error line) otherwise.
    std::shared_ptr<SongInfo> GetSong(const std::string& songName) const;
    void DeleteAndReload();

    // The cloud saved game's text of allSongs, in their order, and applying one to them
    // (in memory only; the cards show it when next filled).
    std::string GetSaveGame() override;
    bool LoadSavedGame(const std::string& s, std::string* problem) override;
    bool MergeSavedGame(const std::string& s, std::string* problem, SongList* raised) override;
};
