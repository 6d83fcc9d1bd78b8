// velmora bake [--assets DIR] [--cache-dir DIR] [--soundfont FILE] [--jobs N] [--force] [--quiet]
// Renders the stems of every event of the audio banks (DIR/audio/*.bank) into the stem
// cache: arrangement stems from DIR/arrangements/<id>.mid, sound effects from their
// note lines. Up-to-date events are skipped. Exit status 0 when everything baked,
// 1 when anything failed (each failure is logged naming its file), 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/Command.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Baker.h"
#include "engine/core/Log.h"
#include "game/chart/AssetFolder.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: velmora bake [--assets DIR] [--cache-dir DIR] [--soundfont FILE] [--jobs N] [--force] [--quiet]\n"
                 "  --cache-dir DIR   the stem cache (default %s)\n",
                 engine::Audio::DefaultStemDir().c_str());
}

int RunBake(int argc, char** argv) {
    engine::BakeOptions options;
    options.stemDir = engine::Audio::DefaultStemDir();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "velmora bake: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--cache-dir") {
            const char* v = value("--cache-dir");
            if (!v) return 2;
            options.stemDir = v;
        } else if (arg == "--soundfont") {
            const char* v = value("--soundfont");
            if (!v) return 2;
            options.soundfont = v;
        } else if (arg == "--jobs") {
            const char* v = value("--jobs");
            if (!v) return 2;
            std::string_view text = v;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.jobs);
            if (ec != std::errc() || end != text.data() + text.size() || options.jobs < 1) {
                std::fprintf(stderr, "velmora bake: --jobs needs a whole number above 0, got \"%s\"\n", v);
                return 2;
            }
        } else if (arg == "--assets") {
            ++i;  // read by AssetFolder
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--quiet") {
            options.progress = nullptr;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.starts_with("--assets=")) {
            std::fprintf(stderr, "velmora bake: unknown argument \"%s\"\n", argv[i]);
            Usage();
            return 2;
        }
    }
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
