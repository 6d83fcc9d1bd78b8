// The preference store: typed values, durability across a killed process, and what
// other processes and the file system can do to it (several games starting at once, a
// lock held by another program, a read-only folder, a damaged file).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "kit/FullDisk.h"
#include "kit/Processes.h"

using engine::Prefs;
using testkit::LockHolder;
using testkit::Spawn;
using testkit::Wait;

namespace {
// The process id keeps test runs going on side by side out of each other's folders. Ids are
// reused, so whatever an earlier run left under the same name is removed first.
std::filesystem::path TempDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("velmora-prefs-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lists the files set aside as damaged, known by ".broken-" in their names. Directory order is
// unspecified, hence the sort. The folder must exist, or the iterator throws.
std::vector<std::filesystem::path> MovedAside(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> moved;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos) moved.push_back(e.path());
    std::sort(moved.begin(), moved.end());
    return moved;
}

// What the store file itself holds, read afresh.
int StoredInt(const std::string& path, const char* key, int missing = -1) {
    // Closing and reopening makes the value come from the file and not from what the session holds
    // in memory. The store is left closed, and -1 for a missing key stays distinct from a stored
    // 0.
    Prefs::Close();
    Prefs::Open(path);
    int v = Prefs::GetInt(key, missing);
    Prefs::Close();
    return v;
}
}  // namespace

TEST(PrefsTest, TypedValuesAndDefaults) {
    Prefs::OpenInMemory();
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ(Prefs::GetInt("a", 7), 7);
    Prefs::SetInt("a", 3);
    Prefs::SetFloat("f", 0.25f);
    Prefs::SetString("s", "120:0:0:40:0:0:3100:0:0:");
    // Quotes and semicolons must be stored as plain text and never run as SQL.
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
    // Forks directly instead of using Spawn, because this child must die by a signal and never
    // return a status.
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
    // Makes sure that the child was killed and did not end in the ordinary way, which could have
    // given the store a chance to close.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(Prefs::Open(path));
    // The default 1 differs from the stored 0, so a lost key cannot pass for a kept one.
    EXPECT_EQ(Prefs::GetInt("touchmode", 1), 0);
    EXPECT_EQ(Prefs::GetString("songX"), "5:0:0:3:0:0:900:0:0:");
    EXPECT_FLOAT_EQ(Prefs::GetFloat("musicVolume"), 0.4f);
    Prefs::Close();
    std::filesystem::remove_all(dir);
}

