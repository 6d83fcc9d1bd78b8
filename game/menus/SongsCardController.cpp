/*
 * Makes a card for each song and gives it the song, the details panel and the list to call back.
 * After that the cards are reached through song->card, so stopping previews or deleting cards
 * passes over songs that have none. The saved-game methods hand allSongs to the save text
 * functions and do not touch the cards.
 */
#include "game/menus/SongsCardController.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/chart/SongInfo.h"
#include "game/menus/SongCard.h"

void SongsCardController::OnStart() {
    instance = this;
    LoadAll();
}

void SongsCardController::LoadAll() {
    if (engine::Object* notice = emptyNotice.get()) notice->SetActive(allSongs.empty());
    engine::Object* parent = songsCardsParent.get();
    for (const auto& song : allSongs) {
        if (!song) continue;
        engine::Object* o = scene().Instantiate(songCardPrefeb, parent ? &parent->transform() : nullptr, name());
        SongCard* card = o ? o->GetComponent<SongCard>() : nullptr;
        if (!card) continue;
        // The links are set before LoadAllCardInfo, which returns at once without a song and may
        // already use `complete`.
        card->complete = complete;
        card->controller = controller;
        card->song = song;
        card->LoadAllCardInfo();
    }
}

void SongsCardController::StopAllPreviews() {
    for (const auto& song : allSongs)
        if (SongCard* card = song ? song->card.get() : nullptr) card->StopPreview();
}

std::shared_ptr<SongInfo> SongsCardController::GetSong(const std::string& songName) const {
    for (const auto& song : allSongs)
        if (song && song->songName == songName) return song;
    engine::Log::Error("MUSICA NAO ENCONTRADA");
    return nullptr;
}

void SongsCardController::DeleteAndReload() {
    // The old cards are destroyed before LoadAll, which points song->card at the new ones and so
    // loses the way to the old.
    for (const auto& song : allSongs)
        if (SongCard* card = song ? song->card.get() : nullptr) scene().Destroy(&card->gameObject());
    LoadAll();
}

std::string SongsCardController::GetSaveGame() {
    std::string s = GetSaveGameText(allSongs);
    engine::Log::Info("GetSaveGame() s:" + s);
    return s;
}

bool SongsCardController::LoadSavedGame(const std::string& s, std::string* problem) {
    return ApplySaveGameText(allSongs, s, problem);
}

bool SongsCardController::MergeSavedGame(const std::string& s, std::string* problem, SongList* raised) {
    return MergeSaveGameText(allSongs, s, problem, raised);
}
