// Replacing a file: the old one or the whole new one, and no temporaries left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/SafeFile.h"

namespace fs = std::filesystem;

namespace {

// Exercises engine::WriteFileSafely, CommitTempFile and TempPathFor on real files in the system's
// temporary directory. Each test begins with an empty folder, which is removed afterwards. Content
// is checked through Read(), which returns the raw bytes, and stray temporaries through Names(),
// which lists whatever the calls left in the folder.
class SafeFile : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run side by side from deleting each
    // other's folder.
    fs::path dir = fs::temp_directory_path() / ("velmora-safefile-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SafeFile, WritesAndReplacesLeavingOnlyTheFile) {
    const fs::path file = dir / "prefs.txt";
    ASSERT_TRUE(engine::WriteFileSafely(file, "first"));
    // The length is needed because a plain C string would stop at the zero: 6 + 1 + 11 = 18 bytes,
    // not 6.
    ASSERT_TRUE(engine::WriteFileSafely(file, std::string("second\0with a zero", 18)));
    EXPECT_EQ(Read(file), std::string("second\0with a zero", 18));
    ASSERT_TRUE(engine::WriteFileSafely(file, ""));
    EXPECT_EQ(Read(file), "");
    // A secret replaces a file others could read, and is the owner's alone.
    fs::permissions(file, fs::perms::all);
    ASSERT_TRUE(engine::WriteFileSafely(file, "token", nullptr, engine::FileAccess::OwnerOnly));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs.txt"});
}

TEST_F(SafeFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    // A folder in the way of the target: the rename fails after the bytes were written.
    fs::create_directories(dir / "taken" / "inside");
    std::string error;
    EXPECT_FALSE(engine::WriteFileSafely(dir / "taken", "bytes", &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    // A missing folder.
    error.clear();
    EXPECT_FALSE(engine::WriteFileSafely(dir / "nofolder" / "f.txt", "bytes", &error));
    EXPECT_NE(error.find("nofolder/f.txt"), std::string::npos) << error;
    // A streamed temporary that went missing.
    EXPECT_FALSE(engine::CommitTempFile(dir / "gone.tmp", dir / "gone", &error));
    EXPECT_EQ(Names(), std::vector<std::string>{"taken"});
}

TEST_F(SafeFile, ParallelWritersNeverMixTheirBytes) {
    const fs::path file = dir / "stem.wav";
    const std::string a(100000, 'a'), b(100000, 'b');
    auto writer = [&](const std::string& bytes) {
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(engine::WriteFileSafely(file, bytes));
    };
    // std::thread copies a and b for its writer, while `file` is captured by reference and
    // outlives both joins.
    std::thread ta(writer, a), tb(writer, b);
    for (int i = 0; i < 50; ++i) {
        const std::string seen = Read(file);
        // Read() returns an empty string when the file cannot be opened, as before the first
        // write.
        EXPECT_TRUE(seen.empty() || seen == a || seen == b) << seen.size();
    }
    ta.join();
    tb.join();
    EXPECT_EQ(Names(), std::vector<std::string>{"stem.wav"});

    const fs::path streamed = engine::TempPathFor(file);
    EXPECT_NE(streamed, engine::TempPathFor(file));
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the commit.
    std::ofstream(streamed) << "streamed";
    ASSERT_TRUE(engine::CommitTempFile(streamed, file));
    EXPECT_EQ(Read(file), "streamed");
}

}  // namespace
