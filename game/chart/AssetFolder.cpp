/*
 * Picks the asset root in a fixed order of precedence and hands it to the engine. A folder named
 * by argument or environment ends the search even when it does not exist, so a mistyped choice is
 * reported and not replaced by another folder. The automatic search takes a folder only when it
 * holds a "midi" folder.
 */
#include "game/chart/AssetFolder.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace fs = std::filesystem;

namespace {

// The error_code form gives false for a path that is missing or cannot be queried, where the other
// form would throw.
bool IsDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

fs::path Explicit(const fs::path& dir, std::string_view from, std::string& error) {
    if (IsDir(dir)) return fs::absolute(dir).lexically_normal();
    error = std::string(from) + " names " + dir.string() + ", which is not a folder";
    return {};
}

fs::path ExecutableDir(int argc, char** argv) {
    fs::path dir = engine::Platform::ProgramFolder();
    std::error_code ec;
    // A bare program name in argv[0] resolves against the current directory, so this serves only
    // as the fallback.
    if (dir.empty() && argc > 0 && argv && argv[0]) dir = fs::absolute(argv[0], ec).parent_path();
    return dir;
}

}  // namespace

fs::path AssetFolder::Resolve(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--assets") {
            if (i + 1 >= argc) {
                error = "--assets needs a folder";
                return {};
            }
            return Explicit(argv[i + 1], "--assets", error);
        }
        if (arg.starts_with("--assets=")) return Explicit(std::string(arg.substr(9)), "--assets", error);
    }
    // A variable set to an empty text counts as unset.
    if (const char* env = std::getenv("VELMORA_ASSETS"); env && *env) return Explicit(env, "VELMORA_ASSETS", error);

    fs::path start = ExecutableDir(argc, argv);
    // Installed: the program in <prefix>/bin, the assets in <prefix>/share/velmora, so a
    // package unpacked into any folder finds its own.
    if (fs::path shared = start.parent_path() / "share" / "velmora"; IsDir(shared / "midi"))
        return shared.lexically_normal();
    for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
        if (IsDir(dir / "assets" / "midi")) return (dir / "assets").lexically_normal();
        // The parent of a root is the root itself, so without this break the loop would never end.
        if (dir == dir.root_path()) break;
    }
    error = "no asset folder: none in " + (start.parent_path() / "share" / "velmora").string() + ", next to " +
            start.string() + " or above it; pass --assets DIR or set VELMORA_ASSETS";
    return {};
}

bool AssetFolder::Apply(int argc, char** argv) {
    std::string error;
    fs::path root = Resolve(argc, argv, error);
    if (root.empty()) {
        engine::Log::Error(error);
        return false;
    }
    engine::Assets::SetRoot(root);
    return true;
}
