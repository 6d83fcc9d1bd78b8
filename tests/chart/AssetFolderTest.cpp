#include "game/chart/AssetFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct EnvGuard {
    std::string old;
    bool had;
    EnvGuard() {
        const char* v = std::getenv("VELMORA_ASSETS");
        had = v != nullptr;
        if (had) old = v;
    }
    ~EnvGuard() {
        if (had)
            setenv("VELMORA_ASSETS", old.c_str(), 1);
        else
            unsetenv("VELMORA_ASSETS");
    }
};

fs::path Resolve(std::vector<std::string> args, std::string& error) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return AssetFolder::Resolve(static_cast<int>(argv.size()), argv.data(), error);
}

}  // namespace

TEST(AssetFolder, OptionThenEnvironmentThenNextToTheExecutable) {
    EnvGuard guard;
    fs::path fixtures = fs::absolute(VELMORA_CHART_FIXTURES).lexically_normal();
    fs::path tmp = fs::temp_directory_path();
    std::string error;

    setenv("VELMORA_ASSETS", fixtures.c_str(), 1);
    EXPECT_EQ(Resolve({"velmora", "--assets", tmp.string()}, error), fs::absolute(tmp).lexically_normal());
    EXPECT_EQ(Resolve({"velmora", "--headless", "--assets=" + tmp.string()}, error),
              fs::absolute(tmp).lexically_normal());
    EXPECT_EQ(Resolve({"velmora", "--headless"}, error), fixtures);

    EXPECT_TRUE(Resolve({"velmora", "--assets", "/no/such/folder"}, error).empty());
    EXPECT_NE(error.find("--assets names /no/such/folder"), std::string::npos) << error;
    EXPECT_TRUE(Resolve({"velmora", "--assets"}, error).empty());

    // This test runs from the build tree, below the repository's own assets/ folder.
    unsetenv("VELMORA_ASSETS");
    fs::path found = Resolve({"velmora"}, error);
    EXPECT_TRUE(fs::is_directory(found / "midi")) << found << " " << error;
}
