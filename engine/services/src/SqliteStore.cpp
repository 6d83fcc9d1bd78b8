#include <sqlite3.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "engine/core/SqliteFile.h"
#include "engine/services/ServiceStore.h"

namespace engine::services {
namespace {

const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS achievements (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  id TEXT NOT NULL,
  unlocked_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, id));
CREATE TABLE IF NOT EXISTS scores (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  board TEXT NOT NULL,
  score INTEGER NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY (account_id, board));
CREATE INDEX IF NOT EXISTS scores_by_board ON scores (board, score DESC, at);
CREATE TABLE IF NOT EXISTS saves (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL,
  version INTEGER NOT NULL,
  description TEXT NOT NULL,
  played REAL NOT NULL,
  modified INTEGER NOT NULL,
  cover BLOB NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (account_id, name));
)";

// One prepared statement, reset when it goes out of scope.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Stmt& Bind(int i, double v) {
        sqlite3_bind_double(st_, i, v);
        return *this;
    }
    Stmt& Bind(int i, const std::string& v) {
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, const std::vector<uint8_t>& v) {
        // A zero-length blob is bound as an empty blob rather than NULL.
        sqlite3_bind_blob(st_, i, v.empty() ? "" : static_cast<const void*>(v.data()), static_cast<int>(v.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // true while a row is there; throws on an error.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(sqlite3_db_handle(st_)));
    }
    int64_t Int(int c) { return sqlite3_column_int64(st_, c); }
    double Real(int c) { return sqlite3_column_double(st_, c); }
    std::string Text(int c) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, c))) : std::string();
    }
    std::vector<uint8_t> Blob(int c) {
        auto p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, c));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(st_, c)) : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt* st_ = nullptr;
};

class SqliteStore final : public ServiceStore {
public:
    // path empty: a store in memory, which only its one connection can see. Readers
    // open readName with readFlags (the same file, read-only; without its lock files
    // for a store that can only be read as it lies).
    SqliteStore(sqlite3* db, std::string path, std::string readName = "",
                int readFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX)
        : db_(db),
          path_(std::move(path)),
          readName_(readName.empty() ? path_ : std::move(readName)),
          readFlags_(readFlags) {}
    ~SqliteStore() override {
        for (sqlite3* r : readers_) sqlite3_close(r);
        sqlite3_close(db_);
    }

    // Reads run on connections of their own, so a request that only reads (every
    // token check among them) never waits behind another's write and its sync; the
    // write-ahead log lets them read while a write goes on.
    struct Reader {
        SqliteStore& store;
        std::unique_lock<std::mutex> shared;
        sqlite3* db;
        explicit Reader(SqliteStore& s) : store(s), db(s.TakeReader(shared)) {}
        ~Reader() { store.GiveBack(db); }
    };

    std::optional<int64_t> CreateAccount(const std::string& name, const std::string& passwordHash,
                                         int64_t now) override {
        return Write([&]() -> std::optional<int64_t> {
            Stmt st(db_,
                    "INSERT INTO accounts (name, password_hash, created_at) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (name) DO NOTHING");
            st.Bind(1, name).Bind(2, passwordHash).Bind(3, now).Step();
            if (sqlite3_changes(db_) == 0) return std::nullopt;
            return sqlite3_last_insert_rowid(db_);
        });
    }

    std::optional<AccountRow> FindAccount(const std::string& name) override {
        Reader r(*this);
        Stmt st(r.db, "SELECT id, name, password_hash FROM accounts WHERE name = ?1");
        st.Bind(1, name);
        if (!st.Step()) return std::nullopt;
        return AccountRow{st.Int(0), st.Text(1), st.Text(2)};
    }

    std::optional<AccountRow> FindAccount(int64_t id) override {
        Reader r(*this);
        Stmt st(r.db, "SELECT id, name, password_hash FROM accounts WHERE id = ?1");
        st.Bind(1, id);
        if (!st.Step()) return std::nullopt;
        return AccountRow{st.Int(0), st.Text(1), st.Text(2)};
    }