TEST(PrefsTest, DamagedStoreIsMovedAsideAndPlayGoesOn) {
    auto dir = TempDir("broken");
    std::string path = (dir / "prefs.sqlite").string();
    // The temporary stream is destroyed at the end of the statement, so the bytes are in the file
    // before Open looks at it.
    std::ofstream(path) << "this is not a database, just some bytes that happen to be here";
    engine::LogCapture log;
    // True means that settings are kept in a file: a new store has taken the place of the damaged
    // one.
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

TEST(PrefsTest, GamesStartingTogetherOnAnEmptyFolderShareOneStore) {
    // Four processes released at the same moment, as a player double-clicking twice
    // would; ten rounds, each on a fresh folder.
    Prefs::OpenInMemory();
    for (int round = 0; round < 10; ++round) {
        auto dir = TempDir(("race-" + std::to_string(round)).c_str());
        // TempDir makes only the outer folder, so the four processes also compete to create
        // "data".
        std::string path = (dir / "data" / "prefs.sqlite").string();
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> games;
        for (int i = 0; i < 4; ++i) {
            games.push_back(Spawn([&, i] {
                // The read below sees the end of the pipe only when no write end is open anywhere,
                // so each child has to close the copy it inherited.
                close(go[1]);
                char c;
                if (read(go[0], &c, 1) != 0) return 3;  // the start signal is the pipe closing
                engine::LogCapture log;
                bool kept = Prefs::Open(path);
                Prefs::SetInt("game" + std::to_string(i), i + 1);
                Prefs::Close();
                // Succeeds only if the store is file-backed and nothing was logged: losing the
                // race for a moment must not show up as a warning.
                return kept && log.Lines().empty() ? 0 : 1;
            }));
        }
        close(go[0]);
        // Drops the parent's write end, the last one once the children have closed theirs, and
        // that lets all four go on together.
        close(go[1]);
        for (pid_t g : games) EXPECT_EQ(Wait(g), 0) << "round " << round;
        // A store that another process is still setting up must not be taken for a damaged one.
        EXPECT_TRUE(MovedAside(dir / "data").empty()) << "round " << round;
        ASSERT_TRUE(Prefs::Open(path));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Prefs::GetInt("game" + std::to_string(i)), i + 1) << "round " << round;
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
}

TEST(PrefsTest, ALockedStoreNeverHoldsUpAWriteAndLosesNone) {
    auto dir = TempDir("locked");
    std::string path = (dir / "prefs.sqlite").string();
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("musicVolume", 1);
    Prefs::Close();
    engine::App::ResetForTests();
    {
        LockHolder other(path);
        ASSERT_TRUE(other.held());
        engine::LogCapture log;
        ASSERT_TRUE(Prefs::Open(path));  // opens at once, and reads what is there
        EXPECT_EQ(Prefs::GetInt("musicVolume"), 1);
        Prefs::SetInt("touchmode", 0);  // the file is locked: kept, not waited for
        Prefs::SetInt("musicVolume", 2);
        Prefs::DeleteKey("musicVolume");
        Prefs::SetInt("musicVolume", 3);
        // Four changes to two keys count as 2, since only the latest change to a key is held:
        // touchmode is 0 and musicVolume is 3, its earlier value and its deletion replaced.
        EXPECT_EQ(Prefs::PendingWrites(), 2u);
        EXPECT_EQ(Prefs::GetInt("touchmode", 1), 0);
        EXPECT_EQ(Prefs::GetInt("musicVolume"), 3);
        for (int i = 0; i < 3; ++i) engine::App::Frame(1 / 60.0f);
        EXPECT_EQ(Prefs::PendingWrites(), 2u);
        // Release waits for the holder to exit, so the lock is certainly free when the next frame
        // runs.
        EXPECT_EQ(other.Release(), 0);
        engine::App::Frame(1 / 60.0f);  // the next frame writes them
        EXPECT_EQ(Prefs::PendingWrites(), 0u);
        // Waiting for a lock is an ordinary state and leaves nothing in the log.
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(StoredInt(path, "touchmode"), 0);
    EXPECT_EQ(StoredInt(path, "musicVolume"), 3);

    // At quit the store waits a moment for the lock: a write made while it was held
    // reaches the file once the other program lets go.
    ASSERT_TRUE(Prefs::Open(path));
    {
        LockHolder other(path);
        Prefs::SetInt("vibrate", 0);
        EXPECT_EQ(Prefs::PendingWrites(), 1u);
        // Shutdown blocks this process, so a forked copy of other sends the release byte
        // meanwhile. The holder is this process's child and not the fork's, so it is reaped here,
        // when other goes out of scope.
        pid_t letGo = Spawn([&] { return other.Release(); });
        engine::App::Shutdown();
        Wait(letGo);
    }
    EXPECT_EQ(Prefs::PendingWrites(), 0u);
    EXPECT_EQ(StoredInt(path, "vibrate"), 0);

    // A lock that outlasts the wait: the settings not kept are named.
    ASSERT_TRUE(Prefs::Open(path));
    {
        LockHolder other(path);
        Prefs::SetInt("lang", 1);
        engine::LogCapture log;
        // The lock is held until Release below, so the 20 ms run out. Flush then returns false,
        // and the error names the key that did not reach the file.
        EXPECT_FALSE(Prefs::Flush(std::chrono::milliseconds(20)));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "were not kept: lang"));
        other.Release();
    }
    Prefs::Close();
    engine::App::ResetForTests();
    std::filesystem::remove_all(dir);
}

