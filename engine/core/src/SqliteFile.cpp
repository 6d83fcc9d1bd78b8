#include "engine/core/SqliteFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"

namespace engine::sqlitefile {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Between two tries of a busy file: a real write takes milliseconds.
constexpr auto kRetryPause = std::chrono::milliseconds(10);

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

bool Identify(const std::string& path, FileId& id) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Moves a file without replacing one that is already there.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    return unlink(from.c_str()) == 0 ? 0 : errno;
}

enum class Move { Moved, Gone, Failed };

// Moves the damaged file (the one `damaged` names) and its journal files to
// "<path>.broken-<UTC time>[-N]", never over an earlier copy. Movers take turns
// through a lock on the folder, so a game that finds the file damaged at the same
// moment as another never moves the fresh file that the other has just made.
Move MoveAside(const std::string& path, const FileId& damaged, std::string& aside, std::string& error) {
    std::string dir = fs::path(path).parent_path().string();
    int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) flock(dirFd, LOCK_EX);
    Move result = Move::Gone;
    FileId now;
    if (Identify(path, now) && now == damaged) {
        char stamp[32];
        std::time_t t = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&t, &utc);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        int err = EEXIST;
        for (int n = 1; n < 1000 && err == EEXIST; ++n) {
            aside = path + ".broken-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
            err = RenameNoReplace(path, aside);
        }
        if (err != 0) {
            error = std::strerror(err);
            result = Move::Failed;
        } else {
            result = Move::Moved;
            // A write-ahead log left beside a fresh file would be read into it. The
            // index file holds nothing of its own: SQLite rebuilds it from the log.
            std::string log = path + "-wal";
            if (access(log.c_str(), F_OK) == 0 && RenameNoReplace(log, aside + "-wal") != 0 &&
                unlink(log.c_str()) != 0) {
                error = "its log " + log + " stays: " + std::strerror(errno);
                result = Move::Failed;
            }
            unlink((path + "-shm").c_str());
        }
    }
    if (dirFd >= 0) close(dirFd);  // closing drops the lock
    return result;
}

}  // namespace

Outcome Classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Outcome::Busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return Outcome::Damaged;
        case SQLITE_READONLY: return Outcome::ReadOnly;
        default: return Outcome::Unusable;
    }
}

bool DiskFull(sqlite3* db, int rc) {
    if ((rc & 0xff) == SQLITE_FULL) return true;
    int err = db ? sqlite3_system_errno(db) : 0;
    return err == ENOSPC || err == EDQUOT;
}

Attempt Failure(sqlite3* db, int rc) { return {Classify(rc), Why(db, rc), DiskFull(db, rc)}; }

std::string Why(sqlite3* db, int rc) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (int err = db ? sqlite3_system_errno(db) : 0; err != 0 && (rc & 0xff) != SQLITE_BUSY)
        why += std::string(": ") + std::strerror(err);
    return why;
}

std::string OpenName(const std::string& path, Access access) {
    if (access != Access::ReadImmutable) return path;
    // A file URI: only '%', '?' and '#' mean something there.
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

Outcome Open(const std::string& path, const Names& names, const std::function<Attempt(Access)>& attempt,
             std::chrono::milliseconds wait) {
    const std::string who = names.what + " " + path;
    std::error_code ec;
    fs::path dir = fs::path(path).parent_path();
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            Log::Warning(who + " cannot be made: its folder " + dir.string() + " cannot be used (" + ec.message() +
                         "); " + names.lostCost);
            return Outcome::Unusable;
        }
    }
    const auto deadline = Clock::now() + wait;
    bool movedAside = false;
    while (true) {
        FileId before;
        bool existed = Identify(path, before);
        Attempt a = attempt(Access::Write);
        if (a.outcome == Outcome::Opened) return Outcome::Opened;
        if (a.outcome == Outcome::OpenedReadOnly) {
            Log::Warning(who + " is read-only (the file cannot be written); " + names.readOnlyCost);
            return Outcome::OpenedReadOnly;
        }
        if (a.outcome == Outcome::Busy && Clock::now() < deadline) {
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        if (a.outcome == Outcome::Damaged && !movedAside) {
            FileId after;
            bool same = existed && Identify(path, after) && after == before;
            if (!same && Clock::now() < deadline) continue;  // replaced meanwhile: look again
            std::string aside, error;
            Move m = same ? MoveAside(path, before, aside, error) : Move::Gone;
            if (m == Move::Moved) {
                Log::Warning(who + " is damaged (" + a.why + "); moved it to " + aside + " and started a fresh one");
                movedAside = true;
                continue;
            }
            if (m == Move::Gone && Clock::now() < deadline) continue;  // another game moved it first
            Log::Warning(who + " is damaged (" + a.why + ") and could not be moved aside (" +
                         (error.empty() ? "it kept changing" : error) + "); " + names.lostCost);
            return Outcome::Damaged;
        }
        // What cannot be written (or stays locked) is still read and used as it is.
        if (a.outcome == Outcome::ReadOnly || a.outcome == Outcome::Unusable || a.outcome == Outcome::Busy) {
            auto readable = [&](Access access) { return attempt(access).outcome == Outcome::OpenedReadOnly; };
            if (fs::is_regular_file(path, ec) && (readable(Access::Read) || readable(Access::ReadImmutable))) {
                const char* state = a.outcome == Outcome::Busy ? " stayed locked by another program ("
                                    : a.diskFull                ? " cannot be written: the disk is full ("
                                                                : " is read-only (";
                Log::Warning(who + state + a.why + "); " + names.readOnlyCost);
                return Outcome::OpenedReadOnly;
            }
        }
        if (a.outcome == Outcome::Busy)
            Log::Warning(who + " stayed locked by another program (" + a.why + "); " + names.lostCost);
        else if (a.diskFull)
            Log::Warning(who + " cannot be made: the disk is full (" + a.why + "); " + names.lostCost);
        else
            Log::Warning(who + " cannot be used (" + a.why + "); " + names.lostCost);
        return a.outcome;
    }
}

}  // namespace engine::sqlitefile