    bool RenameAccount(int64_t id, const std::string& name) override {
        return Write([&] {
            Stmt taken(db_, "SELECT 1 FROM accounts WHERE name = ?1 AND id <> ?2");
            taken.Bind(1, name).Bind(2, id);
            if (taken.Step()) return false;
            Stmt st(db_, "UPDATE accounts SET name = ?1 WHERE id = ?2");
            st.Bind(1, name).Bind(2, id).Step();
            return sqlite3_changes(db_) == 1;
        });
    }

    void CreateSession(const std::string& tokenHash, int64_t accountId, int64_t expiresAt) override {
        return Write([&] {
            Stmt st(db_, "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)");
            st.Bind(1, tokenHash).Bind(2, accountId).Bind(3, expiresAt).Step();
        });
    }

    std::optional<SessionRow> FindSession(const std::string& tokenHash) override {
        Reader r(*this);
        Stmt st(r.db, "SELECT account_id, expires_at FROM sessions WHERE token_hash = ?1");
        st.Bind(1, tokenHash);
        if (!st.Step()) return std::nullopt;
        return SessionRow{st.Int(0), st.Int(1)};
    }

    void DeleteSession(const std::string& tokenHash) override {
        return Write([&] { Stmt(db_, "DELETE FROM sessions WHERE token_hash = ?1").Bind(1, tokenHash).Step(); });
    }

    void DeleteExpiredSessions(int64_t now) override {
        return Write([&] { Stmt(db_, "DELETE FROM sessions WHERE expires_at <= ?1").Bind(1, now).Step(); });
    }

    int64_t UnlockAchievement(int64_t accountId, const std::string& id, int64_t now, bool* firstTime) override {
        return Write([&] {
            Stmt ins(db_,
                     "INSERT INTO achievements (account_id, id, unlocked_at) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT DO NOTHING");
            ins.Bind(1, accountId).Bind(2, id).Bind(3, now).Step();
            if (firstTime) *firstTime = sqlite3_changes(db_) == 1;
            Stmt st(db_, "SELECT unlocked_at FROM achievements WHERE account_id = ?1 AND id = ?2");
            st.Bind(1, accountId).Bind(2, id).Step();
            return st.Int(0);
        });
    }

    std::vector<std::pair<std::string, int64_t>> Unlocked(int64_t accountId) override {
        Reader r(*this);
        Stmt st(r.db, "SELECT id, unlocked_at FROM achievements WHERE account_id = ?1 ORDER BY unlocked_at, id");
        st.Bind(1, accountId);
        std::vector<std::pair<std::string, int64_t>> out;
        while (st.Step()) out.emplace_back(st.Text(0), st.Int(1));
        return out;
    }

    int64_t SubmitScore(int64_t accountId, const std::string& board, int64_t score, int64_t now) override {
        return Write([&] {
            // Only a better score replaces the kept one (and its time, which orders ties).
            Stmt up(db_,
                    "INSERT INTO scores (account_id, board, score, at) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT (account_id, board) DO UPDATE SET score = excluded.score, at = excluded.at "
                    "WHERE excluded.score > scores.score");
            up.Bind(1, accountId).Bind(2, board).Bind(3, score).Bind(4, now).Step();
            Stmt st(db_, "SELECT score FROM scores WHERE account_id = ?1 AND board = ?2");
            st.Bind(1, accountId).Bind(2, board).Step();
            return st.Int(0);
        });
    }

    void TopScores(const std::string& board, int count, int64_t accountId, std::vector<LeaderboardEntry>* top,
                   std::optional<LeaderboardEntry>* own) override {
        Reader r(*this);
        top->clear();
        own->reset();
        Stmt st(r.db,
                "SELECT a.name, s.score FROM scores s JOIN accounts a ON a.id = s.account_id "
                "WHERE s.board = ?1 ORDER BY s.score DESC, s.at, s.account_id LIMIT ?2");
        st.Bind(1, board).Bind(2, static_cast<int64_t>(count));
        int rank = 0;
        while (st.Step()) top->push_back({++rank, st.Text(0), st.Int(1)});
        Stmt mine(r.db,
                  "SELECT a.name, s.score, "
                  "(SELECT COUNT(*) FROM scores o WHERE o.board = s.board AND (o.score > s.score OR "
                  "(o.score = s.score AND (o.at < s.at OR (o.at = s.at AND o.account_id < s.account_id))))) "
                  "FROM scores s JOIN accounts a ON a.id = s.account_id "
                  "WHERE s.board = ?1 AND s.account_id = ?2");
        mine.Bind(1, board).Bind(2, accountId);
        if (mine.Step()) *own = LeaderboardEntry{static_cast<int>(mine.Int(2)) + 1, mine.Text(0), mine.Int(1)};
    }

