// velmora feel SONG DIFFICULTY [--jitter MS] [--seed N] [--assets DIR]
// Plays the chart headless once per press offset, from 400 ms before to 150 ms after
// each note sounds in steps of 10 ms, with a scripted person who presses once per lane
// to cross (see game/feel/Feel.h), and prints one JSON object: per offset the share
// of notes caught, and the widest window of offsets at which every note was caught.
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "app/Command.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/PlainText.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"
#include "game/feel/Feel.h"
#include "game/values/RunTypes.h"

namespace {

// The test is on standard error, not standard output, so the JSON can be piped to a file while the
// counter still shows on the terminal.
bool ShowsProgress() { return isatty(STDERR_FILENO) != 0; }

// Each call returns to the start of the line and overwrites the one before. The sign and padding
// keep offsets such as -400 and +50 equally wide, and the trailing blanks cover a count that got
// shorter.
void ShowProgress(const FeelRun& run) {
    std::fprintf(stderr, "\rfeel: offset %+4d ms: %d of %d caught   ", run.offsetMs, run.caught, run.notes);
    std::fflush(stderr);
}

// Standard output carries nothing but the final JSON; progress and errors go to standard error.
// Bad arguments, a world that does not start and an unknown song return 2. A finished sweep
// returns 0 however few notes were caught.
int RunFeel(int argc, char** argv) {
    std::string songName, difficultyName, assetsDir;  // assetsDir is read by AssetFolder
    FeelSweep sweep;
    engine::OptionTable table("velmora feel SONG DIFFICULTY [--jitter MS] [--seed N] [--assets DIR]");
    table.Note("plays SONG at DIFFICULTY once per press offset, -400 to +150 ms of each note's sound in")
        .Note("steps of 10 ms, and prints the share of notes caught at each offset as JSON")
        .Positional("SONG", "a song's id or name", songName)
        .Positional("DIFFICULTY", "easy, medium or hard", difficultyName)
        .Value("--jitter", "MS", "move each press by a uniform random amount within +-MS (default 0)",
               [&](std::string_view v) -> std::string {
                   auto ms = engine::OptionTable::ReadInt(v, 0, 1000);
                   if (!ms)
                       return "takes a whole number of milliseconds from 0 to 1000, not \"" + std::string(v) + "\"";
                   sweep.jitterMs = static_cast<float>(*ms);
                   return "";
               })
        .Value("--seed", "N", "seed of the jitter (default 1)",
               [&](std::string_view v) -> std::string {
                   // The upper limit is that of a signed 64-bit number, so the cast to unsigned
                   // below never changes the value.
                   auto n = engine::OptionTable::ReadInt(v, 0, std::numeric_limits<long long>::max());
                   if (!n) return "takes a whole number from 0 up, not \"" + std::string(v) + "\"";
                   sweep.seed = static_cast<uint64_t>(*n);
                   return "";
               })
        .Text("--assets", "DIR", "the asset data folder", assetsDir);
    if (auto status = table.ParseOrExit(argc, argv, "velmora feel")) return *status;
    const auto difficulty = DifficultyFromId(difficultyName);
    // Past this check the difficulty holds a value, which the sweep below dereferences.
    if (difficultyName.empty() || !difficulty) {
        std::fprintf(stderr, "velmora feel: %s\n%s",
                     difficultyName.empty()
                         ? "name a song and a difficulty"
                         : ("the difficulty is easy, medium or hard, not \"" + difficultyName + "\"").c_str(),
                     table.Help().c_str());
        return 2;
    }

    std::string error;
    engine::Log::SetConsoleLevel(engine::LogLevel::Warning);  // the audio's start-up lines are not news here
    const std::filesystem::path assets = AssetFolder::Resolve(argc, argv, error);
    // The world is started only when a folder was found, and whichever step failed has left its
    // reason in the same string. After a successful start, each way out has to call StopFeelWorld.
    if (assets.empty() || !StartFeelWorld(assets, error)) {
        std::fprintf(stderr, "velmora feel: %s\n", engine::text::Printable(error).c_str());
        return 2;
    }
    // The shared pointer keeps the song alive after the world is stopped, when its name and id are
    // still to be printed.
    const std::shared_ptr<SongInfo> song = SongRegistry::Find(songName);
    if (!song) {
        std::fprintf(stderr, "velmora feel: there is no song named \"%s\"; the songs are:\n",
                     engine::text::Printable(songName).c_str());
        for (const auto& s : SongRegistry::Songs())
            std::fprintf(stderr, "  %-16s %s\n", s->id.c_str(), engine::text::Printable(s->songName).c_str());
        StopFeelWorld();
        return 2;
    }

    const FeelCurve curve = SweepFeel(song, *difficulty, sweep, ShowsProgress() ? ShowProgress : nullptr);
    // Sixty blanks wipe the progress line: its fixed text and offset take 36 columns, leaving 24
    // for the digits of the two counts.
    if (ShowsProgress()) std::fprintf(stderr, "\r%60s\r", "");
    StopFeelWorld();

    engine::Json out;
    out["song"] = song->songName;
    out["id"] = song->id;
    out["difficulty"] = difficultyName;
    out["notes"] = curve.runs.empty() ? 0 : curve.runs.front().notes;
    out["jitter_ms"] = static_cast<int>(sweep.jitterMs);
    out["seed"] = sweep.seed;
    engine::Json points = engine::Json::array();
    for (const FeelRun& r : curve.runs) {
        engine::Json point;
        point["offset_ms"] = r.offsetMs;
        point["caught"] = r.caught;
        // The cast keeps the division from truncating to 0, and a run without notes gives 0
        // instead of dividing by zero. For example, 7 of 9 caught gives 0.7778.
        point["share"] = engine::JsonRounded(r.notes ? static_cast<double>(r.caught) / r.notes : 0.0, 4);
        point["lives_lost"] = r.livesLost;
        point["failed"] = r.failed;
        points.push_back(std::move(point));
    }
    out["curve"] = std::move(points);
    // Only the start of the window is tested, so SweepFeel must set both ends or neither. Without
    // a window the key is still written, as null.
    out["window_ms"] = curve.windowFromMs ? engine::Json{{"from", *curve.windowFromMs}, {"to", *curve.windowToMs}}
                                          : engine::Json(nullptr);
    std::printf("%s\n", engine::JsonText(out).c_str());
    return 0;
}

}  // namespace

VELMORA_COMMAND("feel", "play a chart with presses at offsets from each note and print how many notes are caught",
                RunFeel);
