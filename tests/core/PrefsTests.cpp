// The preference store: typed values, and durability across a killed process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"

using engine::Prefs;

namespace {
std::filesystem::path TempDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("velmora-prefs-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
}  // namespace

TEST(PrefsTest, TypedValuesAndDefaults) {
    Prefs::OpenInMemory();
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ(Prefs::GetInt("a", 7), 7);
    Prefs::SetInt("a", 3);
    Prefs::SetFloat("f", 0.25f);
    Prefs::SetString("s", "120:0:0:40:0:0:3100:0:0:");
    Prefs::SetString("quote", "it's; DROP TABLE prefs; --");
    EXPECT_EQ(Prefs::GetInt("a"), 3);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("f"), 0.25f);
    EXPECT_EQ(Prefs::GetString("s"), "120:0:0:40:0:0:3100:0:0:");
    EXPECT_EQ(Prefs::GetString("quote"), "it's; DROP TABLE prefs; --");
    EXPECT_EQ(Prefs::GetFloat("a", -1.0f), -1.0f);  // another type reads as absent
    Prefs::SetFloat("a", 2.5f);                     // a write replaces the type too
    EXPECT_FLOAT_EQ(Prefs::GetFloat("a"), 2.5f);
    Prefs::DeleteKey("a");
    EXPECT_FALSE(Prefs::HasKey("a"));
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("s"));
}

TEST(PrefsTest, ValuesSurviveAKilledProcess) {
    auto dir = TempDir("kill");
    std::string path = (dir / "prefs.sqlite").string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Prefs::Open(path);
        Prefs::SetInt("touchmode", 0);
        Prefs::SetString("songX", "5:0:0:3:0:0:900:0:0:");
        Prefs::SetFloat("musicVolume", 0.4f);
        raise(SIGKILL);  // no close, no flush: as a crash would leave it
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("touchmode", 1), 0);
    EXPECT_EQ(Prefs::GetString("songX"), "5:0:0:3:0:0:900:0:0:");
    EXPECT_FLOAT_EQ(Prefs::GetFloat("musicVolume"), 0.4f);
    Prefs::Close();
    std::filesystem::remove_all(dir);
}

TEST(PrefsTest, DamagedStoreIsMovedAsideAndPlayGoesOn) {
    auto dir = TempDir("broken");
    std::string path = (dir / "prefs.sqlite").string();
    std::ofstream(path) << "this is not a database, just some bytes that happen to be here";
    engine::LogCapture log;
    EXPECT_TRUE(Prefs::Open(path));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, path));
    EXPECT_TRUE(log.Contains(".broken-"));
    Prefs::SetInt("ok", 1);
    EXPECT_EQ(Prefs::GetInt("ok"), 1);
    int moved = 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        moved += e.path().filename().string().find(".broken-") != std::string::npos;
    EXPECT_EQ(moved, 1);
    Prefs::Close();
    std::filesystem::remove_all(dir);
}