    std::vector<SavedGameMetadata> ListSaves(int64_t accountId) override {
        Reader r(*this);
        Stmt st(r.db,
                "SELECT name, description, played, modified, version FROM saves WHERE account_id = ?1 "
                "ORDER BY modified DESC, name");
        st.Bind(1, accountId);
        std::vector<SavedGameMetadata> out;
        while (st.Step()) out.push_back(MetaOf(st));
        return out;
    }

    SavedGameMetadata OpenSave(int64_t accountId, const std::string& name, int64_t now) override {
        return Write([&] {
            (void)now;
            Stmt ins(db_,
                     "INSERT INTO saves (account_id, name, version, description, played, modified, cover, data) "
                     "VALUES (?1, ?2, 0, '', 0, 0, x'', x'') ON CONFLICT DO NOTHING");
            ins.Bind(1, accountId).Bind(2, name).Step();
            Stmt st(db_,
                    "SELECT name, description, played, modified, version FROM saves "
                    "WHERE account_id = ?1 AND name = ?2");
            st.Bind(1, accountId).Bind(2, name).Step();
            SavedGameMetadata m = MetaOf(st);
            m.isOpen = true;
            return m;
        });
    }

    std::optional<StoredSave> ReadSave(int64_t accountId, const std::string& name) override {
        Reader r(*this);
        return ReadLocked(r.db, accountId, name);
    }

    CommitOutcome CommitSave(int64_t accountId, const std::string& name, int64_t baseVersion,
                             const SavedGameMetadataUpdate& update, const std::vector<uint8_t>& data,
                             int64_t now) override {
        return Write([&] {
            CommitOutcome out;
            std::optional<StoredSave> cur = ReadLocked(db_, accountId, name);
            double played = update.playedTime.value_or(cur ? cur->meta.totalTimePlayed : 0.0);
            bool conflict = cur && cur->meta.version != baseVersion;
            out.kept = !conflict || played > cur->meta.totalTimePlayed;
            if (out.kept) {
                StoredSave next;
                next.meta.filename = name;
                next.meta.description = update.description.value_or(cur ? cur->meta.description : "");
                next.meta.totalTimePlayed = played;
                next.meta.lastModified = now;
                next.meta.version = (cur ? cur->meta.version : 0) + 1;
                next.cover = update.coverImagePng ? *update.coverImagePng : (cur ? cur->cover : std::vector<uint8_t>());
                next.data = data;
                Stmt st(db_,
                        "INSERT INTO saves (account_id, name, version, description, played, modified, cover, "
                        "data) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (account_id, name) DO UPDATE "
                        "SET version = excluded.version, description = excluded.description, played = "
                        "excluded.played, modified = excluded.modified, cover = excluded.cover, data = "
                        "excluded.data");
                st.Bind(1, accountId).Bind(2, name).Bind(3, next.meta.version).Bind(4, next.meta.description);
                st.Bind(5, played).Bind(6, now).Bind(7, next.cover).Bind(8, next.data).Step();
                out.stored = std::move(next);
            } else {
                out.stored = std::move(*cur);
            }
            out.stored.meta.isOpen = true;
            return out;
        });
    }

    bool DeleteSave(int64_t accountId, const std::string& name) override {
        return Write([&] {
            Stmt(db_, "DELETE FROM saves WHERE account_id = ?1 AND name = ?2").Bind(1, accountId).Bind(2, name).Step();
            return sqlite3_changes(db_) == 1;
        });
    }

    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw std::runtime_error("store: " + msg);
        }
    }

