// The baking program, velmora-bake: the game runs it as a process of its own rather
// than linking FluidSynth (whose Debian build links GNU readline, under the GPL).
// Found next to the velmora executable (a build tree) or in ../libexec/velmora beside
// the program's folder (an installed game).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/Baker.h"

namespace app {

// The program's path, or empty when neither place holds it.
std::filesystem::path BakeHelperPath();
// Where BakeHelperPath looks, for messages.
std::string BakeHelperPlaces();

// Runs the program with `args` (without the program's own name), its output on the
// game's console, and waits for it. Returns its exit status; 1 (with the reason on
// stderr) when it is missing or cannot start.
int RunBakeHelper(const std::vector<std::string>& args);

// Bakes one set of banks as the importer asks: only errors are shown.
bool BakeWithHelper(const engine::BakeOptions& options);

}  // namespace app
