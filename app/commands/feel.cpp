// velmora feel SONG DIFFICULTY [--jitter MS] [--seed N] [--assets DIR]
// Plays the chart headless once per press offset, from 400 ms before to 150 ms after
// each note sounds in steps of 10 ms, with a scripted person who presses once per lane
// to cross (see game/player/Feel.h), and prints one JSON object: per offset the share
// of notes caught, and the widest window of offsets at which every note was caught.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/Command.h"
#include "engine/core/Assets.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"
#include "game/player/Feel.h"

namespace {

const char* kUsage =
    "usage: velmora feel SONG DIFFICULTY [--jitter MS] [--seed N] [--assets DIR]\n"
    "  plays SONG (an id or a name) at DIFFICULTY (easy, medium, hard) once per press offset,\n"
    "  -400 to +150 ms of each note's sound in steps of 10 ms, and prints the share of notes\n"
    "  caught at each offset as JSON\n"
    "  --jitter MS   move each press by a uniform random amount within +-MS (default 0)\n"
    "  --seed N      seed of the jitter (default 1)\n"
    "  --assets DIR  the asset data folder\n";

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

template <class T>
bool ReadNumber(const char* text, T& out) {
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end;
}

bool ShowsProgress() { return isatty(STDERR_FILENO) != 0; }

void ShowProgress(const FeelRun& run) {
    std::fprintf(stderr, "\rfeel: offset %+4d ms: %d of %d caught   ", run.offsetMs, run.caught, run.notes);
    std::fflush(stderr);
}

int RunFeel(int argc, char** argv) {
    std::string songName, difficultyName;
    FeelSweep sweep;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--jitter") {
            float ms = 0;
            if (!v || !ReadNumber(v, ms) || !std::isfinite(ms) || ms < 0 || ms > 1000) {
                std::fprintf(stderr, "velmora feel: --jitter takes milliseconds from 0 to 1000, not \"%s\"\n", v ? v : "");
                return 2;
            }
            sweep.jitterMs = ms;
            ++i;
        } else if (a == "--seed") {
            unsigned long long seed = 0;
            if (!v || !ReadNumber(v, seed)) {
                std::fprintf(stderr, "velmora feel: --seed takes a whole number from 0 up, not \"%s\"\n", v ? v : "");
                return 2;
            }
            sweep.seed = seed;
            ++i;
        } else if (a == "--assets") {
            if (!v) {
                std::fprintf(stderr, "velmora feel: --assets names a folder\n");
                return 2;
            }
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "velmora feel: unknown option \"%s\"\n\n%s", argv[i], kUsage);
            return 2;
        } else if (songName.empty()) {
            songName = a;
        } else if (difficultyName.empty()) {
            difficultyName = a;
        } else {
            std::fprintf(stderr, "velmora feel: unexpected argument \"%s\"\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (songName.empty() || difficultyName.empty()) {
        std::fprintf(stderr, "velmora feel: name a song and a difficulty\n\n%s", kUsage);
        return 2;
    }
    GameController::GAME_DIFFICULT difficulty{};
    if (difficultyName == "easy") difficulty = GameController::GAME_DIFFICULT::EASY;
    else if (difficultyName == "medium") difficulty = GameController::GAME_DIFFICULT::MEDIUM;
    else if (difficultyName == "hard") difficulty = GameController::GAME_DIFFICULT::HARD;
    else {
        std::fprintf(stderr, "velmora feel: the difficulty is easy, medium or hard, not \"%s\"\n", difficultyName.c_str());
        return 2;
    }

    std::string error;
    const std::filesystem::path assets = AssetFolder::Resolve(argc, argv, error);
    if (assets.empty() || !StartFeelWorld(assets, error)) {
        std::fprintf(stderr, "velmora feel: %s\n", error.c_str());
        return 2;
    }
    const std::shared_ptr<SongInfo> song = SongRegistry::Find(songName);
    if (!song) {
        std::fprintf(stderr, "velmora feel: there is no song named \"%s\"; the songs are:\n", songName.c_str());
        for (const auto& s : SongRegistry::Songs()) std::fprintf(stderr, "  %-16s %s\n", s->id.c_str(), s->songName.c_str());
        StopFeelWorld();
        return 2;
    }

    const FeelCurve curve = SweepFeel(song, difficulty, sweep, ShowsProgress() ? ShowProgress : nullptr);
    if (ShowsProgress()) std::fprintf(stderr, "\r%60s\r", "");
    StopFeelWorld();

    std::string out = "{\"song\":" + JsonString(song->songName) + ",\"id\":" + JsonString(song->id) +
                      ",\"difficulty\":\"" + difficultyName + "\"";
    char buf[160];
    std::snprintf(buf, sizeof buf, ",\"notes\":%d,\"jitter_ms\":%g,\"seed\":%llu,\"curve\":[",
                  curve.runs.empty() ? 0 : curve.runs.front().notes, static_cast<double>(sweep.jitterMs),
                  static_cast<unsigned long long>(sweep.seed));
    out += buf;
    for (size_t i = 0; i < curve.runs.size(); ++i) {
        const FeelRun& r = curve.runs[i];
        std::snprintf(buf, sizeof buf, "%s{\"offset_ms\":%d,\"caught\":%d,\"share\":%.4f,\"lives_lost\":%d,\"failed\":%s}",
                      i ? "," : "", r.offsetMs, r.caught, r.notes ? static_cast<double>(r.caught) / r.notes : 0.0,
                      r.livesLost, r.failed ? "true" : "false");
        out += buf;
    }
    out += "],\"window_ms\":";
    if (curve.windowFromMs) {
        std::snprintf(buf, sizeof buf, "{\"from\":%d,\"to\":%d}", *curve.windowFromMs, *curve.windowToMs);
        out += buf;
    } else {
        out += "null";
    }
    std::printf("%s}\n", out.c_str());
    return 0;
}

}  // namespace

VELMORA_COMMAND("feel", "play a chart with presses at offsets from each note and print how many notes are caught",
                RunFeel);
