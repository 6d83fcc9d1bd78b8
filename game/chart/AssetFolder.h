// game/chart AssetFolder: finds the asset data folder (songs, charts under "midi/",
// audio bank, texts) for this process: `--assets DIR` on the command line, else the
// environment variable VELMORA_ASSETS, else share/velmora beside the executable's
// folder (an installed game: bin/velmora and share/velmora under one prefix), else an
// "assets" folder with a "midi/" inside next to the executable or in a folder above it
// (runs from the build tree).
// Depends on engine/core (Assets, Log).
#pragma once
#include <filesystem>
#include <string>

struct AssetFolder {
    // The folder, or an empty path with `error` set when none is found or the one
    // asked for does not exist.
    static std::filesystem::path Resolve(int argc, char** argv, std::string& error);
    // Resolve, then engine::Assets::SetRoot. False (the reason logged) when no folder
    // was found; the root is then left as it was.
    static bool Apply(int argc, char** argv);
};
