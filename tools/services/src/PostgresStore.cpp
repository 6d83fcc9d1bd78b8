// The PostgreSQL driver of the store: a pool of libpq connections, transactions with
// their retries, and the rows of a statement in libpq's text form.
#include "services/PostgresStore.h"

#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/services/SqlStore.h"

namespace velmora::services {

namespace es = engine::services;
using Clock = std::chrono::steady_clock;

namespace {

// A statement the database refused, with its SQLSTATE.
struct PgError : std::runtime_error {
    PgError(std::string state, const std::string& what) : std::runtime_error(what), sqlstate(std::move(state)) {}
    std::string sqlstate;
};

// Undone by the database so that another transaction could go on: worth running again.
bool Transient(const std::string& state) { return state == "40001" || state == "40P01"; }

class PgRows final : public es::SqlRows {
public:
    ~PgRows() override { PQclear(res_); }
    void Reset(PGresult* res) {
        PQclear(res_);
        res_ = res;
        row_ = -1;
    }
    bool Next() override { return ++row_ < PQntuples(res_); }
    bool Null(int c) override { return PQgetisnull(res_, row_, c); }
    int64_t Int(int c) override { return std::strtoll(PQgetvalue(res_, row_, c), nullptr, 10); }
    double Real(int c) override { return std::strtod(PQgetvalue(res_, row_, c), nullptr); }
    std::string Text(int c) override {
        return std::string(PQgetvalue(res_, row_, c), static_cast<size_t>(PQgetlength(res_, row_, c)));
    }
    std::vector<uint8_t> Blob(int c) override {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res_, row_, c)), &n);
        if (!raw) throw std::runtime_error("store: out of memory reading a blob");
        std::vector<uint8_t> out(raw, raw + n);
        PQfreemem(raw);
        return out;
    }

private:
    PGresult* res_ = nullptr;
    int row_ = -1;
};

class PgConnection final : public es::SqlConnection {
public:
    explicit PgConnection(PGconn* pg) : pg_(pg) {}
    ~PgConnection() override { PQfinish(pg_); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool Broken() const { return PQstatus(pg_) != CONNECTION_OK; }

    es::SqlRows& Run(const es::Sql& statement, std::initializer_list<es::SqlParam> params) override {
        const size_t id = static_cast<size_t>(statement.id);
        if (rows_.size() <= id) {
            rows_.resize(static_cast<size_t>(es::SqlCount()));
            prepared_.resize(rows_.size());
        }
        char name[16];
        std::snprintf(name, sizeof name, "v%d", statement.id);
        if (!prepared_[id]) {
            Check(PQprepare(pg_, name, es::SqlFor(statement.text, es::Dialect::Postgres).c_str(), 0, nullptr));
            prepared_[id] = true;
        }
        // Numbers go as text, texts and blobs as their bytes (binary format), so no
        // value is ever quoted or escaped into the statement.
        constexpr size_t kMost = 16;
        if (params.size() > kMost) throw std::logic_error("store: too many parameters");
        char numbers[kMost][32];
        const char* values[kMost];
        int lengths[kMost], formats[kMost];
        size_t i = 0;
        for (const es::SqlParam& p : params) {
            switch (p.kind) {
                case es::SqlParam::Kind::Int: *std::to_chars(numbers[i], numbers[i] + 31, p.i).ptr = '\0'; break;
                case es::SqlParam::Kind::Real: std::snprintf(numbers[i], 32, "%.17g", p.d); break;
                case es::SqlParam::Kind::Text:
                case es::SqlParam::Kind::Blob: break;
            }
            bool bytes = p.kind == es::SqlParam::Kind::Text || p.kind == es::SqlParam::Kind::Blob;
            values[i] = bytes ? (p.size ? static_cast<const char*>(p.data) : "") : numbers[i];
            lengths[i] = bytes ? static_cast<int>(p.size) : 0;
            formats[i] = bytes ? 1 : 0;
            ++i;
        }
        PGresult* res = PQexecPrepared(pg_, name, static_cast<int>(i), values, lengths, formats, 0);
        Check(res, true);
        if (!rows_[id]) rows_[id] = std::make_unique<PgRows>();
        rows_[id]->Reset(res);
        return *rows_[id];
    }

    void Exec(const std::string& script) override { Check(PQexec(pg_, script.c_str())); }

    // Runs a command of the transaction itself (BEGIN, COMMIT).
    void Command(const char* sql) { Check(PQexec(pg_, sql)); }
    void RollbackQuietly() {
        if (!Broken()) PQclear(PQexec(pg_, "ROLLBACK"));
    }

private:
    // Throws the database's refusal; keeps res when asked (the caller's rows).
    void Check(PGresult* res, bool keep = false) {
        ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            if (!keep) PQclear(res);
            return;
        }
        const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        std::string why = std::string("store: ") + (res ? PQresultErrorMessage(res) : PQerrorMessage(pg_));
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        std::string code = state ? state : "";
        PQclear(res);
        throw PgError(code, why);
    }

    PGconn* pg_;
    std::vector<bool> prepared_;
    std::vector<std::unique_ptr<PgRows>> rows_;
};

class PgDatabase final : public es::SqlDatabase {
public:
    PgDatabase(std::string conninfo, PostgresOptions options) : conninfo_(std::move(conninfo)), options_(options) {}

    es::Dialect dialect() const override { return es::Dialect::Postgres; }