TEST(PrefsTest, StoresThatAreNotDamagedAreNeverMovedAside) {
    // One situation that could be mistaken for damage: make sets it up in an empty folder, and the
    // other fields say which storage Open should settle on and what it should warn about.
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path& dir)> make;  // gives the store path
        engine::PrefsStorage storage;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {"a data folder that is a file",
         [](const std::filesystem::path& dir) {
             std::ofstream(dir / "data") << "not a folder";
             return (dir / "data" / "prefs.sqlite").string();
         },
         engine::PrefsStorage::Memory, "its folder"},
        {"a store path that is a folder",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directories(dir / "prefs.sqlite");
             return (dir / "prefs.sqlite").string();
         },
         engine::PrefsStorage::Memory, "cannot be used"},
        {"another program's database",
         [](const std::filesystem::path& dir) {
             std::string path = (dir / "prefs.sqlite").string();
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             // A sound database whose prefs table has other columns. It belongs to someone else,
             // so it must be neither changed nor moved.
             sqlite3_exec(db, "CREATE TABLE prefs (name TEXT); INSERT INTO prefs VALUES ('x')", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
             return path;
         },
         engine::PrefsStorage::Memory, "cannot be used"},
        {"an empty file (a store not yet written)",
         [](const std::filesystem::path& dir) {
             std::ofstream(dir / "prefs.sqlite");
             return (dir / "prefs.sqlite").string();
         },
         engine::PrefsStorage::File, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = TempDir("notdamaged");
        std::string path = c.make(dir);
        // Stays empty when the path is a folder or cannot exist; the comparison further down is
        // skipped in those cases.
        std::string before = std::filesystem::is_regular_file(path) ? ReadFile(path) : "";
        engine::LogCapture log;
        // Open returns true only when the settings will be kept in the file; with memory storage
        // it returns false, yet the store still works.
        EXPECT_EQ(Prefs::Open(path), c.storage == engine::PrefsStorage::File);
        EXPECT_EQ(Prefs::Storage(), c.storage);
        EXPECT_EQ(log.Count(engine::LogLevel::Warning), *c.warning ? 1 : 0);
        if (*c.warning) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning));
        }
        EXPECT_FALSE(log.Contains("moved"));
        Prefs::SetInt("touchmode", 0);  // the session goes on with its settings
        EXPECT_EQ(Prefs::GetInt("touchmode", 1), 0);
        Prefs::Close();
        EXPECT_TRUE(MovedAside(dir).empty());
        // Of these cases only the other program's database gets here: the first two have no
        // regular file at the path, and the empty file becomes a real store.
        if (c.storage != engine::PrefsStorage::File && std::filesystem::is_regular_file(path)) {
            EXPECT_TRUE(ReadFile(path) == before);  // untouched (and not printed: it is binary)
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(PrefsTest, AReadOnlyFolderIsReadAndKeepsTheSessionsSettingsInMemory) {
    auto dir = TempDir("readonly");
    std::string path = (dir / "prefs.sqlite").string();
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("touchmode", 0);
    Prefs::SetString("songX", "5:0:0:3:0:0:900:0:0:");
    Prefs::Close();
    // The game runs as a user who may read the folder but not write it (root may write
    // anything, so the check runs as nobody).
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    // Others may read the file but not write it, and the folder's 0555 also stops new files from
    // being made beside it.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    pid_t game = Spawn([&] {
        // The group is changed first, because once the user is no longer root the process may not
        // change its group. When the tests do not run as root, this step is skipped.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        // Test assertions made in a forked child would not reach the parent's results, so each
        // check has its own exit code from 10 to 16, and the parent's expected 0 shows which one
        // failed.
        engine::LogCapture log;
        if (Prefs::Open(path)) return 11;  // settings cannot be kept: Open says so
        if (Prefs::Storage() != engine::PrefsStorage::ReadOnlyFile) return 12;
        if (log.Count(engine::LogLevel::Warning) != 1 || !log.Contains("read-only") || log.Contains("moved")) return 13;
        if (Prefs::GetInt("touchmode", 1) != 0 || Prefs::GetString("songX") != "5:0:0:3:0:0:900:0:0:") return 14;
        Prefs::SetInt("touchmode", 1);
        Prefs::SetFloat("musicVolume", 0.5f);
        if (Prefs::GetInt("touchmode") != 1 || Prefs::GetFloat("musicVolume") != 0.5f) return 15;
        Prefs::Close();
        return log.Lines().size() == 1 ? 0 : 16;  // one warning, and no write errors after it
    });
    EXPECT_EQ(Wait(game), 0);
    // Write permission has to come back before the store is opened again and the folder removed.
    chmod(dir.c_str(), 0755);
    EXPECT_TRUE(MovedAside(dir).empty());
    // The file still has 0, although the session set touchmode to 1 and read back 1: that change
    // lived in memory only.
    EXPECT_EQ(StoredInt(path, "touchmode"), 0);  // the file is as it was
    std::filesystem::remove_all(dir);
}

