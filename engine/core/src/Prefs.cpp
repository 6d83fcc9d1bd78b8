#include "engine/core/Prefs.h"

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
#include <map>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum Kind { kInt = 1, kFloat = 2, kText = 3 };

struct Value {
    int kind = kInt;
    long long i = 0;
    double f = 0;
    std::string s;
};

// A change the file has not taken yet.
struct Change {
    bool erase = false;
    Value value;
};

// Start-up waits this long for other processes that are creating, checking or writing
// the same store (the first start of several games at once); a real write takes
// milliseconds, so only a lock held on purpose outlasts it.
constexpr auto kOpenWait = std::chrono::milliseconds(5000);
constexpr auto kOpenRetryPause = std::chrono::milliseconds(10);

struct Store {
    PrefsStorage storage = PrefsStorage::Memory;
    sqlite3* db = nullptr;
    std::string path;
    std::map<std::string, Value, std::less<>> values;  // what the game reads
    std::map<std::string, Change, std::less<>> pending;
    bool clearAll = false;  // a DeleteAll the file has not taken yet
    bool failureReported = false;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;

    ~Store();
};

Store& S() {
    static Store s;
    return s;
}

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// SQLite's own words for what went wrong, with the system's where it has some.
std::string Why(sqlite3* db, int rc) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (int err = db ? sqlite3_system_errno(db) : 0; err != 0 && (rc & 0xff) != SQLITE_BUSY)
        why += std::string(": ") + std::strerror(err);
    return why;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Steps a statement that answers with one row of text (a pragma).
int StepText(sqlite3* db, const char* sql, std::string& text) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            text = t ? reinterpret_cast<const char*>(t) : "";
        }
    }
    sqlite3_finalize(st);
    return rc;
}

void CloseDb(Store& s) {
    for (sqlite3_stmt* st : {s.put, s.del})
        if (st) sqlite3_finalize(st);
    s.put = s.del = nullptr;
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
}

// ---- opening -------------------------------------------------------------------------

enum class Outcome { Opened, OpenedReadOnly, Busy, Damaged, ReadOnly, Unusable };

enum class Access {
    Write,
    Read,
    // Read without the lock and index files, which a read-only folder cannot hold when
    // the store's last writer left none behind. Safe here: the store is read once.
    ReadImmutable,
};

// A file URI for SQLite: only '%', '?' and '#' mean something there.
std::string FileUri(const std::string& path) {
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
    return uri;
}

struct Attempt {
    Outcome outcome;
    std::string why;
};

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

