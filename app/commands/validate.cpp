// velmora validate [--assets DIR] [--data-dir DIR]
// Checks every shipped song, and every song imported into the data folder, the way
// the game loads it: each definition reads, each
// chart loads through the game's own loader, the audio banks load and hold each song's
// music, every speed and list lets a run reach its end, the note totals match, the
// correction factor is exactly 1, the densities fit the difficulty, group markers are usable,
// a path through the layers catches every note without touching an obstacle, and a shipped
// song's band moves (two patterns a part, the tune never doubled, the lead's family its own). Every
// failure is one line naming the song, the difficulty, the chart time and the rule;
// the exit status is 1 when any check fails.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Command.h"
#include "app/Host.h"
#include "composer/Playfield.h"
#include "engine/audio/Bank.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/PlainText.h"
#include "engine/midi/MidiFile.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"
#include "songcheck/SongChecks.h"

namespace {

struct Report {
    int failures = 0;
    void Fail(const std::string& song, const char* difficulty, double chartTime, const char* rule,
              const std::string& what) {
        ++failures;
        if (chartTime >= 0)
            std::fprintf(stdout, "FAIL %s %s at %.3f s: %s: %s\n", engine::text::Printable(song).c_str(), difficulty,
                         chartTime, rule, engine::text::Printable(what).c_str());
        else
            std::fprintf(stdout, "FAIL %s %s: %s: %s\n", engine::text::Printable(song).c_str(), difficulty, rule,
                         engine::text::Printable(what).c_str());
    }
};

// The arrangement must carry the three stems the bake renders.
std::string CheckArrangement(const std::filesystem::path& file) {
    engine::MidiFile midi;
    if (!midi.Load(file.string())) return midi.Error().Message();
    if (midi.Format() != 1) return file.filename().string() + " is not a format 1 file";
    std::set<std::string> stems;
    for (size_t i = 1; i < midi.Tracks().size(); ++i) {
        const std::string& name = midi.Tracks()[i].name;
        const std::string word = name.substr(0, name.find(' '));
        if (word != "base" && word != "intensity" && word != "melody")
            return "track " + std::to_string(i) + " (\"" + name + "\") names no stem (base, intensity or melody)";
        stems.insert(word);
    }
    for (const char* s : {"base", "intensity", "melody"})
        if (!stems.count(s)) return std::string("no ") + s + " track";
    return "";
}

int RunValidate(int argc, char** argv) {
    std::string assetsDir;  // read by AssetFolder
    std::string dataDir;
    engine::OptionTable table("velmora validate [--assets DIR] [--data-dir DIR]");
    table.Text("--assets", "DIR", "the asset data folder", assetsDir)
        .Text("--data-dir", "DIR",
              "the data folder whose imported songs are checked too (default $XDG_DATA_HOME/velmora)", dataDir);
    if (auto status = table.ParseOrExit(argc, argv, "velmora validate")) return *status;
    const std::filesystem::path data = dataDir.empty() ? app::DefaultDataDir() : std::filesystem::path(dataDir);
    std::string error;
    const std::filesystem::path assets = AssetFolder::Resolve(argc, argv, error);
    if (assets.empty()) {
        std::fprintf(stderr, "velmora validate: %s\n", error.c_str());
        return 2;
    }
    engine::Assets::SetRoot(assets);

    Report report;
    engine::Log::SetConsoleEnabled(false);
    std::vector<std::string> loadErrors;
    const SongRegistry::SongList songs = SongRegistry::LoadAll(assets, data, &loadErrors);
    engine::Log::SetConsoleEnabled(true);
    for (const std::string& e : loadErrors) report.Fail("-", "-", -1, "definition", e);
    if (songs.empty()) report.Fail("-", "-", -1, "definition", "no song loads from " + (assets / "songs").string());

    engine::BankSet banks;
    for (const SongCheck& c : CheckBanks(assets / "audio", banks)) report.Fail("-", "-", -1, c.rule, c.what);

    std::map<int, std::string> saves;
    std::set<std::string> achievements;
    int charts = 0;
    for (const auto& song : songs) {
        const std::string& id = song->id;
        for (const SongCheck& c : CheckSongDefinition(*song, assets)) report.Fail(id, "-", -1, c.rule, c.what);
        if (song->imported) {
            for (const SongCheck& c : CheckImportedAudio(*song)) report.Fail(id, "-", -1, c.rule, c.what);
        } else {
            for (const SongCheck& c : CheckMusic(*song, banks)) report.Fail(id, "-", -1, c.rule, c.what);
            for (const SongCheck& c : CheckTexture(*song, assets)) report.Fail(id, "-", -1, c.rule, c.what);
        }
        if (saves.count(song->idSaveGame))
            report.Fail(
                id, "-", -1, "definition",
                "idSaveGame " + std::to_string(song->idSaveGame) + " is also " + saves[song->idSaveGame] + "'s");
        saves[song->idSaveGame] = id;
        for (const std::string* a : {&song->idAchievementEasy, &song->idAchievementMedium, &song->idAchievementHard}) {
            if (!achievements.insert(*a).second)
                report.Fail(id, "-", -1, "definition", "achievement " + *a + " is used twice");
        }
        // A song imported from a recording plays its own audio: it has no arrangement.
        if (!PlaysRecording(*song)) {
            const std::string arrangement =
                CheckArrangement((song->imported ? song->folder : assets) / "arrangements" / (id + ".mid"));
            if (!arrangement.empty()) report.Fail(id, "-", -1, "arrangement", arrangement);
        }

        for (int d = 0; d < 3; ++d) {
            ++charts;
            for (const SongCheck& c : CheckChart(song, static_cast<SongInfo::GAME_DIFFICULT>(d)))
                report.Fail(id, kDifficultyName[d], c.chartTime, c.rule, c.what);
        }
    }
    // The shipped songs number their saves from 1 without a gap; imported ones take free numbers.
    const auto shipped = std::count_if(songs.begin(), songs.end(), [](const auto& s) { return !s->imported; });
    for (int n = 1; n <= static_cast<int>(shipped); ++n)
        if (!saves.count(n)) report.Fail("-", "-", -1, "definition", "no song has idSaveGame " + std::to_string(n));

    if (report.failures > 0) {
        std::fprintf(stdout, "validate: %d failure%s in %zu songs, %d charts\n", report.failures,
                     report.failures == 1 ? "" : "s", songs.size(), charts);
        return 1;
    }
    std::fprintf(stdout, "validate: %zu songs, %d charts: every check passed\n", songs.size(), charts);
    return 0;
}

}  // namespace

VELMORA_COMMAND("validate", "check every shipped and imported song: files, totals, timing, densities, playability",
                RunValidate);
