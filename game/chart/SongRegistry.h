// game/chart SongRegistry: the song definitions, read from the `*.song` files of the
// asset data folder's "songs/" folder once per process, in file-name order, into
// shared SongInfo objects (the same object for every scene that asks); then the songs
// the player imported, one folder each under the data folder's "songs/", in folder
// order. A definition with an error is left out with an error line; the others load.
// Records are kept under a song's name, so a song whose name reads as an earlier one's
// (engine/core NameKey: whatever its spelling, spacing or case) is left out too.
// The file format is documented in assets/songs/README.md.
// Depends on engine/core (Assets, Log) and SongInfo.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/chart/SongInfo.h"

class SongRegistry {
public:
    using SongList = std::vector<std::shared_ptr<SongInfo>>;

    // Every song of the asset folder (engine::Assets::Root() / "songs"), then every song
    // imported into the data folder (engine::Assets::DataDir() / "songs", when it is
    // set), loaded on the first call. Each is also registered with engine::Assets as a SongInfo named by
    // its id, so Assets::Find<SongInfo>("greensleeves") gives the same object.
    static const SongList& Songs();
    // By id (file name without ".song"), then by songName; nullptr when none matches.
    static std::shared_ptr<SongInfo> Find(std::string_view idOrName);
    // Forgets the loaded songs so the next Songs() reads the folder again.
    static void ResetForTests();

    // Reads every *.song file of `folder` in file-name order, without touching the
    // shared list. Each error is logged and, if `errors` is given, appended to it.
    static SongList LoadFolder(const std::filesystem::path& folder, std::vector<std::string>* errors = nullptr);
    // Reads the imported songs of a player's songs folder: every folder <id> that holds
    // <id>.song, in name order, marked imported. Hidden folders (an import under way)
    // are passed over; a missing folder is no error (nothing imported yet).
    static SongList LoadImported(const std::filesystem::path& folder, std::vector<std::string>* errors = nullptr);
    // The shipped songs of `assets` and the imported ones of `dataDir` (when not empty).
    static SongList LoadAll(const std::filesystem::path& assets, const std::filesystem::path& dataDir,
                            std::vector<std::string>* errors = nullptr);
    // Reads one definition. On failure returns nullptr and sets `error` to
    // "<file>:<line>: <field>: <what>".
    static std::shared_ptr<SongInfo> LoadFile(const std::filesystem::path& file, std::string& error);
    // The same from text already in memory; `file` names it in errors and gives the id.
    static std::shared_ptr<SongInfo> Parse(std::string_view text, const std::filesystem::path& file,
                                           std::string& error);
};