private:
    // Group commit. Every write runs in a transaction with the writes that arrived while
    // the one before was syncing, so a burst of writes costs one sync to the disk, not
    // one each; each write still returns only once its transaction is on the disk (with
    // full sync). A write that fails is undone alone (its own savepoint) and throws.
    struct PendingWrite {
        std::function<void()> run;
        std::exception_ptr error;
        bool done = false;
    };

    template <class Fn>
    auto Write(Fn&& fn) -> decltype(fn()) {
        using R = decltype(fn());
        if constexpr (std::is_void_v<R>) {
            Batched([&] { fn(); });
        } else {
            std::optional<R> result;
            Batched([&] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

    void Batched(std::function<void()> run) {
        PendingWrite mine;
        mine.run = std::move(run);
        std::unique_lock lock(batchMutex_);
        queued_.push_back(&mine);
        while (!mine.done) {
            if (committing_) {
                batchDone_.wait(lock);
                continue;
            }
            committing_ = true;
            std::vector<PendingWrite*> batch;
            batch.swap(queued_);
            lock.unlock();
            CommitBatch(batch);
            lock.lock();
            for (PendingWrite* w : batch) w->done = true;
            committing_ = false;
            batchDone_.notify_all();
        }
        if (mine.error) std::rethrow_exception(mine.error);
    }

    void CommitBatch(const std::vector<PendingWrite*>& batch) {
        std::lock_guard lock(mutex_);
        try {
            Exec("BEGIN IMMEDIATE");
        } catch (...) {
            for (PendingWrite* w : batch) w->error = std::current_exception();
            return;
        }
        for (PendingWrite* w : batch) {
            try {
                Exec("SAVEPOINT one_write");
                w->run();
                Exec("RELEASE one_write");
            } catch (...) {
                w->error = std::current_exception();
                sqlite3_exec(db_, "ROLLBACK TO one_write; RELEASE one_write", nullptr, nullptr, nullptr);
            }
        }
        try {
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            for (PendingWrite* w : batch)
                if (!w->error) w->error = std::current_exception();
        }
    }

    sqlite3* TakeReader(std::unique_lock<std::mutex>& shared) {
        if (path_.empty()) {
            shared = std::unique_lock(mutex_);
            return db_;
        }
        {
            std::lock_guard lock(readersMutex_);
            if (!readers_.empty()) {
                sqlite3* r = readers_.back();
                readers_.pop_back();
                return r;
            }
        }
        sqlite3* r = nullptr;
        if (sqlite3_open_v2(readName_.c_str(), &r, readFlags_, nullptr) != SQLITE_OK) {
            std::string why = r ? sqlite3_errmsg(r) : "cannot open";
            sqlite3_close(r);
            throw std::runtime_error("store: " + why);
        }
        sqlite3_busy_timeout(r, 5000);
        return r;
    }
    void GiveBack(sqlite3* r) {
        if (r == db_) return;
        std::lock_guard lock(readersMutex_);
        readers_.push_back(r);
    }

    static SavedGameMetadata MetaOf(Stmt& st) {
        SavedGameMetadata m;
        m.filename = st.Text(0);
        m.description = st.Text(1);
        m.totalTimePlayed = st.Real(2);
        m.lastModified = st.Int(3);
        m.version = st.Int(4);
        return m;
    }

    static std::optional<StoredSave> ReadLocked(sqlite3* db, int64_t accountId, const std::string& name) {
        Stmt st(db,
                "SELECT name, description, played, modified, version, cover, data FROM saves "
                "WHERE account_id = ?1 AND name = ?2");
        st.Bind(1, accountId).Bind(2, name);
        if (!st.Step()) return std::nullopt;
        StoredSave s;
        s.meta = MetaOf(st);
        s.cover = st.Blob(5);
        s.data = st.Blob(6);
        return s;
    }

    sqlite3* db_;
    std::string path_;
    std::string readName_;
    int readFlags_;
    std::mutex mutex_;  // the one writing connection
    std::mutex readersMutex_;
    std::vector<sqlite3*> readers_;
    std::mutex batchMutex_;
    std::condition_variable batchDone_;
    std::vector<PendingWrite*> queued_;
    bool committing_ = false;
};

}  // namespace

std::unique_ptr<ServiceStore> OpenSqliteStore(const std::string& path, std::string* error, StoreSync sync) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    auto store = std::make_unique<SqliteStore>(db, path == ":memory:" ? std::string() : path);
    try {
        // Write-ahead log; with full sync a write is on disk when its call returns.
        store->Exec("PRAGMA journal_mode=WAL");
        store->Exec(sync == StoreSync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        store->Exec("PRAGMA foreign_keys=ON");
        store->Exec(kSchema);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    return store;
}

std::unique_ptr<ServiceStore> OpenSqliteStoreFile(const std::string& path, sqlitefile::Access access,
                                                  StoreFileOpen* result, StoreSync sync) {
    StoreFileOpen ignored;
    StoreFileOpen& r = result ? *result : ignored;
    r = StoreFileOpen{};
    const bool readOnly = access != sqlitefile::Access::Write;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (access == sqlitefile::Access::ReadImmutable) flags |= SQLITE_OPEN_URI;
    const std::string name = sqlitefile::OpenName(path, access);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    auto fail = [&](sqlitefile::Attempt why) -> std::unique_ptr<ServiceStore> {
        r.failure = std::move(why);
        sqlite3_close(db);
        return nullptr;
    };
    auto failed = [&](int code) { return fail(sqlitefile::Failure(db, code)); };
    if (rc != SQLITE_OK) return failed(rc);
    sqlite3_extended_result_codes(db, 1);
    // Long enough for another game's write or first start; the open is tried again
    // past it (sqlitefile::Open), so only a lock held on purpose outlasts both.
    sqlite3_busy_timeout(db, 5000);
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    auto text = [&](const char* sql, std::string& out) {
        sqlite3_stmt* st = nullptr;
        int code = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (code == SQLITE_OK && (code = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        return code;
    };
    // The first read: nothing is written before the file has proved to be a sound
    // database, so another program's file, or a damaged one, is never altered.
    std::string answer;
    if ((rc = text("PRAGMA quick_check", answer)) != SQLITE_ROW) return failed(rc);
    if (answer != "ok") return fail({sqlitefile::Outcome::Damaged, "SQLite's check says: " + answer});
    r.readOnly = readOnly || sqlite3_db_readonly(db, "main") == 1;
    if (!r.readOnly) {
        if ((rc = text("SELECT count(*) FROM sqlite_master WHERE type = 'table'", answer)) != SQLITE_ROW)
            return failed(rc);
        if (answer == "0") {
            // A first start makes the tables under the write lock, so games starting
            // together take turns rather than one finding the other's half made.
            if ((rc = exec("BEGIN IMMEDIATE")) != SQLITE_OK) return failed(rc);
            if ((rc = exec(kSchema)) != SQLITE_OK || (rc = exec("COMMIT")) != SQLITE_OK) {
                sqlitefile::Attempt why = sqlitefile::Failure(db, rc);
                if (!sqlite3_get_autocommit(db)) exec("ROLLBACK");
                return fail(std::move(why));
            }
        }
        // Write-ahead log; with full sync a write is on disk when its call returns.
        if ((rc = text("PRAGMA journal_mode=WAL", answer)) != SQLITE_ROW) return failed(rc);
        if ((rc = exec(sync == StoreSync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL")) !=
                SQLITE_OK ||
            (rc = exec("PRAGMA foreign_keys=ON")) != SQLITE_OK)
            return failed(rc);
        // Tables a later version adds to an older store; nothing for one already made.
        if ((rc = exec(kSchema)) != SQLITE_OK) return failed(rc);
    }
    int readFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (access == sqlitefile::Access::ReadImmutable) readFlags |= SQLITE_OPEN_URI;
    return std::make_unique<SqliteStore>(db, path, name, readFlags);
}

}  // namespace engine::services

namespace engine::services {

std::vector<AchievementInfo> ListAchievements(const Catalog& catalog, ServiceStore& store, int64_t accountId) {
    auto unlocked = store.Unlocked(accountId);
    std::vector<AchievementInfo> out;
    for (const CatalogEntry& e : catalog.achievements) {
        AchievementInfo a{e.id, e.name, false, 0};
        for (auto& [id, at] : unlocked)
            if (id == e.id) a.unlocked = true, a.unlockedAt = at;
        out.push_back(std::move(a));
    }
    return out;
}

const CatalogEntry* FindEntry(const std::vector<CatalogEntry>& entries, const std::string& id) {
    for (const CatalogEntry& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace engine::services
