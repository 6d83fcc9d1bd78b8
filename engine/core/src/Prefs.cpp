#include "engine/core/Prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"

namespace engine {
namespace {

enum Kind { kInt = 1, kFloat = 2, kText = 3 };

struct Store {
    sqlite3* db = nullptr;
    std::string path;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;

    ~Store() { Close(); }
    void Close() {
        for (sqlite3_stmt* s : {get, put, del})
            if (s) sqlite3_finalize(s);
        get = put = del = nullptr;
        if (db) sqlite3_close(db);
        db = nullptr;
    }
};

Store& S() {
    static Store s;
    return s;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Opens db at path and checks it; false (with db closed) when unusable.
bool TryOpen(const std::string& path, Store& s) {
    if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        s.Close();
        return false;
    }
    sqlite3_busy_timeout(s.db, 2000);
    // WAL with full sync: a write is on disk when its statement returns.
    bool ok = Exec(s.db, "PRAGMA journal_mode=WAL") && Exec(s.db, "PRAGMA synchronous=FULL");
    if (ok) {
        sqlite3_stmt* check = nullptr;
        ok = sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
             sqlite3_step(check) == SQLITE_ROW &&
             std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        if (check) sqlite3_finalize(check);
    }
    ok = ok && Exec(s.db,
                    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                    "value NOT NULL)");
    ok = ok && sqlite3_prepare_v2(s.db, "SELECT kind, value FROM prefs WHERE key = ?1", -1, &s.get, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(s.db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", -1,
                                  &s.put, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key = ?1", -1, &s.del, nullptr) == SQLITE_OK;
    if (!ok) s.Close();
    return ok;
}

Store& Ready() {
    Store& s = S();
    if (!s.db) Prefs::OpenInMemory();
    return s;
}

void BindKey(sqlite3_stmt* st, std::string_view key) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Runs fn on the row of key when it has the wanted kind.
template <class Fn>
bool Read(std::string_view key, int kind, Fn&& fn) {
    Store& s = Ready();
    sqlite3_reset(s.get);
    BindKey(s.get, key);
    bool found = false;
    if (sqlite3_step(s.get) == SQLITE_ROW && sqlite3_column_int(s.get, 0) == kind) {
        fn(s.get);
        found = true;
    }
    sqlite3_reset(s.get);
    return found;
}

template <class Bind>
void Write(std::string_view key, int kind, Bind&& bind) {
    Store& s = Ready();
    sqlite3_reset(s.put);
    BindKey(s.put, key);
    sqlite3_bind_int(s.put, 2, kind);
    bind(s.put);
    if (sqlite3_step(s.put) != SQLITE_DONE)
        Log::Error("the preference store could not write \"" + std::string(key) + "\": " + sqlite3_errmsg(s.db));
    sqlite3_reset(s.put);
}

}  // namespace

bool Prefs::Open(const std::string& path) {
    Store& s = S();
    s.Close();
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    if (TryOpen(path, s)) {
        s.path = path;
        return true;
    }
    // Unusable: keep the old file for inspection and start afresh.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string aside = path + ".broken-" + std::to_string(stamp);
    std::filesystem::rename(p, aside, ec);
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
    Log::Warning("the preference store " + path + " could not be opened or is damaged; moved it to " + aside +
                 " and started a fresh one");
    if (TryOpen(path, s)) {
        s.path = path;
        return true;
    }
    Log::Error("the preference store " + path + " cannot be created; settings will not be kept");
    OpenInMemory();
    return false;
}

void Prefs::OpenInMemory() {
    Store& s = S();
    s.Close();
    TryOpen(":memory:", s);
    s.path.clear();
}

void Prefs::Close() { S().Close(); }

const std::string& Prefs::Path() { return S().path; }

bool Prefs::HasKey(std::string_view key) {
    Store& s = Ready();
    sqlite3_reset(s.get);
    BindKey(s.get, key);
    bool found = sqlite3_step(s.get) == SQLITE_ROW;
    sqlite3_reset(s.get);
    return found;
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    int v = defaultValue;
    Read(key, kInt, [&](sqlite3_stmt* st) { v = sqlite3_column_int(st, 1); });
    return v;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    float v = defaultValue;
    Read(key, kFloat, [&](sqlite3_stmt* st) { v = static_cast<float>(sqlite3_column_double(st, 1)); });
    return v;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string v(defaultValue);
    Read(key, kText, [&](sqlite3_stmt* st) {
        const unsigned char* t = sqlite3_column_text(st, 1);
        v.assign(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    });
    return v;
}

void Prefs::SetInt(std::string_view key, int value) {
    Write(key, kInt, [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 3, value); });
}

void Prefs::SetFloat(std::string_view key, float value) {
    Write(key, kFloat, [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 3, value); });
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Write(key, kText, [&](sqlite3_stmt* st) {
        sqlite3_bind_text(st, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

void Prefs::DeleteKey(std::string_view key) {
    Store& s = Ready();
    sqlite3_reset(s.del);
    BindKey(s.del, key);
    sqlite3_step(s.del);
    sqlite3_reset(s.del);
}

void Prefs::DeleteAll() { Exec(Ready().db, "DELETE FROM prefs"); }

}  // namespace engine
