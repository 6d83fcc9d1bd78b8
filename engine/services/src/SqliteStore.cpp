// The SQLite driver of the store: one writing connection whose transactions carry every
// write that arrived while the one before was syncing (group commit), and connections
// of their own for reads, which the write-ahead log lets run beside a write. Each
// connection prepares a statement once and keeps it.
#include <sqlite3.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "engine/core/SqliteFile.h"
#include "engine/services/SqlStore.h"

namespace engine::services {
namespace {

[[noreturn]] void Fail(sqlite3* db, int rc) {
    std::string why = std::string("store: ") + sqlite3_errmsg(db);
    if ((rc & 0xff) == SQLITE_CONSTRAINT && (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY))
        throw SqlUniqueViolation(why);
    throw std::runtime_error(why);
}

class SqliteRows final : public SqlRows {
public:
    sqlite3_stmt* st = nullptr;
    bool first = false;  // the first step ran in Run (a write's changes happen there)
    bool hasRow = false;

    bool Next() override {
        if (first) {
            first = false;
            return hasRow;
        }
        if (!hasRow) return false;
        return hasRow = Step();
    }
    bool Step() {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqlite3* db = sqlite3_db_handle(st);
        int ext = sqlite3_extended_errcode(db);
        sqlite3_reset(st);
        Fail(db, ext);
    }
    bool Null(int c) override { return sqlite3_column_type(st, c) == SQLITE_NULL; }
    int64_t Int(int c) override { return sqlite3_column_int64(st, c); }
    double Real(int c) override { return sqlite3_column_double(st, c); }
    std::string Text(int c) override {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, c))) : std::string();
    }
    std::vector<uint8_t> Blob(int c) override {
        auto p = static_cast<const uint8_t*>(sqlite3_column_blob(st, c));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(st, c)) : std::vector<uint8_t>();
    }
};

// One connection and the statements it has prepared, by Sql id.
class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        for (auto& r : rows_)
            if (r) sqlite3_finalize(r->st);
        sqlite3_close(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* db() const { return db_; }

    SqlRows& Run(const Sql& statement, std::initializer_list<SqlParam> params) override {
        if (rows_.size() <= static_cast<size_t>(statement.id)) rows_.resize(static_cast<size_t>(SqlCount()));
        auto& slot = rows_[static_cast<size_t>(statement.id)];
        if (!slot) slot = std::make_unique<SqliteRows>();
        SqliteRows& r = *slot;
        if (!r.st) {
            std::string text = SqlFor(statement.text, Dialect::Sqlite);
            if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &r.st, nullptr) != SQLITE_OK)
                Fail(db_, sqlite3_extended_errcode(db_));
        }
        sqlite3_reset(r.st);
        int i = 1;
        for (const SqlParam& p : params) {
            switch (p.kind) {
                case SqlParam::Kind::Int: sqlite3_bind_int64(r.st, i, p.i); break;
                case SqlParam::Kind::Real: sqlite3_bind_double(r.st, i, p.d); break;
                case SqlParam::Kind::Text:
                    sqlite3_bind_text(r.st, i, static_cast<const char*>(p.data), static_cast<int>(p.size),
                                      SQLITE_TRANSIENT);
                    break;
                case SqlParam::Kind::Blob:
                    // A zero-length blob is bound as an empty blob rather than NULL.
                    sqlite3_bind_blob(r.st, i, p.size ? p.data : "", static_cast<int>(p.size), SQLITE_TRANSIENT);
                    break;
            }
            ++i;
        }
        used_.push_back(&r);
        // The first step runs here, while the parameters' texts are still alive and so
        // that a write is done when Run returns, whether or not its rows are read.
        r.hasRow = r.Step();
        r.first = true;
        return r;
    }

    void Exec(const std::string& script) override {
        // A statement read before the script still holds what it read (a schema step
        // that drops a table would be refused as locked).
        ResetUsed();
        char* err = nullptr;
        if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            int ext = sqlite3_extended_errcode(db_);
            if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
                throw SqlUniqueViolation("store: " + msg);
            throw std::runtime_error("store: " + msg);
        }
    }

    // Every statement of the transaction let go, so that nothing holds it open.
    void ResetUsed() {
        for (SqliteRows* r : used_) sqlite3_reset(r->st);
        used_.clear();
    }

private:
    sqlite3* db_;
    std::vector<std::unique_ptr<SqliteRows>> rows_;  // by Sql id; each stays where it is
    std::vector<SqliteRows*> used_;
};

