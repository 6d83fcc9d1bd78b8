// The game's and the commands' options, as a user types them: each bad value is
// refused naming its option, with exit status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Command.h"
#include "app/Host.h"

namespace {

// Turns lists of words into argc and argv and feeds them to the game's option table, to
// app::ParseOptions and to app::RunCommand, then checks the parsed fields, the returned status and
// what was printed. Args owns the strings while argv only points into them, so an Args has to
// outlive the call it is passed to, and a copy would still point at the first one's strings.
// Printed errors are matched from the start of stderr, so a command may print more after the error
// line.
struct Args {
    std::vector<std::string> words;
    std::vector<char*> argv;
    // argv[0] is "velmora".
    explicit Args(std::vector<std::string> w) : words(std::move(w)) {
        // The program name goes in before any pointer is taken: inserting moves the strings, and
        // pointers taken earlier could be left dangling.
        words.insert(words.begin(), "velmora");
        for (auto& s : words) argv.push_back(s.data());
        // The closing null is not counted by argc(): {"--fps", "0"} gives an argc of 3 and four
        // entries in argv.
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

TEST(GameOptions, EachBadValueNamesItsOption) {
    // Several values sit just past a limit, such as 0 for --fps and 1001 for --endless.
    // "100x100abc" shows that a good beginning does not excuse what trails it, and "Hard" that
    // case matters.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--frames", "-1"}, "--frames: takes a whole number from 0 to 100000000, not \"-1\""},
        {{"--frames", "99999999999"}, "--frames: takes a whole number from 0 to 100000000, not \"99999999999\""},
        {{"--fps", "0"}, "--fps: takes a whole number from 1 to 1000, not \"0\""},
        {{"--fps", "60", "--endless", "1001"}, "--endless: takes a whole number from 0 to 1000, not \"1001\""},
        {{"--window", "100x100abc"},
         "--window: takes WIDTHxHEIGHT (like 1280x720, each 1 to 16384), not \"100x100abc\""},
        {{"--window", "0x600"}, "--window: takes WIDTHxHEIGHT (like 1280x720, each 1 to 16384), not \"0x600\""},
        {{"--difficulty", "Hard"}, "--difficulty: takes easy, medium or hard, not \"Hard\""},
        {{"--audio", "speaker"}, "--audio: takes null or device, not \"speaker\""},
        {{"--seed", "-3"}, "--seed: takes a whole number, 0 or more, not \"-3\""},
        {{"--song", ""}, "--song: takes a NAME, not an empty word"},
        {{"--input"}, "--input: needs a value (FILE)"},
        {{"--headless", "--fullscreen=yes"}, "--fullscreen: takes no value"},
    };
    for (const auto& c : cases) {
        app::Options o;
        Args a(c.args);
        auto r = app::GameOptionTable(o).Parse(a.argc(), a.argv.data());
        EXPECT_EQ(r.kind, engine::OptionTable::Result::Kind::Error) << c.error;
        EXPECT_EQ(r.error, c.error);
        testing::internal::CaptureStderr();
        EXPECT_EQ(app::ParseOptions(a.argc(), a.argv.data(), o), 2);
        // rfind with position 0 can match only at the very start, so a result of 0 means stderr
        // opens with this whole line.
        EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("velmora: " + c.error + "\n", 0), 0u);
    }
}

TEST(GameOptions, TheWindowHostsOptionsAreTheGames) {
    app::Options o;
    // The seed is 2^64 - 1, the largest 64-bit unsigned value, so passing it through a signed or
    // floating-point type would show.
    Args a({"--window", "400x700", "--fullscreen", "--no-vsync", "--screenshot", "s.png", "--frames", "3",
            "--difficulty", "hard", "--seed", "18446744073709551615"});
    ASSERT_EQ(app::GameOptionTable(o).Parse(a.argc(), a.argv.data()).kind, engine::OptionTable::Result::Kind::Go);
    EXPECT_EQ(o.window.width, 400);
    EXPECT_EQ(o.window.height, 700);
    EXPECT_TRUE(o.window.fullscreen);
    EXPECT_FALSE(o.window.vsync);
    EXPECT_EQ(o.window.screenshot, "s.png");
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.difficulty, "hard");
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    const std::string help = app::GameOptionTable(o).Help();
    for (const char* name : {"--fullscreen", "--no-vsync", "--window WxH", "--difficulty D", "bake", "validate"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// Every command refuses a bad value before it does any work.
TEST(CommandOptions, BadValuesExitTwoNamingTheOption) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"chart", "a.mid", "--song-duration", "-5"},
         "velmora chart: --song-duration: takes a number above 0, not \"-5\""},
        {{"chart", "a.mid"}, "velmora chart: --song-duration: is needed"},
        {{"chart", "a.mid", "b.mid"}, "velmora chart: unexpected argument \"b.mid\""},
        {{"songs", "--frobnicate"}, "velmora songs: unknown option \"--frobnicate\""},
        {{"validate", "extra"}, "velmora validate: unexpected argument \"extra\""},
        {{"nosuch"}, "velmora: unknown command \"nosuch\""},
    };
    for (const auto& c : cases) {
        Args a(c.args);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(app::RunCommand(a.argc(), a.argv.data()), 2) << c.says;
        // Both captures are ended before the checks, and stdout has to stay empty: the complaint
        // belongs on stderr alone.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.says + "\n", 0), 0u) << err;
        EXPECT_EQ(out, "") << c.says;
    }
}

}  // namespace
