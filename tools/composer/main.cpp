// velmora-compose: builds a song's arrangement, charts, definition, card picture and
// bank from its source file.
//
//   velmora-compose [--assets DIR] [--check] SOURCE.tune...
//   velmora-compose [--assets DIR] [--check] --all     (every assets/songs/src/*.tune)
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

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: velmora-compose [--assets DIR] [--check] (--all | SOURCE.tune...)\n"
                 "  --assets DIR  the assets folder to write into (default: ./assets)\n"
                 "  --check       compose and report, write nothing\n"
                 "  --all         every DIR/songs/src/*.tune\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string assets = "assets";
    bool check = false, all = false;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--assets" && i + 1 < argc) assets = argv[++i];
        else if (a == "--check") check = true;
        else if (a == "--all") all = true;
        else if (a == "-h" || a == "--help") return Usage();
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "velmora-compose: unknown option %s\n", a.c_str());
            return Usage();
        } else sources.push_back(a);
    }
    if (all) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(assets) / "songs" / "src", ec))
            if (e.path().extension() == ".tune") sources.push_back(e.path().string());
        if (ec) {
            std::fprintf(stderr, "velmora-compose: cannot list %s/songs/src: %s\n", assets.c_str(), ec.message().c_str());
            return 1;
        }
        std::sort(sources.begin(), sources.end());
    }
    if (sources.empty()) return Usage();

    int failures = 0;
    for (const std::string& path : sources) {
        try {
            const composer::SongSource song = composer::LoadSongSource(path);
            const composer::Composition c = composer::Compose(song);
            std::printf("%s: %s, %.3f s of chart", song.id.c_str(), song.name.c_str(), c.chartLength);
            for (int d = 0; d < 3; ++d) {
                std::vector<float> times;
                for (const auto& n : c.charts[d].notes) times.push_back(static_cast<float>(c.ClockSeconds(n.tick)));
                const composer::Density dens = composer::MeasureDensity(times, c.chartLength);
                int lanes[4] = {0, 0, 0, 0};
                std::vector<int> layers;
                for (const auto& n : c.charts[d].notes) {
                    ++lanes[n.layer];
                    layers.push_back(n.layer);
                }
                const composer::LaneUse use = composer::MeasureLanes(times, layers);
                std::printf("\n  %-6s %4zu notes (%.2f/s, peak %.1f/s), lanes %d/%d/%d, %.0f%% change lane, longest on one "
                            "lane %.1f s; %zu obstacles",
                            composer::kDifficultyFileNames[d], c.charts[d].notes.size(), dens.average, dens.peak, lanes[1],
                            lanes[2], lanes[3], use.changeShare * 100, use.longestStretch, c.charts[d].obstacles.size());
            }
            std::printf("\n");
            if (!check) {
                std::string error;
                if (!composer::WriteOutputs(c, assets, &error)) {
                    std::fprintf(stderr, "velmora-compose: %s\n", error.c_str());
                    ++failures;
                }
            }
        } catch (const composer::SourceError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ++failures;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
