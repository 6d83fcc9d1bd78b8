// velmora records [--data-dir DIR] [--assets DIR]
// Prints the stored records of every song as one JSON array, one song a line, in the
// song list's order: id, name, and per difficulty the chart's note total, the most
// notes caught, the best streak and the best points. A song never finished shows
// zeros; a stored record that does not read is named in a warning and shows zeros.
// The store is only read: a data folder without one reads as no records at all.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/Command.h"
#include "app/Host.h"
#include "engine/core/Assets.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/PlainText.h"
#include "engine/core/Prefs.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"

namespace {

int RunRecords(int argc, char** argv) {
    std::string dataDir, assetsDir;
    engine::OptionTable table("velmora records [--data-dir DIR] [--assets DIR]");
    table.Text("--data-dir", "DIR", "where settings and records are kept (default $XDG_DATA_HOME/velmora)", dataDir)
        .Text("--assets", "DIR", "the asset data folder", assetsDir);
    if (auto status = table.ParseOrExit(argc, argv, "velmora records")) return *status;
    std::string error;
    const auto assets = AssetFolder::Resolve(argc, argv, error);
    if (assets.empty()) {
        std::fprintf(stderr, "velmora records: %s\n", error.c_str());
        return 2;
    }
    engine::Assets::SetRoot(assets);
    const std::filesystem::path data = dataDir.empty() ? app::DefaultDataDir() : std::filesystem::path(dataDir);
    const std::filesystem::path store = data / "prefs.sqlite";
    std::error_code ec;
    if (std::filesystem::exists(store, ec)) {
        engine::Prefs::Open(store.string());
    } else {
        // Opening would make a store; a look at the records must not.
        std::fprintf(stderr, "velmora records: no store at %s; nothing has been recorded there\n",
                     store.string().c_str());
        engine::Prefs::OpenInMemory();
    }

    engine::Log::SetConsoleEnabled(false);
    std::vector<std::string> errors;
    const SongRegistry::SongList songs = SongRegistry::LoadFolder(assets / "songs", &errors);
    engine::Log::SetConsoleEnabled(true);
    for (const std::string& e : errors)
        std::fprintf(stderr, "velmora records: %s\n", engine::text::Printable(e).c_str());

    std::string out = "[";
    for (size_t i = 0; i < songs.size(); ++i) {
        SongInfo& s = *songs[i];
        s.LoadPrefs();  // a damaged record is named by its own warning
        engine::Json song;
        song["id"] = s.id;
        song["name"] = s.songName;
        song["stored"] = engine::Prefs::HasKey(s.PrefsKey());
        for (const DifficultyWords& d : kDifficulties) {
            song[std::string(d.id)] = {{"notes_total", s.GetNoteTotal(d.difficulty)},
                                       {"notes_caught", s.GetNoteCatch(d.difficulty)},
                                       {"best_streak", s.GetBestStreak(d.difficulty)},
                                       {"best_points", s.GetBestPoints(d.difficulty)}};
        }
        out += (i == 0 ? "\n  " : ",\n  ") + engine::JsonSpacedLine(song);
    }
    out += songs.empty() ? "]\n" : "\n]\n";
    std::fputs(out.c_str(), stdout);
    return errors.empty() ? 0 : 1;
}

}  // namespace

VELMORA_COMMAND("records", "print the stored records of every song and difficulty as JSON", RunRecords);