sqlite3* Open(const std::string& path, int flags, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

class SqliteDatabase final : public SqlDatabase {
public:
    // path empty: a store in memory, which only its one connection can see. Readers
    // open readName with readFlags: the same file, read-only (without its lock files,
    // for a store that can only be read as it lies).
    SqliteDatabase(sqlite3* db, std::string path, std::string readName = "", int readFlags = SQLITE_OPEN_READONLY)
        : writer_(db), path_(std::move(path)), readName_(readName.empty() ? path_ : std::move(readName)),
          readFlags_(readFlags) {}

    Dialect dialect() const override { return Dialect::Sqlite; }

    void Read(const std::function<void(SqlConnection&)>& fn) override {
        if (path_.empty()) {
            std::lock_guard lock(writerMutex_);
            Guarded(writer_, fn);
            return;
        }
        std::unique_ptr<SqliteConnection> c = TakeReader();
        try {
            Guarded(*c, fn);
        } catch (...) {
            GiveBack(std::move(c));
            throw;
        }
        GiveBack(std::move(c));
    }

    // Group commit. Every write runs in a transaction with the writes that arrived while
    // the one before was syncing, so a burst of writes costs one sync to the disk, not
    // one each; each write still returns only once its transaction is on the disk (with
    // full sync). A write that fails is undone alone (its own savepoint) and throws.
    void Write(const std::function<void(SqlConnection&)>& fn) override {
        PendingWrite mine{&fn, nullptr, false};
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

    void ExecOnWriter(const char* sql) {
        std::lock_guard lock(writerMutex_);
        writer_.Exec(sql);
    }

private:
    struct PendingWrite {
        const std::function<void(SqlConnection&)>* run;
        std::exception_ptr error;
        bool done;
    };

    static void Guarded(SqliteConnection& c, const std::function<void(SqlConnection&)>& fn) {
        try {
            fn(c);
        } catch (...) {
            c.ResetUsed();
            throw;
        }
        c.ResetUsed();
    }

    void CommitBatch(const std::vector<PendingWrite*>& batch) {
        std::lock_guard lock(writerMutex_);
        try {
            writer_.Exec("BEGIN IMMEDIATE");
        } catch (...) {
            for (PendingWrite* w : batch) w->error = std::current_exception();
            return;
        }
        for (PendingWrite* w : batch) {
            try {
                writer_.Exec("SAVEPOINT one_write");
                Guarded(writer_, *w->run);
                writer_.Exec("RELEASE one_write");
            } catch (...) {
                w->error = std::current_exception();
                sqlite3_exec(writer_.db(), "ROLLBACK TO one_write; RELEASE one_write", nullptr, nullptr, nullptr);
            }
        }
        try {
            writer_.Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(writer_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            for (PendingWrite* w : batch)
                if (!w->error) w->error = std::current_exception();
        }
    }

    std::unique_ptr<SqliteConnection> TakeReader() {
        {
            std::lock_guard lock(readersMutex_);
            if (!readers_.empty()) {
                auto r = std::move(readers_.back());
                readers_.pop_back();
                return r;
            }
        }
        std::string error;
        sqlite3* db = Open(readName_, readFlags_, &error);
        if (!db) throw std::runtime_error("store: " + error);
        return std::make_unique<SqliteConnection>(db);
    }
    void GiveBack(std::unique_ptr<SqliteConnection> c) {
        std::lock_guard lock(readersMutex_);
        readers_.push_back(std::move(c));
    }

    SqliteConnection writer_;
    std::string path_;
    std::string readName_;
    int readFlags_;
    std::mutex writerMutex_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SqliteConnection>> readers_;
    std::mutex batchMutex_;
    std::condition_variable batchDone_;
    std::vector<PendingWrite*> queued_;
    // Guarded by batchMutex_, as is queued_.
    bool committing_ = false;
};

}  // namespace

std::unique_ptr<ServiceStore> OpenSqliteStore(const std::string& path, std::string* error, StoreSync sync) {
    sqlite3* db = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!db) return nullptr;
    auto database = std::make_unique<SqliteDatabase>(db, path == ":memory:" ? std::string() : path);
    try {
        // Write-ahead log; with full sync a write is on disk when its call returns.
        database->ExecOnWriter("PRAGMA journal_mode=WAL");
        database->ExecOnWriter(sync == StoreSync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        database->ExecOnWriter("PRAGMA foreign_keys=ON");
        return MakeSqlStore(std::move(database));
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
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
    int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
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
        // Write-ahead log; with full sync a write is on disk when its call returns.
        if ((rc = text("PRAGMA journal_mode=WAL", answer)) != SQLITE_ROW) return failed(rc);
        if ((rc = exec(sync == StoreSync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL")) !=
                SQLITE_OK ||
            (rc = exec("PRAGMA foreign_keys=ON")) != SQLITE_OK)
            return failed(rc);
        // The schema is brought up to date under the write lock: take it once here, so
        // that a lock held by another program, a file that cannot be written or a full
        // disk is told apart by SQLite's own code before the migration starts.
        if ((rc = exec("BEGIN IMMEDIATE")) != SQLITE_OK) return failed(rc);
        if ((rc = exec("COMMIT")) != SQLITE_OK) return failed(rc);
    }
    int readFlags = SQLITE_OPEN_READONLY;
    if (access == sqlitefile::Access::ReadImmutable) readFlags |= SQLITE_OPEN_URI;
    auto database = std::make_unique<SqliteDatabase>(db, path, name, readFlags);
    db = nullptr;  // the database owns it now
    try {
        return MakeSqlStore(std::move(database), r.readOnly ? SchemaUse::AsItIs : SchemaUse::Migrate);
    } catch (const std::exception& e) {
        r.failure = {sqlitefile::Outcome::Unusable, e.what()};
        return nullptr;
    }
}

}  // namespace engine::services
