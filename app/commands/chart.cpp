// velmora chart FILE.mid --song-duration S [--obstacles]
// Prints, as one JSON object, the lists the game's chart loader makes of FILE for a
// song of duration S: {"times":[...],"layers":[...],"group":[...],"correction":c,"count":n}.
// With --obstacles FILE is read as an obstacles chart and "group" is empty.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/Command.h"
#include "engine/core/Log.h"
#include "game/chart/SongInfo.h"
#include "game/chart/SpawnNotes.h"

namespace {

void Usage() { std::fprintf(stderr, "usage: velmora chart FILE.mid --song-duration SECONDS [--obstacles]\n"); }

void PutFloat(std::string& out, float v) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;  // shortest form that reads back the same
    out.append(text, end);
}

template <class List, class Put>
void PutList(std::string& out, std::string_view name, const List& list, Put put) {
    out += '"';
    out += name;
    out += "\":[";
    bool first = true;
    for (const auto& v : list) {
        if (!first) out += ',';
        first = false;
        put(out, v);
    }
    out += ']';
}

int RunChart(int argc, char** argv) {
    std::string file;
    float duration = 0;
    bool haveDuration = false;
    bool obstacles = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--obstacles") {
            obstacles = true;
        } else if (arg == "--song-duration" && i + 1 < argc) {
            std::string_view value = argv[++i];
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), duration);
            if (ec != std::errc() || end != value.data() + value.size() || !(duration > 0)) {
                std::fprintf(stderr, "velmora chart: --song-duration needs a number of seconds above 0, got \"%s\"\n",
                             argv[i]);
                return 2;
            }
            haveDuration = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.starts_with("--") && file.empty()) {
            file = arg;
        } else {
            std::fprintf(stderr, "velmora chart: unexpected argument \"%s\"\n", argv[i]);
            Usage();
            return 2;
        }
    }
    if (file.empty() || !haveDuration) {
        Usage();
        return 2;
    }

    SongInfo song;
    song.songName = file;
    song.songDuration = duration;
    SpawnNotes loader;
    // Only the reader's error matters here; the note count check needs a real song.
    engine::Log::SetConsoleEnabled(false);
    engine::LogCapture log;
    bool ok = obstacles ? loader.LoadObstaculesChart(file, song)
                        : loader.LoadNotesChart(file, song, GameController::GAME_DIFFICULT::EASY);
    engine::Log::SetConsoleEnabled(true);
    if (!ok) {
        for (const auto& line : log.Lines())
            if (line.level >= engine::LogLevel::Error) std::fprintf(stderr, "velmora chart: %s\n", line.text.c_str());
        return 1;
    }

    const auto& times = obstacles ? loader.allObstaculesTime : loader.allNotesTime;
    const auto& layers = obstacles ? loader.allObstaculesLayers : loader.allNotesLayers;
    std::string out = "{";
    PutList(out, "times", times, PutFloat);
    out += ',';
    PutList(out, "layers", layers, [](std::string& o, int v) { o += std::to_string(v); });
    out += ',';
    PutList(out, "group", loader.group, [](std::string& o, int v) { o += std::to_string(v); });
    out += ",\"correction\":";
    PutFloat(out, loader.correction);
    out += ",\"count\":" + std::to_string(times.size()) + "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace

VELMORA_COMMAND("chart", "print what the chart loader makes of a MIDI chart, as JSON", RunChart);
