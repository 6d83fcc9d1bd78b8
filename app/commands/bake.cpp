// velmora bake [options]: renders the songs' stems. The work is done by velmora-bake
// (tools/bake), a program of its own that links FluidSynth; this command hands it the
// arguments, with the asset folder the game itself would use, and returns its status.
#include <string>
#include <vector>

#include "app/BakeHelper.h"
#include "app/Command.h"
#include "game/chart/AssetFolder.h"

namespace {

int RunBake(int argc, char** argv) {
    std::vector<std::string> args;
    // The baker beside an installed game cannot find the assets from its own folder
    // (libexec/velmora): it is told the folder the game finds, which is the player's
    // own --assets when one is given. A bad one is passed on as it stands, for the
    // baker to refuse with its own message.
    std::string error;
    if (const std::filesystem::path assets = AssetFolder::Resolve(argc, argv, error); !assets.empty())
        args = {"--assets", assets.string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return app::RunBakeHelper(args);
}

}  // namespace

VELMORA_COMMAND("bake", "render the audio banks' stems into the stem cache", RunBake);
