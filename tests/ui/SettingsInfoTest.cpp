// The about panel's addresses (only http and https, handed to the opener as one
// argument and never through a shell), the version text, and the on-screen log's
// colour tags and length rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Core.h"
#include "engine/core/Platform.h"
#include "engine/ui/Ui.h"
#include "game/ui/SettingsInfo.h"

using namespace engine;

namespace {

// The scheme is matched in lower case, something has to stand between :// and the next slash, and
// a blank or line break inside spoils the address. Shell characters such as $(id) do not: the next
// test shows that they reach the opener as plain text.
TEST(PlatformTest, OnlyHttpAndHttpsAddressesWithAHostAndNoBlanksAreWebAddresses) {
    struct Case {
        const char* url;
        bool ok;
    };
    for (Case c : {Case{"https://velmora.example/", true}, Case{"http://a.example/x?y=1&z=$(id)", true},
                   Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}, Case{"https://", false},
                   Case{"https:///path", false}, Case{"https://a.example/ b", false},
                   Case{"https://a.example/\n--x", false}, Case{"HTTPS://a.example", false}, Case{"", false}})
        EXPECT_EQ(Platform::IsWebAddress(c.url), c.ok) << c.url;
}

TEST(PlatformTest, TheOpenerGetsTheAddressAsOneArgumentAndAMissingOneGivesOneWarning) {
    // The process id in the name keeps test runs at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-opener-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "opener";
    // The script writes to got.txt.tmp and renames it at the end, so once got.txt exists it is
    // complete. The waiting loop below relies on that, as it looks for the file and nothing more.
    const auto got = dir / "got.txt";
    // Writes how many arguments it had and the first one.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"" << got.string() << ".tmp\" && mv \""
                          << got.string() << ".tmp\" \"" << got.string() << "\"\n";
    ::chmod(script.c_str(), 0755);
    const std::string saved = Platform::opener;
    Platform::opener = script.string();
    // ${IFS} stands for a blank in a shell without putting one in the address, which would be
    // refused. A shell reading this would run touch and create the file ran; its absence is
    // checked below.
    const std::string url = "https://a.example/?q=$(touch${IFS}" + (dir / "ran").string() + ")&x=`id`;echo";
    ASSERT_TRUE(Platform::OpenUrl(url));
    // The opener runs on its own; wait for its answer (a few seconds at most).
    for (int i = 0; i < 500 && !std::filesystem::exists(got); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(got);
    std::string count, first;
    std::getline(in, count);
    std::getline(in, first);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(first, url);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran")) << "nothing in the address was run";

    LogCapture log;
    EXPECT_FALSE(Platform::OpenUrl("file:///etc/passwd"));
    Platform::opener = (dir / "no-such-opener").string();
    EXPECT_FALSE(Platform::OpenUrl("https://a.example/"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
    Platform::opener = saved;
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(Platform::VersionText().empty());
}

TEST(DebugLogScreenTest, EachLevelHasItsTagAndALongTextIsEmptiedOnTheNextFrame) {
    App::ResetForTests();
    // The scene's builder fills both pointers, so they can be used only after the load below.
    DebugLogScreen* screen = nullptr;
    Text* text = nullptr;
    SceneManager::Register("log", [&](Scene& s) {
        Object& o = s.CreateObject("Debug log");
        text = &o.AddComponent<Text>();
        screen = &o.AddComponent<DebugLogScreen>();
    });
    SceneManager::LoadScene("log");
    SceneManager::ProcessEndOfFrame();
    App::Frame(1.0f / 60);
    Log::Warning("careful");
    // The yellow tag has a blank after the equals sign and the others do not; the text is compared
    // character by character.
    EXPECT_EQ(text->text, "<color= yellow> - careful </color> \n");
    text->text.clear();
    struct Case {
        LogLevel level;
        const char* tag;
    };
    for (Case c : {Case{LogLevel::Error, "<color=red> - "}, Case{LogLevel::Assertion, "<color=aqua> - "},
                   Case{LogLevel::Info, "<color=green> - "}, Case{LogLevel::Exception, "<color=orange> - "}}) {
        text->text.clear();
        // Called directly, so that each level can be tried without raising it through the log. The
        // stack text does not appear in the result.
        screen->HandleLog("x", "stack", c.level);
        EXPECT_EQ(text->text, std::string(c.tag) + "x </color> \n");
    }
    // The length is looked at when a frame runs, and a text past 800 is dropped whole, not cut
    // back to the limit.
    text->text = std::string(800, 'a');
    App::Frame(1.0f / 60);
    EXPECT_EQ(text->text.size(), 800u) << "exactly 800 stays";
    text->text += "a";
    App::Frame(1.0f / 60);
    EXPECT_TRUE(text->text.empty()) << "801 is emptied";
    // Switched off, it hears nothing.
    screen->SetEnabled(false);
    Log::Error("unheard");
    EXPECT_TRUE(text->text.empty());
    App::ResetForTests();
}

}  // namespace