// Opens path, checks it and loads every value. On anything but Opened(ReadOnly) the
// connection is closed again and nothing is loaded.
Attempt OpenFile(Store& s, const std::string& path, Access access) {
    bool readOnly = access != Access::Write;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::string name = path;
    if (access == Access::ReadImmutable) {
        flags |= SQLITE_OPEN_URI;
        name = FileUri(path) + "?immutable=1";
    }
    int rc = sqlite3_open_v2(name.c_str(), &s.db, flags, nullptr);
    auto fail = [&](int code) {
        Attempt a{Classify(code), Why(s.db, code)};
        CloseDb(s);
        return a;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, static_cast<int>(kOpenWait.count()));
    // SQLite deletes the write-ahead log when its last connection closes; a damaged
    // store's log goes aside with it instead.
    int persist = 1;
    sqlite3_file_control(s.db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // The first read: nothing is written before the file has proved to be a sound
    // database, so another program's file is never altered.
    std::string text;
    if ((rc = StepText(s.db, "PRAGMA quick_check", text)) != SQLITE_ROW) return fail(rc);
    if (text != "ok") {
        Attempt a{Outcome::Damaged, "SQLite's check says: " + text};
        CloseDb(s);
        return a;
    }
    // A file the process may not write is opened read-only by SQLite without a word.
    readOnly = readOnly || sqlite3_db_readonly(s.db, "main") == 1;
    const char* hasTable = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'";
    if ((rc = StepText(s.db, hasTable, text)) != SQLITE_ROW) return fail(rc);
    if (text == "0" && !readOnly) {
        // Under the write lock from the start: processes creating the store together
        // take turns instead of one finding the other's table half made. Only the
        // first start writes here, so a store whose write lock another process holds
        // still opens at once.
        if ((rc = Exec(s.db, "BEGIN IMMEDIATE")) != SQLITE_OK) return fail(rc);
        rc = Exec(s.db,
                  "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                  "value NOT NULL)");
        if (rc == SQLITE_OK) rc = Exec(s.db, "COMMIT");
        if (rc != SQLITE_OK) {
            Exec(s.db, "ROLLBACK");
            return fail(rc);
        }
        text = "1";
    }
    // A read-only store that was never written has no table yet: it is simply empty.
    if (text != "0") {
        sqlite3_stmt* all = nullptr;
        if ((rc = sqlite3_prepare_v2(s.db, "SELECT key, kind, value FROM prefs", -1, &all, nullptr)) != SQLITE_OK)
            return fail(rc);
        while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
            const unsigned char* key = sqlite3_column_text(all, 0);
            Value v;
            v.kind = sqlite3_column_int(all, 1);
            if (v.kind == kInt)
                v.i = sqlite3_column_int64(all, 2);
            else if (v.kind == kFloat)
                v.f = sqlite3_column_double(all, 2);
            else if (v.kind == kText) {
                const unsigned char* t = sqlite3_column_text(all, 2);
                v.s.assign(t ? reinterpret_cast<const char*>(t) : "",
                           static_cast<size_t>(sqlite3_column_bytes(all, 2)));
            } else {
                continue;  // not a kind this game writes: left alone in the file
            }
            s.values.insert_or_assign(key ? reinterpret_cast<const char*>(key) : "", std::move(v));
        }
        sqlite3_finalize(all);
        if (rc != SQLITE_DONE) {
            s.values.clear();
            return fail(rc);
        }
    }
    if (!readOnly) {
        // WAL lets game processes read while one writes. A commit is in the file when
        // it returns, so a crash or a kill of the game loses nothing; syncing it to the
        // disk as well would hold the frame for 1.3 ms (bench_prefs, on this machine's
        // disk; more on slower storage) at every step of a volume slider, so only the
        // checkpoints sync: a power cut can take back the last few changes, but never
        // breaks the store.
        rc = StepText(s.db, "PRAGMA journal_mode=WAL", text);
        if (rc == SQLITE_ROW) rc = Exec(s.db, "PRAGMA synchronous=NORMAL");
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(s.db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", -1,
                                    &s.put, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key = ?1", -1, &s.del, nullptr);
        if (rc != SQLITE_OK) {
            s.values.clear();
            return fail(rc);
        }
    }
    persist = 0;
    sqlite3_file_control(s.db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_busy_timeout(s.db, 0);  // from here on a locked file never holds up a frame
    return {readOnly ? Outcome::OpenedReadOnly : Outcome::Opened, ""};
}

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

// Moves the damaged store (the file `damaged` names) and its journal files to
// "<path>.broken-<UTC time>[-N]", never over an earlier copy. Movers take turns
// through a lock on the folder, so a game that finds the store damaged at the same
// moment as another never moves the fresh store that the other has just made.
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
            // A write-ahead log left beside a fresh store would be read into it. The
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

// ---- writing -------------------------------------------------------------------------

void BindKey(sqlite3_stmt* st, std::string_view key) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

int Apply(Store& s, const std::string& key, const Change& c) {
    sqlite3_stmt* st = c.erase ? s.del : s.put;
    sqlite3_reset(st);
    BindKey(st, key);
    if (!c.erase) {
        sqlite3_bind_int(st, 2, c.value.kind);
        if (c.value.kind == kInt)
            sqlite3_bind_int64(st, 3, c.value.i);
        else if (c.value.kind == kFloat)
            sqlite3_bind_double(st, 3, c.value.f);
        else
            sqlite3_bind_text(st, 3, c.value.s.data(), static_cast<int>(c.value.s.size()), SQLITE_TRANSIENT);
    }
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
}

// A write that failed for the whole file: a lock is waited out, a read-only file ends
// the keeping for this session, anything else is said once and retried.
bool WriteFailed(Store& s, int rc, bool report) {
    if (IsBusy(rc)) return false;
    if ((rc & 0xff) == SQLITE_READONLY) {
        if (report)
            Log::Warning("the preference store " + s.path + " has become read-only (" + Why(s.db, rc) +
                         "); settings changed now last for this session only");
        s.storage = PrefsStorage::ReadOnlyFile;
        s.pending.clear();
        s.clearAll = false;
        return true;
    }
    if (report && !s.failureReported)
        Log::Error("the preference store " + s.path + " could not write (" + Why(s.db, rc) +
                   "); the changes are kept and tried again");
    s.failureReported = true;
    return false;
}

// Writes every pending change in one transaction, or none of them.
bool WriteNow(Store& s, bool report) {
    if (s.storage != PrefsStorage::File) {
        s.pending.clear();
        s.clearAll = false;
        return true;
    }
    if (s.pending.empty() && !s.clearAll) return true;
    int rc = Exec(s.db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return WriteFailed(s, rc, report);
    if (s.clearAll && (rc = Exec(s.db, "DELETE FROM prefs")) != SQLITE_OK) {
        Exec(s.db, "ROLLBACK");
        return WriteFailed(s, rc, report);
    }
    for (auto it = s.pending.begin(); it != s.pending.end();) {
        rc = Apply(s, it->first, it->second);
        if (rc == SQLITE_DONE) {
            ++it;
            continue;
        }
        int base = rc & 0xff;
        if (base != SQLITE_CONSTRAINT && base != SQLITE_TOOBIG && base != SQLITE_MISMATCH && base != SQLITE_RANGE) {
            Exec(s.db, "ROLLBACK");
            return WriteFailed(s, rc, report);
        }
        // This value can never be stored (SQLite keeps no NaN): the others still are.
        if (report)
            Log::Error("the preference store could not write \"" + it->first + "\" (" + Why(s.db, rc) +
                       "); it lasts for this session only");
        it = s.pending.erase(it);
    }
    if ((rc = Exec(s.db, "COMMIT")) != SQLITE_OK) {
        Exec(s.db, "ROLLBACK");
        return WriteFailed(s, rc, report);
    }
    s.pending.clear();
    s.clearAll = false;
    s.failureReported = false;
    return true;
}

bool FlushStore(Store& s, std::chrono::milliseconds wait, bool report) {
    if (!s.db) return WriteNow(s, report);
    sqlite3_busy_timeout(s.db, static_cast<int>(wait.count()));
    bool done = WriteNow(s, report);
    sqlite3_busy_timeout(s.db, 0);
    if (!done && report) {
        std::string keys = s.clearAll ? "(every setting deleted)" : "";
        for (const auto& [key, change] : s.pending) keys += (keys.empty() ? "" : ", ") + key;
        Log::Error("the preference store " + s.path +
                   " stayed locked by another program; these settings were not kept: " + keys);
    }
    return done;
}

void Shut(Store& s, std::chrono::milliseconds wait, bool report) {
    if (s.db) FlushStore(s, wait, report);
    CloseDb(s);
    s.storage = PrefsStorage::Memory;
    s.path.clear();
    s.values.clear();
    s.pending.clear();
    s.clearAll = false;
    s.failureReported = false;
}

// At exit the log may already be gone: one last quiet try, without waiting.
Store::~Store() { Shut(*this, std::chrono::milliseconds(0), false); }

void Set(std::string_view key, Value v) {
    Store& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) it = s.values.emplace(std::string(key), Value{}).first;
    it->second = v;
    if (s.storage != PrefsStorage::File) return;
    s.pending.insert_or_assign(it->first, Change{false, std::move(v)});
    WriteNow(s, true);
}

const Value* Find(std::string_view key, int kind) {
    const Store& s = S();
    auto it = s.values.find(key);
    return it != s.values.end() && it->second.kind == kind ? &it->second : nullptr;
}

}  // namespace

bool Prefs::Open(const std::string& path) {
    Store& s = S();
    Shut(s, kQuitWait, true);
    std::error_code ec;
    fs::path dir = fs::path(path).parent_path();
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            Log::Warning("the preference store " + path + " cannot be made: its folder " + dir.string() +
                         " cannot be used (" + ec.message() + "); settings will not be kept this session");
            return false;
        }
    }
    const auto deadline = Clock::now() + kOpenWait;
    bool movedAside = false;
    while (true) {
        FileId before;
        bool existed = Identify(path, before);
        Attempt a = OpenFile(s, path, Access::Write);
        if (a.outcome == Outcome::Opened) {
            s.storage = PrefsStorage::File;
            s.path = path;
            return true;
        }
        if (a.outcome == Outcome::OpenedReadOnly) a = {Outcome::ReadOnly, "the file cannot be written"};
        if (a.outcome == Outcome::Busy && Clock::now() < deadline) {
            std::this_thread::sleep_for(kOpenRetryPause);
            continue;
        }
        if (a.outcome == Outcome::Damaged && !movedAside) {
            FileId after;
            bool same = existed && Identify(path, after) && after == before;
            if (!same && Clock::now() < deadline) continue;  // replaced meanwhile: look again
            std::string aside, error;
            Move m = same ? MoveAside(path, before, aside, error) : Move::Gone;
            if (m == Move::Moved) {
                Log::Warning("the preference store " + path + " is damaged (" + a.why + "); moved it to " + aside +
                             " and started a fresh one");
                movedAside = true;
                continue;
            }
            if (m == Move::Gone && Clock::now() < deadline) continue;  // another game moved it first
            Log::Warning("the preference store " + path + " is damaged (" + a.why + ") and could not be moved aside (" +
                         (error.empty() ? "it kept changing" : error) + "); settings will not be kept this session");
            return false;
        }
        if (a.outcome == Outcome::ReadOnly || a.outcome == Outcome::Unusable) {
            // s.db is still open when SQLite itself fell back to reading.
            auto readable = [&](Access access) { return OpenFile(s, path, access).outcome == Outcome::OpenedReadOnly; };
            if (fs::is_regular_file(path, ec) &&
                (s.db != nullptr || readable(Access::Read) || readable(Access::ReadImmutable))) {
                s.storage = PrefsStorage::ReadOnlyFile;
                s.path = path;
                Log::Warning("the preference store " + path + " is read-only (" + a.why +
                             "); settings changed now last for this session only");
                return false;
            }
        }
        if (a.outcome == Outcome::Busy)
            Log::Warning("the preference store " + path + " stayed locked by another program (" + a.why +
                         "); settings will not be kept this session");
        else
            Log::Warning("the preference store " + path + " cannot be used (" + a.why +
                         "); settings will not be kept this session");
        return false;
    }
}

