// engine/core SqliteFile: opening a SQLite file the game keeps in the data folder (the
// preference store, the local games service's store) so that nothing in it is lost to
// a failure that is not damage. A lock held by another process is waited out, a file
// the process may not write is read and used as it is, and only a file SQLite itself
// reports as corrupt or not a database is moved aside, to a name that is never an
// earlier copy's, before a fresh one is made. Each outcome is said once, as a warning
// naming what was done. Depends on SQLite (for its result codes) and POSIX.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;

namespace engine::sqlitefile {

enum class Outcome {
    Opened,          // open for writing
    OpenedReadOnly,  // open, but the process may not write it
    Busy,            // another process held the file's lock throughout
    Damaged,         // SQLite says it is corrupt or not a database
    ReadOnly,        // SQLite refused to write it
    Unusable,        // anything else: a folder in its place, a full disk, ...
};

// What a SQLite result code (basic or extended) says about the file.
Outcome Classify(int sqliteCode);
// Whether a failure on db (which may be null) came from a full disk, as SQLite or the
// system says it.
bool DiskFull(sqlite3* db, int sqliteCode);

// SQLite's own words for a failure on db (which may be null), with the system's where
// it has some. Take them before anything else runs on db, which would replace them.
std::string Why(sqlite3* db, int sqliteCode);

enum class Access {
    Write,
    Read,
    // Read without the lock and index files, which a read-only folder cannot hold when
    // the file's last writer left none behind. For files that are read once.
    ReadImmutable,
};

// The name SQLite opens for `access`: the path, or a file URI ("immutable") that
// needs SQLITE_OPEN_URI.
std::string OpenName(const std::string& path, Access access);

struct Attempt {
    Outcome outcome;
    std::string why;        // for the log, when it failed
    bool diskFull = false;  // it failed for want of room on the disk
};

// The failed attempt that SQLite's result code on db (which may be null) describes.
// Take it before anything else runs on db.
Attempt Failure(sqlite3* db, int sqliteCode);

// How the log names the file and what each failure costs the player.
struct Names {
    std::string what;          // "the preference store"
    std::string readOnlyCost;  // "settings changed now last for this session only"
    std::string lostCost;      // "settings will not be kept this session"
};

// Opens `path` through `attempt`, which tries one access and leaves the file open on
// Opened or OpenedReadOnly (and closed otherwise). Makes the folder first. A busy file
// is tried again for up to `wait`; a damaged one is moved aside once (movers take turns
// through a lock on the folder, so two games that find it damaged together never move
// the fresh file one of them has just made) and a fresh one opened; a file that cannot
// be written is opened to be read. Returns Opened, OpenedReadOnly, or the failure.
Outcome Open(const std::string& path, const Names& names, const std::function<Attempt(Access)>& attempt,
             std::chrono::milliseconds wait);

}  // namespace engine::sqlitefile
