// velmora-bake: the program behind `velmora bake`, run by the game (a player runs
// `velmora bake`, which passes its arguments on).
//   velmora-bake [--assets DIR] [--banks DIR] [--arrangements DIR] [--cache-dir DIR]
//                [--soundfont FILE] [--jobs N] [--force] [--quiet] [--errors-only]
// Renders the stems of every event of the audio banks (DIR/audio/*.bank) into the stem
// cache: arrangement stems from DIR/arrangements/<id>.mid, sound effects from their
// note lines. Up-to-date events are skipped. Exit status 0 when everything baked,
// 1 when anything failed (each failure is logged naming its file), 2 for bad usage.
// It links FluidSynth, and so GNU readline: that is why it is a program of its own.
#include <algorithm>
#include <cstdio>
#include <string>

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
    std::string banks, arrangements;
    bool quiet = false, errorsOnly = false;
    engine::OptionTable table("velmora bake [options]");
    table.Text("--assets", "DIR", "the asset data folder", assetsDir)
        .Text("--banks", "DIR", "the audio banks to bake (default: audio in the asset folder)", banks)
        .Text("--arrangements", "DIR", "their arrangements (default: arrangements in the asset folder)", arrangements)
        .Text("--cache-dir", "DIR", "the stem cache (default " + options.stemDir + ")", options.stemDir)
        .Text("--soundfont", "FILE", "the sound font to render with", options.soundfont)
        .Int("--jobs", "N", "events rendered at once", options.jobs, 1, 1024)
        .Flag("--force", "bake every event, up to date or not", options.force)
        .Flag("--quiet", "show no progress", quiet)
        .Flag("--errors-only", "show nothing but errors (for a caller that shows progress of its own)", errorsOnly);
    if (auto status = table.ParseOrExit(argc, argv, "velmora bake")) return *status;
    if (quiet || errorsOnly) options.progress = nullptr;
    if (banks.empty() || arrangements.empty()) {
        std::string error;
        std::filesystem::path assets = AssetFolder::Resolve(argc, argv, error);
        if (assets.empty()) {
            engine::Log::Error("velmora bake: " + error);
            return 1;
        }
        if (banks.empty()) banks = (assets / "audio").string();
        if (arrangements.empty()) arrangements = (assets / "arrangements").string();
    }
    options.bankDir = banks;
    options.arrangementDir = arrangements;

    engine::BakeReport report;
    bool ok = engine::Bake(options, &report);
    if (errorsOnly) return ok ? 0 : 1;
    std::fprintf(
        stderr,
        "velmora bake: %d events (%d baked, %d up to date), %d stems, %.1f s of audio in %.2f s (%.0fx real time)%s\n",
        report.events, report.eventsBaked, report.eventsSkipped, report.stemsWritten, report.audioSeconds,
        report.wallSeconds, report.wallSeconds > 0 ? report.audioSeconds / report.wallSeconds : 0.0,
        ok ? "" : "; there were errors");
    if (!report.loudness.empty()) {
        // Each song's full mix (every stem at full), measured by EBU R128 before and after
        // its stems were levelled, and what the limiter took off its peaks on the way.
        std::fprintf(stderr, "loudness (full mix, target %.0f LUFS, true peak at most %.0f dBTP):\n",
                     engine::kTargetLoudness, engine::kTruePeakCeiling);
        std::fprintf(stderr, "  %-26s %20s %9s  %14s  %20s\n", "", "------- before -----", "", "--- limiter --",
                     "------- after ------");
        std::fprintf(stderr, "  %-26s %6s %6s %5s %8s  %6s %7s  %6s %6s %5s\n", "event", "LUFS", "dBTP", "LU",
                     "gain dB", "max dB", "active", "LUFS", "dBTP", "LU");
        double low = 1e9, high = -1e9;
        for (const engine::LoudnessFix& f : report.loudness) {
            std::fprintf(stderr, "  %-26s %6.1f %6.1f %5.1f %+8.1f  %6.1f %6.1f%%  %6.1f %6.1f %5.1f\n",
                         f.event.c_str(), f.before.integrated, f.before.truePeak, f.before.range, f.gainDb, f.limiterDb,
                         100 * f.limiterShare, f.after.integrated, f.after.truePeak, f.after.range);
            low = std::min(low, f.after.integrated);
            high = std::max(high, f.after.integrated);
        }
        std::fprintf(stderr, "  the songs lie within %.1f LU of each other\n", high - low);
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return RunBake(argc, argv); }
