// The preference store.
//
// Sections:
//   the store's state          what the game reads, what the file has not taken yet
//   opening                    checking and loading the file (SqliteFile does the rest)
//   writing                    one transaction for every pending change, merges included
//   the interface              Prefs' operations
#include "engine/core/Prefs.h"

#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/SqliteFile.h"

namespace engine {
namespace {

namespace sf = sqlitefile;

// ---- the store's state ----------------------------------------------------------------

enum Kind { kInt = 1, kFloat = 2, kText = 3 };

struct Value {
    int kind = kInt;
    long long i = 0;
    double f = 0;
    std::string s;
};

// A change the file has not taken yet. A merge is worked out against what the file
// holds at the moment it is written, so that another process's write in between is
// kept.
struct Change {
    bool erase = false;
    Value value;
    Prefs::Merge merge;
};

// Why the file last refused the pending changes.
enum class Refusal { None, Busy, DiskFull, Other };

// Start-up waits this long for other processes that are creating, checking or writing
// the same store (the first start of several games at once); a real write takes
// milliseconds, so only a lock held on purpose outlasts it.
constexpr auto kOpenWait = std::chrono::milliseconds(5000);
// A file that refused a write for a reason other than a lock (a full disk) is tried
// again from the frame loop every this many frames (a second at 60 frames a second)
// rather than every frame; any new change tries it at once.
constexpr int kRefusedRetryFrames = 60;

struct Store {
    PrefsStorage storage = PrefsStorage::Memory;
    sqlite3* db = nullptr;
    std::string path;
    std::map<std::string, Value, std::less<>> values;  // what the game reads
    std::map<std::string, Change, std::less<>> pending;
    bool clearAll = false;  // a DeleteAll the file has not taken yet
    bool failureReported = false;
    bool wantedFile = false;  // Open was asked for a file, whatever it got
    Refusal refusal = Refusal::None;
    std::string refusalWhy;
    int framesSinceRefusal = 0;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* get = nullptr;