void Prefs::OpenInMemory() { Shut(S(), kQuitWait, true); }

void Prefs::Close() { Shut(S(), kQuitWait, true); }

const std::string& Prefs::Path() { return S().path; }

PrefsStorage Prefs::Storage() { return S().storage; }

bool Prefs::HasKey(std::string_view key) { return S().values.find(key) != S().values.end(); }

int Prefs::GetInt(std::string_view key, int defaultValue) {
    const Value* v = Find(key, kInt);
    return v ? static_cast<int>(v->i) : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    const Value* v = Find(key, kFloat);
    return v ? static_cast<float>(v->f) : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    const Value* v = Find(key, kText);
    return v ? v->s : std::string(defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) { Set(key, Value{kInt, value, 0, {}}); }

void Prefs::SetFloat(std::string_view key, float value) { Set(key, Value{kFloat, 0, value, {}}); }

void Prefs::SetString(std::string_view key, std::string_view value) {
    Set(key, Value{kText, 0, 0, std::string(value)});
}

void Prefs::DeleteKey(std::string_view key) {
    Store& s = S();
    if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
    if (s.storage != PrefsStorage::File) return;
    s.pending.insert_or_assign(std::string(key), Change{true, {}});
    WriteNow(s, true);
}

void Prefs::DeleteAll() {
    Store& s = S();
    s.values.clear();
    if (s.storage != PrefsStorage::File) return;
    s.pending.clear();
    s.clearAll = true;
    WriteNow(s, true);
}

bool Prefs::WritePending() { return WriteNow(S(), true); }

bool Prefs::Flush(std::chrono::milliseconds wait) { return FlushStore(S(), wait, true); }

std::size_t Prefs::PendingWrites() { return S().pending.size() + (S().clearAll ? 1 : 0); }

}  // namespace engine
