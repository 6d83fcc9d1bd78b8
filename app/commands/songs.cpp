// velmora songs [--assets DIR]
// Prints the shipped songs as one JSON array, in the registry's order: name, artist,
// duration (seconds of music) and, per difficulty, the note and obstacle counts of the
// charts as the game loads them.
#include <cstdio>
#include <string>

#include "app/Command.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"
#include "songcheck/SongChecks.h"

namespace {

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);  // UTF-8 passes through
                }
        }
    }
    return out + "\"";
}

int RunSongs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--assets" && i + 1 < argc) {
            ++i;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fprintf(stderr, "usage: velmora songs [--assets DIR]\n");
            return 0;
        }
        std::fprintf(stderr, "velmora songs: unexpected argument \"%s\"\n", argv[i]);
        return 2;
    }
    std::string error;
    const auto assets = AssetFolder::Resolve(argc, argv, error);
    if (assets.empty()) {
        std::fprintf(stderr, "velmora songs: %s\n", error.c_str());
        return 2;
    }
    engine::Assets::SetRoot(assets);
    engine::Log::SetConsoleEnabled(false);
    std::vector<std::string> errors;
    const SongRegistry::SongList songs = SongRegistry::LoadFolder(assets / "songs", &errors);
    engine::Log::SetConsoleEnabled(true);
    for (const std::string& e : errors) std::fprintf(stderr, "velmora songs: %s\n", e.c_str());

    static const char* kKeys[3] = {"easy", "medium", "hard"};
    std::string out = "[";
    for (size_t i = 0; i < songs.size(); ++i) {
        const SongInfo& s = *songs[i];
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f", s.songDuration);
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"name\": " + Json(s.songName) + ", \"artist\": " + Json(s.artistName) + ", \"duration\": " + duration;
        for (int d = 0; d < 3; ++d) {
            const LoadedChart c = LoadChart(songs[i], static_cast<SongInfo::GAME_DIFFICULT>(d));
            out += std::string(", \"") + kKeys[d] + "\": {\"notes\": " + std::to_string(c.noteTimes.size()) +
                   ", \"obstacles\": " + std::to_string(c.obstacleTimes.size()) + "}";
        }
        out += "}";
    }
    out += songs.empty() ? "]\n" : "\n]\n";
    std::fputs(out.c_str(), stdout);
    return errors.empty() ? 0 : 1;
}

}  // namespace

VELMORA_COMMAND("songs", "print the song list as JSON: name, artist, duration, note and obstacle counts", RunSongs);
