// velmora songs [--assets DIR] [--data-dir DIR]
// Prints the shipped songs, then the imported ones, as one JSON array, in the
// registry's order: id (what --song
// takes), name, artist, duration (seconds of music) and, per difficulty, the note and
// obstacle counts of the charts as the game loads them.
#include <cstdio>
#include <string>

#include "app/Command.h"
#include "app/Host.h"
#include "engine/core/Assets.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/PlainText.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"
#include "songcheck/SongChecks.h"

namespace {

int RunSongs(int argc, char** argv) {
    std::string assetsDir;  // read by AssetFolder
    std::string dataDir;
    engine::OptionTable table("velmora songs [--assets DIR] [--data-dir DIR]");
    table.Text("--assets", "DIR", "the asset data folder", assetsDir)
        .Text("--data-dir", "DIR",
              "the data folder whose imported songs are listed too (default $XDG_DATA_HOME/velmora)", dataDir);
    if (auto status = table.ParseOrExit(argc, argv, "velmora songs")) return *status;
    std::string error;
    const auto assets = AssetFolder::Resolve(argc, argv, error);
    if (assets.empty()) {
        std::fprintf(stderr, "velmora songs: %s\n", error.c_str());
        return 2;
    }
    engine::Assets::SetRoot(assets);
    engine::Log::SetConsoleEnabled(false);
    std::vector<std::string> errors;
    const SongRegistry::SongList songs = SongRegistry::LoadAll(
        assets, dataDir.empty() ? app::DefaultDataDir() : std::filesystem::path(dataDir), &errors);
    engine::Log::SetConsoleEnabled(true);
    for (const std::string& e : errors) std::fprintf(stderr, "velmora songs: %s\n", engine::text::Printable(e).c_str());

    // One song a line: the list stays readable in a terminal.
    std::string out = "[";
    for (size_t i = 0; i < songs.size(); ++i) {
        const SongInfo& s = *songs[i];
        engine::Json song;
        song["id"] = s.id;
        song["name"] = s.songName;
        song["artist"] = s.artistName;
        song["duration"] = engine::JsonRounded(s.songDuration, 3);
        for (const DifficultyWords& d : kDifficulties) {
            const LoadedChart c = LoadChart(songs[i], d.difficulty);
            song[std::string(d.id)] = {{"notes", c.noteTimes.size()}, {"obstacles", c.obstacleTimes.size()}};
        }
        song["imported"] = s.imported;
        out += (i == 0 ? "\n  " : ",\n  ") + engine::JsonSpacedLine(song);
    }
    out += songs.empty() ? "]\n" : "\n]\n";
    std::fputs(out.c_str(), stdout);
    return errors.empty() ? 0 : 1;
}

}  // namespace

VELMORA_COMMAND("songs", "print the song list as JSON: id, name, artist, duration, note and obstacle counts", RunSongs);
