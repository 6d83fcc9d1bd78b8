// velmora-compose: builds a song's arrangement, charts, definition, card picture and
// bank from its source file.
//
//   velmora-compose [--assets DIR] [--check] SOURCE.tune...
//   velmora-compose [--assets DIR] [--check] --all     (every assets/songs/src/*.tune)
//   velmora-compose --texture ARRANGEMENT.mid...       (how an arrangement's band moves)
//
// --check composes and reports but writes nothing. Errors name the source line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "composer/Composer.h"
#include "composer/Playfield.h"
#include "composer/Texture.h"
#include "engine/midi/MidiFile.h"

namespace {

// How the band moves: each part's patterns (rhythms of a phrase or more) and how much of
// the form its most common one fills.
void PrintTexture(const engine::MidiFile& arrangement) {
    const composer::Texture tx = composer::MeasureTexture(arrangement);
    std::printf("  band   ");
    // Track names carry a layer word first, so "base bass" prints as "bass". A name with no space
    // prints whole: find gives npos, and adding 1 wraps it to 0. commonShare is a fraction, so
    // 0.42 prints as 42%.
    for (const composer::PartTexture& p : tx.parts)
        std::printf(" %s %d (%.0f%%)", p.track.substr(p.track.find(' ') + 1).c_str(), p.patterns, p.commonShare * 100);
    std::printf("; bass with chords %.0f%% of bars; tune doubled on %d of %d notes\n", tx.bassChordsTogether * 100,
                tx.doubled, tx.tuneNotes);
    // Texture problems are only warnings: they never reach the failure counts in main, so a song
    // with some is still written and the exit status stays the same.
    for (const std::string& problem : composer::TextureProblems(tx)) std::printf("  warning: %s\n", problem.c_str());
}

// Returns the exit status so that main can return the call directly; 2 keeps a wrong command line
// apart from 1, a song or file that failed.
int Usage() {
    std::fprintf(stderr,
                 "usage: velmora-compose [--assets DIR] [--check] (--all | SOURCE.tune...)\n"
                 "  --assets DIR  the assets folder to write into (default: ./assets)\n"
                 "  --check       compose and report, write nothing\n"
                 "  --all         every DIR/songs/src/*.tune\n"
                 "  --texture     read the files given as arrangements and print how their band moves\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string assets = "assets";
    bool check = false, all = false, texture = false;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The value is taken only if another argument follows; a trailing --assets falls through
        // to the unknown-option branch below.
        if (a == "--assets" && i + 1 < argc)
            assets = argv[++i];
        else if (a == "--check")
            check = true;
        else if (a == "--all")
            all = true;
        else if (a == "--texture")
            texture = true;
        else if (a == "-h" || a == "--help")
            return Usage();
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "velmora-compose: unknown option %s\n", a.c_str());
            return Usage();
        } else
            sources.push_back(a);
    }
    if (all) {
        std::error_code ec;
        // With ec passed, a folder that cannot be opened gives an empty range instead of throwing,
        // and the check after the loop reports it.
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(assets) / "songs" / "src", ec))
            if (e.path().extension() == ".tune") sources.push_back(e.path().string());
        if (ec) {
            std::fprintf(stderr, "velmora-compose: cannot list %s/songs/src: %s\n", assets.c_str(),
                         ec.message().c_str());
            return 1;
        }
        // Directory order is unspecified, so sorting keeps the order of work and the report the
        // same from run to run.
        std::sort(sources.begin(), sources.end());
    }
    // Also reached when --all finds no .tune file.
    if (sources.empty()) return Usage();
    if (texture) {
        int failures = 0;
        for (const std::string& path : sources) {
            engine::MidiFile arrangement;
            // An unreadable file is counted and skipped, so the others still print and the run
            // ends with 1.
            if (!arrangement.Load(path)) {
                std::fprintf(stderr, "velmora-compose: %s\n", arrangement.Error().Message().c_str());
                ++failures;
                continue;
            }
            std::printf("%s\n", path.c_str());
            PrintTexture(arrangement);
        }
        return failures == 0 ? 0 : 1;
    }

    int failures = 0;
    for (const std::string& path : sources) {
        // The try stands inside the loop so that one bad song does not stop the rest.
        try {
            const composer::SongSource song = composer::LoadSongSource(path);
            const composer::Composition c = composer::Compose(song);
            // The line is left open here: each difficulty's format starts with its own newline,
            // and the last one is closed after the loop.
            std::printf("%s: %s, %.3f s of chart", song.id.c_str(), song.name.c_str(), c.chartLength);
            for (int d = 0; d < 3; ++d) {
                std::vector<float> times;
                for (const auto& n : c.charts[d].notes) times.push_back(static_cast<float>(c.ClockSeconds(n.tick)));
                const composer::Density dens = composer::MeasureDensity(times, c.chartLength);
                // Indexed directly by layer, which runs from 1 to 3, so slot 0 stays empty and is
                // not printed.
                int lanes[4] = {0, 0, 0, 0};
                std::vector<int> layers;
                for (const auto& n : c.charts[d].notes) {
                    ++lanes[n.layer];
                    layers.push_back(n.layer);
                }
                // times and layers are filled from the same notes in the same order, so entry i of
                // both describes one note.
                const composer::LaneUse use = composer::MeasureLanes(times, layers);
                std::printf(
                    "\n  %-6s %4zu notes (%.2f/s, peak %.1f/s), lanes %d/%d/%d, %.0f%% change lane, longest on one "
                    "lane %.1f s; %zu obstacles",
                    composer::kDifficultyFileNames[d], c.charts[d].notes.size(), dens.average, dens.peak, lanes[1],
                    lanes[2], lanes[3], use.changeShare * 100, use.longestStretch, c.charts[d].obstacles.size());
            }
            std::printf("\n");
            engine::MidiFile arrangement;
            const std::vector<uint8_t> bytes = c.arrangement.Bytes();
            // The texture is measured on the written bytes read back, the same route a file takes
            // under --texture. If they do not parse, only the band report is left out.
            if (arrangement.Parse(bytes, song.id + ".mid")) PrintTexture(arrangement);
            // Compose has already run its playability, density and group checks by now, so --check
            // still fails a bad song; it skips only the writing.
            if (!check) {
                std::string error;
                if (!composer::WriteOutputs(c, assets, &error)) {
                    std::fprintf(stderr, "velmora-compose: %s\n", error.c_str());
                    ++failures;
                }
            }
        } catch (const composer::SourceError& e) {
            // A SourceError is built with the source file and line, so no path is put in front,
            // unlike for the other exceptions below.
            std::fprintf(stderr, "%s\n", e.what());
            ++failures;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
