// game/services SaveGameText: the cloud saved game's text: one item per song, in the
// song list's order, each the song's save number and its nine records joined by ":"
// and closed by "-" ("1:146:0:0:80:0:0:41200:0:0-"). Applying a text sets the records
// of the songs it names, in memory only. Depends on SongInfo.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/chart/SongInfo.h"

using SongList = std::vector<std::shared_ptr<SongInfo>>;

// The text of all songs; empty for an empty list.
std::string GetSaveGameText(const SongList& songs);
// Checks the whole text first: one that does not parse (an item without ten fields, a
// field that is not a decimal number that fits) changes no record, and *problem says
// what is wrong. Items whose save number no song has are skipped; empty items too.
bool ApplySaveGameText(const SongList& songs, std::string_view text, std::string* problem);
// The same, keeping for every record the better of the text's and the song's: what a
// device that has opened no saved game yet does with the one the service holds before
// its first save, so neither device's progress is lost. The songs that gained a record
// are added to *raised.
bool MergeSaveGameText(const SongList& songs, std::string_view text, std::string* problem, SongList* raised);

// What builds and applies the save text of the song list (the menu's song list); the
// games-service front asks it, and falls back on every song when a scene has none.
class SaveGameSource {
public:
    virtual ~SaveGameSource() = default;
    virtual std::string GetSaveGame() = 0;
    // false (with *problem) when the text does not parse; no record then changes.
    virtual bool LoadSavedGame(const std::string& s, std::string* problem) = 0;
    // Keeps the better of each record (MergeSaveGameText); the songs raised in *raised.
    virtual bool MergeSavedGame(const std::string& s, std::string* problem, SongList* raised) = 0;
};
