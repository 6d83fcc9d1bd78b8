// The chart command, compiled in with this test (the executable's main is not).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MidiBytes.h"
#include "app/Command.h"

namespace app {
std::map<std::string, CommandInfo>& Commands() {
    static std::map<std::string, CommandInfo> commands;
    return commands;
}
}  // namespace app

namespace fs = std::filesystem;

namespace {

int RunCommand(std::vector<std::string> args, std::string* out = nullptr) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    int status = app::Commands().at("chart").run(static_cast<int>(argv.size()), argv.data());
    std::string text = ::testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return status;
}

fs::path WriteChart(const std::string& name, const midibytes::Bytes& bytes) {
    fs::path path = fs::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

}  // namespace

TEST(ChartCommand, PrintsTheLoadersListsAsJson) {
    // 120 bpm, 480 ticks per quarter: C#4 at 0.25 s, E4 at 0.5 s, B3 at 1 s.
    midibytes::Track t;
    t.Note(240, 61, 10).Note(230, 64, 10).Note(470, 59, 10).End();
    fs::path file = WriteChart("velmora_chart_command.mid", midibytes::File(0, 480, {t}));

    std::string out;
    EXPECT_EQ(RunCommand({"chart", file.string(), "--song-duration", "7"}, &out), 0);
    // end = 1 + 6 = 7 over a song of 7 s: a factor of exactly 1.
    EXPECT_EQ(out, "{\"times\":[6.25,7],\"layers\":[1,3],\"group\":[1],\"correction\":1,\"count\":2}\n");

    EXPECT_EQ(RunCommand({"chart", file.string(), "--obstacles", "--song-duration", "14"}, &out), 0);
    EXPECT_EQ(out, "{\"times\":[6.125,6.5],\"layers\":[1,3],\"group\":[],\"correction\":0.5,\"count\":2}\n");
    fs::remove(file);
}

TEST(ChartCommand, FailsOnAnUnreadableFileOrBadArguments) {
    fs::path file = WriteChart("velmora_chart_command_bad.mid", {'M', 'T', 'h', 'd', 0, 0});
    ::testing::internal::CaptureStderr();
    std::string out;
    EXPECT_EQ(RunCommand({"chart", file.string(), "--song-duration", "60"}, &out), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.empty());
    EXPECT_NE(err.find(file.string() + ": byte 0: missing MThd header"), std::string::npos) << err;
    fs::remove(file);

    // A folder aborted the command with bad_alloc.
    fs::path folder = fs::temp_directory_path() / ("velmora_chart_command_folder_" + std::to_string(getpid()));
    fs::create_directories(folder);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommand({"chart", folder.string(), "--song-duration", "60"}, &out), 1);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(folder.string() + ": byte 0: is a folder, not a MIDI file"), std::string::npos) << err;
    fs::remove_all(folder);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommand({"chart", file.string()}), 2);  // no duration
    EXPECT_EQ(RunCommand({"chart", file.string(), "--song-duration", "0"}), 2);
    EXPECT_EQ(RunCommand({"chart", file.string(), "--song-duration", "abc"}), 2);
    ::testing::internal::GetCapturedStderr();
}