    ~Store();
};

Store& S() {
    static Store s;
    return s;
}

using sf::Why;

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
    for (sqlite3_stmt* st : {s.put, s.del, s.get})
        if (st) sqlite3_finalize(st);
    s.put = s.del = s.get = nullptr;
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
}

// ---- opening -------------------------------------------------------------------------

using sf::Access;
using sf::Attempt;
using sf::Outcome;

// Opens path, checks it and loads every value. On anything but Opened(ReadOnly) the
// connection is closed again and nothing is loaded.
Attempt OpenFile(Store& s, const std::string& path, Access access) {
    CloseDb(s);
    s.values.clear();
    bool readOnly = access != Access::Write;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (access == Access::ReadImmutable) flags |= SQLITE_OPEN_URI;
    int rc = sqlite3_open_v2(sf::OpenName(path, access).c_str(), &s.db, flags, nullptr);
    auto fail = [&](int code) {
        Attempt a = sf::Failure(s.db, code);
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
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(s.db, "SELECT kind, value FROM prefs WHERE key = ?1", -1, &s.get, nullptr);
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

// ---- writing -------------------------------------------------------------------------

void BindKey(sqlite3_stmt* st, std::string_view key) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// What the file holds as text under key, inside the write's transaction.
int ReadStored(Store& s, const std::string& key, std::optional<std::string>& stored) {
    sqlite3_reset(s.get);
    BindKey(s.get, key);
    int rc = sqlite3_step(s.get);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_int(s.get, 0) == kText) {
            const unsigned char* t = sqlite3_column_text(s.get, 1);
            stored.emplace(t ? reinterpret_cast<const char*>(t) : "",
                           static_cast<size_t>(sqlite3_column_bytes(s.get, 1)));
        }
        rc = SQLITE_DONE;
    }
    sqlite3_reset(s.get);
    return rc;
}

// Writes one change; a merge writes (and gives in `merged`) its text worked out
// against the file's.
int Apply(Store& s, const std::string& key, const Change& c, std::optional<std::string>& merged) {
    merged.reset();
    if (c.merge) {
        std::optional<std::string> stored;
        if (int rc = ReadStored(s, key, stored); rc != SQLITE_DONE) return rc;
        merged = c.merge(stored ? &*stored : nullptr, c.value.s);
    }
    sqlite3_stmt* st = c.erase ? s.del : s.put;
    sqlite3_reset(st);
    BindKey(st, key);
    if (!c.erase) {
        sqlite3_bind_int(st, 2, c.value.kind);
        if (merged)
            sqlite3_bind_text(st, 3, merged->data(), static_cast<int>(merged->size()), SQLITE_TRANSIENT);
        else if (c.value.kind == kInt)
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

// Ends a failed transaction, unless SQLite has ended it already (it rolls back on its
// own after some failures, a full disk among them).
void RollBack(Store& s) {
    if (!sqlite3_get_autocommit(s.db)) Exec(s.db, "ROLLBACK");
}

// A write that failed for the whole file: a lock is waited out, a read-only file ends
// the keeping for this session, anything else is said once and retried. `why` is
// SQLite's account of the failure, taken before the rollback.
bool WriteFailed(Store& s, int rc, const std::string& why, bool report) {
    s.refusalWhy = why;
    s.framesSinceRefusal = 0;
    if (sf::Classify(rc) == Outcome::Busy) {
        s.refusal = Refusal::Busy;
        return false;
    }
    if ((rc & 0xff) == SQLITE_READONLY) {
        if (report)
            Log::Warning("the preference store " + s.path + " has become read-only (" + why +
                         "); settings changed now last for this session only");
        s.storage = PrefsStorage::ReadOnlyFile;
        s.pending.clear();
        s.clearAll = false;
        s.refusal = Refusal::None;
        return true;
    }
    s.refusal = sf::DiskFull(s.db, rc) ? Refusal::DiskFull : Refusal::Other;
    if (report && !s.failureReported) {
        if (s.refusal == Refusal::DiskFull)
            Log::Error("the preference store " + s.path + " could not write: the disk is full (" + why +
                       "); the changes are kept and written once there is room");
        else
            Log::Error("the preference store " + s.path + " could not write (" + why +
                       "); the changes are kept and tried again");
    }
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
    if (rc != SQLITE_OK) return WriteFailed(s, rc, Why(s.db, rc), report);
    auto fail = [&](int code) {
        std::string why = Why(s.db, code);
        RollBack(s);
        return WriteFailed(s, code, why, report);
    };
    if (s.clearAll && (rc = Exec(s.db, "DELETE FROM prefs")) != SQLITE_OK) return fail(rc);
    std::vector<std::pair<std::string, std::string>> merges;  // what the memory copy takes once committed
    for (auto it = s.pending.begin(); it != s.pending.end();) {
        std::optional<std::string> merged;
        rc = Apply(s, it->first, it->second, merged);
        if (rc == SQLITE_DONE) {
            if (merged) merges.emplace_back(it->first, std::move(*merged));
            ++it;
            continue;
        }
        int base = rc & 0xff;
        if (base != SQLITE_CONSTRAINT && base != SQLITE_TOOBIG && base != SQLITE_MISMATCH && base != SQLITE_RANGE)
            return fail(rc);
        // This value can never be stored (SQLite keeps no NaN): the others still are.
        if (report)
            Log::Error("the preference store could not write \"" + it->first + "\" (" + Why(s.db, rc) +
                       "); it lasts for this session only");
        it = s.pending.erase(it);
    }
    if ((rc = Exec(s.db, "COMMIT")) != SQLITE_OK) return fail(rc);
    for (auto& [key, text] : merges) {
        Value v;
        v.kind = kText;
        v.s = std::move(text);
        s.values.insert_or_assign(key, std::move(v));
    }
    if (s.failureReported && report)
        Log::Warning("the preference store " + s.path + " could write again: the changes kept since are stored");
    s.pending.clear();
    s.clearAll = false;
    s.failureReported = false;
    s.refusal = Refusal::None;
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
        const std::string cause = s.refusal == Refusal::Busy       ? "stayed locked by another program"
                                  : s.refusal == Refusal::DiskFull ? "could not write: the disk is full"
                                                                   : "could not write (" + s.refusalWhy + ")";
        Log::Error("the preference store " + s.path + " " + cause + "; these settings were not kept: " + keys);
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
    s.wantedFile = false;
    s.refusal = Refusal::None;
    s.refusalWhy.clear();
}

// At exit the log may already be gone: one last quiet try, without waiting.
Store::~Store() { Shut(*this, std::chrono::milliseconds(0), false); }

void Set(std::string_view key, Value v, Prefs::Merge merge = {}) {
    Store& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) it = s.values.emplace(std::string(key), Value{}).first;
    Value mine = v;
    // The memory copy merges with what this process holds; the file's own text is
    // merged in when the change is written.
    if (merge) v.s = merge(it->second.kind == kText ? &it->second.s : nullptr, mine.s);
    it->second = std::move(v);
    if (s.storage != PrefsStorage::File) return;
    auto waiting = s.pending.find(key);
    // A merge still waiting for the file keeps what it carries: the new one joins it.
    if (merge && waiting != s.pending.end() && waiting->second.merge && !waiting->second.erase)
        mine.s = merge(&waiting->second.value.s, mine.s);
    s.pending.insert_or_assign(it->first, Change{false, std::move(mine), std::move(merge)});
    WriteNow(s, true);
}

const Value* Find(std::string_view key, int kind) {
    const Store& s = S();
    auto it = s.values.find(key);
    return it != s.values.end() && it->second.kind == kind ? &it->second : nullptr;
}

}  // namespace

// ---- the interface ----------------------------------------------------------------------

bool Prefs::Open(const std::string& path) {
    Store& s = S();
    Shut(s, kQuitWait, true);
    s.wantedFile = true;
    const sf::Names names{"the preference store", "settings changed now last for this session only",
                          "settings will not be kept this session"};
    const Outcome got = sf::Open(
        path, names, [&](Access access) { return OpenFile(s, path, access); }, kOpenWait);
    if (got == Outcome::Opened || got == Outcome::OpenedReadOnly) {
        s.storage = got == Outcome::Opened ? PrefsStorage::File : PrefsStorage::ReadOnlyFile;
        s.path = path;
    }
    return got == Outcome::Opened;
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

PrefsWrite Prefs::MergeString(std::string_view key, std::string_view value, Merge merge) {
    Set(key, Value{kText, 0, 0, std::string(value)}, std::move(merge));
    return LastWrite();
}

PrefsWrite Prefs::LastWrite() {
    const Store& s = S();
    switch (s.storage) {
        case PrefsStorage::Memory: return s.wantedFile ? PrefsWrite::SessionOnly : PrefsWrite::Stored;
        case PrefsStorage::ReadOnlyFile: return PrefsWrite::SessionOnly;
        case PrefsStorage::File: break;
    }
    if (s.pending.empty() && !s.clearAll) return PrefsWrite::Stored;
    switch (s.refusal) {
        case Refusal::Busy: return PrefsWrite::Waiting;
        case Refusal::DiskFull: return PrefsWrite::DiskFull;
        case Refusal::None:
        case Refusal::Other: break;
    }
    return PrefsWrite::Failed;
}

const std::string& Prefs::LastFailure() { return S().refusalWhy; }

void Prefs::DeleteKey(std::string_view key) {
    Store& s = S();
    if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
    if (s.storage != PrefsStorage::File) return;
    s.pending.insert_or_assign(std::string(key), Change{true, {}, {}});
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

bool Prefs::WritePending() {
    Store& s = S();
    // A lock is let go within frames; a full disk is not, and trying it every frame
    // would cost the frame a failing write.
    if ((s.refusal == Refusal::DiskFull || s.refusal == Refusal::Other) && ++s.framesSinceRefusal < kRefusedRetryFrames)
        return false;
    return WriteNow(s, true);
}

bool Prefs::Flush(std::chrono::milliseconds wait) { return FlushStore(S(), wait, true); }

std::size_t Prefs::PendingWrites() { return S().pending.size() + (S().clearAll ? 1 : 0); }

}  // namespace engine
