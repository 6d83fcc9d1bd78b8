/*
 * Carries the finish notice from the end of a run to the main menu as one string in the preference
 * store. SetKey writes it; OnStart later reads it, looks the song up by name, fills the panel and
 * deletes the key. The two sides share nothing but that stored string, so its field order must
 * stay the same in both.
 */
#include "game/menus/FinishSongSmallPanel.h"

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/chart/SongInfo.h"
#include "game/chart/SongRegistry.h"
#include "game/menus/SongPicture.h"
#include "game/values/GameVariables.h"

namespace {

// There is no default case: a language value outside the two falls through to the error text,
// which then appears within the sentence.
std::string Piece(const char* english, const char* portuguese) {
    switch (GameVariables::lang) {
        case GameVariables::Language::ENGLISH: return english;
        case GameVariables::Language::PORTUGUESE: return portuguese;
    }
    return "erro language not set small panel";
}

// Compares names exactly, and the first match wins when two songs share a name. A miss returns
// null, which OnStart takes as a reason to hide the panel.
std::shared_ptr<SongInfo> SongNamed(const std::string& songName) {
    for (const auto& song : SongRegistry::Songs())
        if (song->songName == songName) return song;
    engine::Log::Error("MUSICA NAO ENCONTRADA");
    return nullptr;
}

}  // namespace

std::string FinishSongSmallPanel::StrFirstTime() { return Piece("You finished ", "Você terminou "); }
std::string FinishSongSmallPanel::StrBy() { return Piece("by ", "por "); }
std::string FinishSongSmallPanel::StrFirstRecord() {
    return Piece("You got a new record in song  ", "Você conseguiu um novo record na música");
}

// There is one key, so a later finish overwrites a notice that has not been shown yet.
void FinishSongSmallPanel::SetKey(bool firstTime, const SongInfo& song, GAME_DIFFICULT d) {
    s = std::string(firstTime ? "True" : "False") + ":" + song.songName + ":" + GameVariables::GetDifficultString(d);
    engine::Prefs::SetString(kKey, s);
}

bool FinishSongSmallPanel::ShowPanel() { return engine::Prefs::HasKey(kKey); }
std::string FinishSongSmallPanel::GetKey() { return engine::Prefs::GetString(kKey); }
void FinishSongSmallPanel::DeleteKey() { engine::Prefs::DeleteKey(kKey); }

// The visible part is a child, so hiding it leaves this component's own object active. Gives null
// when there is no child, which the callers check.
engine::Object* FinishSongSmallPanel::Panel() const {
    const auto& t = transform();
    return t.childCount() > 0 ? &t.GetChild(0).gameObject() : nullptr;
}

// Overwrites the shared s, which after SetKey held the stored value; the stored preference itself
// is not touched.
void FinishSongSmallPanel::SetInfo(bool, const SongInfo& song, GAME_DIFFICULT) {
    s = StrFirstTime() + song.songName + " " + StrBy() + " " + song.artistName + "!";
    if (imgArtist) imgArtist->sprite = SongPicture(song);
    if (txtYouFinished) txtYouFinished->text = s;
}

void FinishSongSmallPanel::OnStart() {
    engine::Object* panel = Panel();
    if (!ShowPanel()) {
        engine::Log::Info("nao Mostrar painel");
        if (panel) panel->SetActive(false);
        return;
    }
    // Only the song's name (the second field) is read back.
    const std::string value = GetKey();
    // Cuts out the text between the first two colons. For "False:Abc:x", first is 5 and second is
    // 9, so 3 characters from position 6 give "Abc". With one colon the name runs to the end; with
    // none it is empty.
    const size_t first = value.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : value.find(':', first + 1);
    const std::string songName =
        first == std::string::npos
            ? std::string()
            : value.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    const auto song = allSongs ? allSongs(songName) : SongNamed(songName);
    if (!song) {
        // A notice for a song the list does not hold is not shown half-filled; it stays
        // stored (it is deleted only once filled) until the song is back or a later
        // finish replaces it.
        engine::Log::Warning("the finish notice names no song of the list (\"" + value + "\"); it is not shown");
        if (panel) panel->SetActive(false);
        return;
    }
    if (panel) panel->SetActive(true);
    SetInfo(false, *song, GAME_DIFFICULT::EASY);
    DeleteKey();
}