    // Reads run outside a transaction block: each statement sees the database as it is
    // when it starts, and a read of one statement (a session's token, most of them)
    // costs one round trip instead of three. A board's top and the player's rank may so
    // be read a moment apart, which a board shown a moment later cannot tell.
    void Read(const std::function<void(es::SqlConnection&)>& fn) override { Transact(nullptr, fn); }
    void Write(const std::function<void(es::SqlConnection&)>& fn) override { Transact("BEGIN", fn); }

    // A first connection, so that a server that cannot reach its database says so at start.
    void Connect() { Release(Acquire()); }

private:
    // begin: the command that opens the transaction; null for a read, whose statements
    // run each on its own.
    void Transact(const char* begin, const std::function<void(es::SqlConnection&)>& fn) {
        for (int attempt = 0;; ++attempt) {
            std::unique_ptr<PgConnection> c = Acquire();
            if (begin) {
                try {
                    c->Command(begin);
                } catch (const PgError& e) {
                    // Nothing was done yet: a connection to a database that restarted
                    // since is dropped with every idle one (they all are), and a fresh
                    // one tried.
                    bool broken = c->Broken();
                    Discard(std::move(c), broken);
                    if (broken && attempt == 0) continue;
                    throw es::StoreUnavailable(e.what());
                }
            }
            try {
                fn(*c);
                if (begin) c->Command("COMMIT");
                Release(std::move(c));
                return;
            } catch (const PgError& e) {
                if (begin) c->RollbackQuietly();
                if (c->Broken()) {
                    Discard(std::move(c), true);
                    // A read changed nothing: it runs again on a fresh connection. A
                    // write gone mid-transaction may or may not have committed, so it
                    // is not run again; its client is told to come back.
                    if (!begin && attempt == 0) continue;
                    throw es::StoreUnavailable(e.what());
                }
                Release(std::move(c));
                if (Transient(e.sqlstate) && attempt < 8) continue;
                if (e.sqlstate == "23505") throw es::SqlUniqueViolation(e.what());
                if (e.sqlstate == "57014") throw es::StoreUnavailable(e.what());  // cancelled: too slow
                throw;
            } catch (...) {
                if (begin) c->RollbackQuietly();
                if (c->Broken())
                    Discard(std::move(c), true);
                else
                    Release(std::move(c));
                throw;
            }
        }
    }

    std::unique_ptr<PgConnection> Acquire() {
        std::unique_lock lock(mutex_);
        auto deadline = Clock::now() + std::chrono::milliseconds(options_.acquireTimeoutMs);
        for (;;) {
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            if (open_ < options_.connections) break;
            if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty())
                throw es::StoreUnavailable("store: every connection to the database is busy");
        }
        // After an attempt that waited for an address that does not answer, calls fail
        // at once for a moment rather than each waiting as long. (A refused one, a
        // database that is down, costs nothing to try again: every call does.)
        if (Clock::now() < downUntil_) throw es::StoreUnavailable("store: the database is unreachable: " + lastError_);
        ++open_;
        lock.unlock();
        const auto tried = Clock::now();
        PGconn* pg = PQconnectdb(conninfo_.c_str());
        if (PQstatus(pg) != CONNECTION_OK) {
            std::string why = PQerrorMessage(pg);
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            PQfinish(pg);
            lock.lock();
            --open_;
            if (Clock::now() - tried > std::chrono::milliseconds(100))
                downUntil_ = Clock::now() + std::chrono::milliseconds(500);
            lastError_ = why;
            freed_.notify_one();
            throw es::StoreUnavailable("store: the database is unreachable: " + why);
        }
        // The notices a migration's IF NOT EXISTS draws ("already exists, skipping")
        // are no news; errors come back with their statements.
        PQsetNoticeProcessor(
            pg, [](void*, const char*) {}, nullptr);
        auto c = std::make_unique<PgConnection>(pg);
        try {
            c->Command(("SET statement_timeout = " + std::to_string(options_.statementTimeoutMs)).c_str());
        } catch (const std::exception& e) {
            Discard(std::move(c), false);
            throw es::StoreUnavailable(e.what());
        }
        return c;
    }

    void Release(std::unique_ptr<PgConnection> c) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
        freed_.notify_one();
    }

    // Closes c; dropIdle closes every idle connection too (a database that restarted).
    void Discard(std::unique_ptr<PgConnection> c, bool dropIdle) {
        std::vector<std::unique_ptr<PgConnection>> closing;
        {
            std::lock_guard lock(mutex_);
            --open_;
            if (dropIdle) {
                open_ -= static_cast<int>(idle_.size());
                closing.swap(idle_);
            }
            freed_.notify_all();
        }
        c.reset();
    }

    std::string conninfo_;
    PostgresOptions options_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    int open_ = 0;  // connections made and not yet closed, idle or in use
    Clock::time_point downUntil_;
    std::string lastError_;
};

}  // namespace

bool IsPostgresUrl(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<es::ServiceStore> OpenPostgresStore(const std::string& conninfo, const PostgresOptions& options,
                                                    std::string* error) {
    // libpq takes its settings in the address too; the time a connection attempt may
    // take is ours unless the address says otherwise.
    std::string info = conninfo;
    if (info.find("connect_timeout") == std::string::npos) {
        std::string word = "connect_timeout=" + std::to_string(options.connectTimeoutSeconds);
        info += IsPostgresUrl(info) ? (info.find('?') == std::string::npos ? "?" : "&") + word : " " + word;
    }
    auto db = std::make_unique<PgDatabase>(info, options);
    try {
        db->Connect();
        return es::MakeSqlStore(std::move(db));
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

}  // namespace velmora::services