TEST(PrefsTest, DamagedStoresMovedAsideInOneSecondKeepEveryCopy) {
    auto dir = TempDir("twice");
    std::string path = (dir / "prefs.sqlite").string();
    const char* junk[] = {"first damaged store", "second damaged store"};
    for (const char* text : junk) {
        std::ofstream(path) << text << ", long enough to look like a header of something else entirely";
        // "-wal" is the name SQLite gives to a database's write-ahead log. It has to move along
        // with its store, or the new database would find a log that is not its own.
        std::ofstream(path + "-wal") << "a log of " << text;
        engine::LogCapture log;
        EXPECT_TRUE(Prefs::Open(path));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "is damaged"));
        // The new store is closed so that the next round can overwrite it with junk and have it
        // moved aside again, most likely within the same second.
        Prefs::Close();
    }
    auto moved = MovedAside(dir);
    ASSERT_EQ(moved.size(), 4u);  // two stores, each with its log
    std::string all;
    // The names do not tell which text a file holds, so the contents are joined and searched. If
    // the second move had reused a name, one of the four texts would be missing.
    for (const auto& p : moved) all += ReadFile(p) + "\n";
    for (const char* text : junk) {
        EXPECT_NE(all.find(std::string(text) + ", long enough"), std::string::npos) << text;
        EXPECT_NE(all.find(std::string("a log of ") + text), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

namespace {
// Texts of "a:b:" counters, merged by keeping each counter's larger value: a join, as
// MergeString asks.
std::string Larger(const std::string* stored, const std::string& mine) {
    if (!stored) return mine;
    int a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    std::sscanf(stored->c_str(), "%d:%d:", &a1, &b1);
    std::sscanf(mine.c_str(), "%d:%d:", &a2, &b2);
    return std::to_string(std::max(a1, a2)) + ":" + std::to_string(std::max(b1, b2)) + ":";
}
}  // namespace

TEST(PrefsTest, MergedWritesFromProcessesWithStaleCopiesKeepEveryPart) {
    auto dir = TempDir("merge");
    std::string path = (dir / "prefs.sqlite").string();
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetString("songX", "1:1:");
    Prefs::Close();
    // Two games that both read "1:1:" when they opened, then each raise one counter.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> games;
    for (const char* mine : {"5:1:", "1:7:"}) {
        games.push_back(Spawn([&, mine] {
            if (!Prefs::Open(path) || Prefs::GetString("songX") != "1:1:") return 1;
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) return 3;
            Prefs::MergeString("songX", mine, Larger);
            // A lock held by the other game is waited out at quit.
            Prefs::Close();
            return 0;
        }));
    }
    close(go[0]);
    close(go[1]);
    for (pid_t g : games) EXPECT_EQ(Wait(g), 0);
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetString("songX"), "5:7:");
    Prefs::Close();

    // A merge that waits for a lock is worked out against what the file holds when it
    // is written, not when it was asked for.
    ASSERT_TRUE(Prefs::Open(path));
    {
        LockHolder other(path);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(Prefs::MergeString("songX", "9:0:", Larger), engine::PrefsWrite::Waiting);
        EXPECT_EQ(Prefs::GetString("songX"), "9:7:");
        other.Release();
    }
    pid_t meanwhile = Spawn([&] {
        Prefs::Open(path);
        Prefs::SetString("songX", "2:8:");
        Prefs::Close();
        return 0;
    });
    EXPECT_EQ(Wait(meanwhile), 0);
    EXPECT_TRUE(Prefs::WritePending());
    EXPECT_EQ(Prefs::LastWrite(), engine::PrefsWrite::Stored);
    EXPECT_EQ(Prefs::GetString("songX"), "9:8:");
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetString("songX"), "9:8:");
    Prefs::Close();
    std::filesystem::remove_all(dir);
}

TEST(PrefsTest, AFullDiskSaysSoKeepsTheChangeAndStoresItOnceThereIsRoom) {
    auto dir = TempDir("full");
    std::string path = (dir / "prefs.sqlite").string();
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("touchmode", 0);
    engine::App::ResetForTests();
    {
        testkit::FullDisk disk;
        disk.Fill();
        engine::LogCapture log;
        Prefs::SetString("songX", "5:0:0:3:0:0:900:0:0:");
        EXPECT_EQ(Prefs::LastWrite(), engine::PrefsWrite::DiskFull);
        EXPECT_EQ(Prefs::GetString("songX"), "5:0:0:3:0:0:900:0:0:");  // the session still has it
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the disk is full")) << log.Lines().at(0).text;
        EXPECT_FALSE(log.Contains("transaction"));
        Prefs::SetInt("vibrate", 0);  // said once, not at every change
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);

        // At quit, with the disk still full, the settings not kept are named with the cause.
        EXPECT_FALSE(Prefs::Flush(std::chrono::milliseconds(0)));
        EXPECT_TRUE(
            log.Contains(engine::LogLevel::Error, "the disk is full; these settings were not kept: songX, vibrate"));
        EXPECT_FALSE(log.Contains("locked"));

        // Room again: the frame loop stores what waited within a second of frames.
        disk.Free();
        log.Clear();
        for (int frame = 0; frame < 60 && Prefs::PendingWrites() > 0; ++frame) engine::App::Frame(1 / 60.0f);
        EXPECT_EQ(Prefs::PendingWrites(), 0u);
        EXPECT_EQ(Prefs::LastWrite(), engine::PrefsWrite::Stored);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "could write again"));
    }
    Prefs::Close();
    EXPECT_EQ(StoredInt(path, "vibrate"), 0);
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetString("songX"), "5:0:0:3:0:0:900:0:0:");
    Prefs::Close();
    engine::App::ResetForTests();
    std::filesystem::remove_all(dir);
}
