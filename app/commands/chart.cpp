// velmora chart FILE.mid --song-duration S [--obstacles]
// Prints, as one JSON object, the lists the game's chart loader makes of FILE for a
// song of duration S: {"times":[...],"layers":[...],"group":[...],"correction":c,"count":n}.
// With --obstacles FILE is read as an obstacles chart and "group" is empty.
#include <cstdio>
#include <string>

#include "app/Command.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/PlainText.h"
#include "game/chart/ChartLoader.h"
#include "game/chart/SongInfo.h"

namespace {

int RunChart(int argc, char** argv) {
    std::string file;
    float duration = 0;
    bool obstacles = false;
    engine::OptionTable table("velmora chart FILE.mid --song-duration SECONDS [--obstacles]");
    table.Positional("FILE.mid", "the chart to read", file)
        .Number("--song-duration", "SECONDS", "the song's length in seconds (required)", duration, 0)
        .Flag("--obstacles", "read FILE as an obstacles chart (\"group\" is then empty)", obstacles);
    if (auto status = table.ParseOrExit(argc, argv, "velmora chart")) return *status;
    if (file.empty() || duration <= 0) {
        std::fprintf(stderr, "velmora chart: %s\n(velmora chart --help lists the options)\n",
                     file.empty() ? "FILE.mid: a chart file is needed" : "--song-duration: is needed");
        return 2;
    }

    SongInfo song;
    song.songName = file;
    song.songDuration = duration;
    SongChart chart;
    float correction = 0;
    std::string error;
    // Only the reader's error matters here; the note count check needs a real song.
    engine::Log::SetConsoleEnabled(false);
    engine::LogCapture log;
    bool ok = obstacles ? ChartLoader::ReadObstacules(file, song, chart.obstaculesTime, chart.obstaculesLayers,
                                                      correction, error)
                        : ChartLoader::ReadNotes(file, song, GAME_DIFFICULT::EASY, chart.notesTime, chart.notesLayers,
                                                 chart.group, correction, error);
    engine::Log::SetConsoleEnabled(true);
    if (!ok) {
        for (const auto& line : log.Lines())
            if (line.level >= engine::LogLevel::Error)
                std::fprintf(stderr, "velmora chart: %s\n", engine::text::Printable(line.text).c_str());
        return 1;
    }

    const auto& times = obstacles ? chart.obstaculesTime : chart.notesTime;
    engine::Json out;
    engine::Json& timesOut = out["times"] = engine::Json::array();
    for (float t : times) timesOut.push_back(engine::JsonFloat(t));
    out["layers"] = (obstacles ? chart.obstaculesLayers : chart.notesLayers).values();
    out["group"] = chart.group.values();
    out["correction"] = engine::JsonFloat(correction);
    out["count"] = times.size();
    std::printf("%s\n", engine::JsonText(out).c_str());
    return 0;
}

}  // namespace

VELMORA_COMMAND("chart", "print what the chart loader makes of a MIDI chart, as JSON", RunChart);
