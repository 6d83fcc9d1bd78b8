// velmora bake [--assets DIR] [--cache-dir DIR] [--soundfont FILE] [--jobs N] [--force] [--quiet]
// Renders the stems of every event of the audio banks (DIR/audio/*.bank) into the stem
// cache: arrangement stems from DIR/arrangements/<id>.mid, sound effects from their
// note lines. Up-to-date events are skipped. Exit status 0 when everything baked,
// 1 when anything failed (each failure is logged naming its file), 2 for bad usage.
#include <cstdio>
#include <string>

#include "app/Command.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Baker.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "game/chart/AssetFolder.h"

namespace {

int RunBake(int argc, char** argv) {
    engine::BakeOptions options;
    options.stemDir = engine::Audio::DefaultStemDir();
    std::string assetsDir;  // read by AssetFolder
    bool quiet = false;
    engine::OptionTable table("velmora bake [options]");
    table.Text("--assets", "DIR", "the asset data folder", assetsDir)
        .Text("--cache-dir", "DIR", "the stem cache (default " + options.stemDir + ")", options.stemDir)
        .Text("--soundfont", "FILE", "the sound font to render with", options.soundfont)
        .Int("--jobs", "N", "events rendered at once", options.jobs, 1, 1024)
        .Flag("--force", "bake every event, up to date or not", options.force)
        .Flag("--quiet", "show no progress", quiet);
    if (auto status = table.ParseOrExit(argc, argv, "velmora bake")) return *status;
    if (quiet) options.progress = nullptr;
    std::string error;
    std::filesystem::path assets = AssetFolder::Resolve(argc, argv, error);
    if (assets.empty()) {
        engine::Log::Error("velmora bake: " + error);
        return 1;
    }
    options.bankDir = (assets / "audio").string();
    options.arrangementDir = (assets / "arrangements").string();

    engine::BakeReport report;
    bool ok = engine::Bake(options, &report);
    std::fprintf(stderr,
                 "velmora bake: %d events (%d baked, %d up to date), %d stems, %.1f s of audio in %.2f s (%.0fx real time)%s\n",
                 report.events, report.eventsBaked, report.eventsSkipped, report.stemsWritten, report.audioSeconds,
                 report.wallSeconds, report.wallSeconds > 0 ? report.audioSeconds / report.wallSeconds : 0.0,
                 ok ? "" : "; there were errors");
    return ok ? 0 : 1;
}

}  // namespace

VELMORA_COMMAND("bake", "render the audio banks' stems into the stem cache", RunBake);
