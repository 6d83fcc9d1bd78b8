// A store made at the first schema, before the schema kept a version, is brought up to
// date when it opens, losing nothing and keeping every old name signing in; one made by
// a newer program is refused with a message that says so. Both on SQLite and, where
// VELMORA_TEST_POSTGRES names a database, on PostgreSQL.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "StoreMakers.h"
#include "engine/services/SqlStore.h"

using namespace servicestest;

namespace {

// The first schema, as the server made it before it kept a version.
const char* kFirstSchema = R"(
CREATE TABLE accounts (id {id}, name TEXT NOT NULL UNIQUE {nocase},
  password_hash TEXT NOT NULL, created_at {int} NOT NULL);
CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, account_id {int} NOT NULL REFERENCES accounts(id),
  expires_at {int} NOT NULL);
CREATE TABLE achievements (account_id {int} NOT NULL REFERENCES accounts(id), id TEXT NOT NULL,
  unlocked_at {int} NOT NULL, PRIMARY KEY (account_id, id));
CREATE TABLE scores (account_id {int} NOT NULL REFERENCES accounts(id), board TEXT NOT NULL,
  score {int} NOT NULL, at {int} NOT NULL, PRIMARY KEY (account_id, board));
CREATE INDEX scores_by_board ON scores (board, score DESC, at);
CREATE TABLE saves (account_id {int} NOT NULL REFERENCES accounts(id), name TEXT NOT NULL,
  version {int} NOT NULL, description TEXT NOT NULL, played {real} NOT NULL, modified {int} NOT NULL,
  cover {blob} NOT NULL, data {blob} NOT NULL, PRIMARY KEY (account_id, name));
)";

// Names the old rule let in: one that looks like an older account's, one with a C1
// control, one the new rule takes.
const char* kOldRows =
    "INSERT INTO accounts (id, name, password_hash, created_at) VALUES (1, 'alice', 'h1', 1), "
    "(2, 'ali\xe2\x80\x8b"
    "ce', 'h2', 2), (3, 'bob\xc2\x85', 'h3', 3), (4, 'Carla', 'h4', 4);"
    "INSERT INTO scores VALUES (1, 'b', 700, 10), (2, 'b', 900, 11), (4, 'b', 700, 9);"
    "INSERT INTO saves VALUES (4, 'g', 3, 'd', 42.5, 20, {empty_blob}, {hi});"
    "INSERT INTO achievements VALUES (4, 'x', 30);";

// One kind of database, for these tests: a fresh one, a script run on it, the store on it.
struct Database {
    std::string name;
    es::Dialect dialect;
    std::string where;  // the file, or the address with its schema
    std::function<bool(const std::string& sql, std::string* why)> exec;
    std::function<std::unique_ptr<es::ServiceStore>(std::string* why)> open;
};

std::optional<Database> Fresh(const std::string& kind, const std::string& test) {
    if (kind == "Sqlite") {
        auto path = (TempDir("migrate-" + test) / "server.sqlite").string();
        return Database{"Sqlite", es::Dialect::Sqlite, path,
                        [path](const std::string& sql, std::string* why) {
                            sqlite3* db = nullptr;
                            sqlite3_open(path.c_str(), &db);
                            char* err = nullptr;
                            bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
                            if (!ok) *why = err ? err : "error";
                            sqlite3_free(err);
                            sqlite3_close(db);
                            return ok;
                        },
                        [path](std::string* why) { return es::OpenSqliteStore(path, why); }};
    }
    const char* url = std::getenv("VELMORA_TEST_POSTGRES");
    if (!url || !*url) return std::nullopt;
    std::string why, schema = "migrate_" + test + "_" + std::to_string(getpid());
    if (!PostgresSchema(url, schema, &why)) return std::nullopt;
    std::string where = PostgresUrlIn(url, schema);
    return Database{"Postgres", es::Dialect::Postgres, where,
                    [where](const std::string& sql, std::string* why) {
                        PGconn* pg = PQconnectdb(where.c_str());
                        PGresult* r = PQexec(pg, sql.c_str());
                        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
                        if (!ok) *why = PQerrorMessage(pg);
                        PQclear(r);
                        PQfinish(pg);
                        return ok;
                    },
                    [where](std::string* why) { return velmora::services::OpenPostgresStore(where, {}, why); }};
}

class StoreMigrationTest : public testing::TestWithParam<std::string> {};

TEST_P(StoreMigrationTest, AStoreOfTheFirstSchemaIsMigratedAndItsOldNamesStillSignIn) {
    auto db = Fresh(GetParam(), "old");
    if (!db) GTEST_SKIP() << "no PostgreSQL to test against (VELMORA_TEST_POSTGRES)";
    std::string why, rows = kOldRows;
    rows.replace(rows.find("{hi}"), 4, db->dialect == es::Dialect::Sqlite ? "x'6869'" : "'\\x6869'::bytea");
    ASSERT_TRUE(db->exec(es::SqlFor(kFirstSchema, db->dialect) + es::SqlFor(rows, db->dialect), &why)) << why;
    if (db->dialect == es::Dialect::Postgres) {  // the rows above chose their ids
        ASSERT_TRUE(db->exec("SELECT setval(pg_get_serial_sequence('accounts', 'id'), 4)", &why)) << why;
    }

    auto store = db->open(&why);
    ASSERT_TRUE(store) << why;
    const std::string lookalike =
        "ali\xe2\x80\x8b"
        "ce";
    EXPECT_EQ(store->FindAccount(lookalike)->id, 2);  // by its exact text
    EXPECT_EQ(store->FindAccount(std::string("ALICE"))->id, 1);
    EXPECT_EQ(store->FindAccount(std::string("bob\xc2\x85"))->id, 3);
    // The oldest holds the key: no new name looks like it, nor like the others.
    EXPECT_FALSE(store->CreateAccount("\xef\xbd\x81lice", "h", 5));
    EXPECT_FALSE(store->CreateAccount("bob", "h", 5));
    EXPECT_TRUE(store->CreateAccount("carl", "h", 5));

    // Scores, saves and unlocks came through: the all-time board ranks as before.
    auto page = store->ReadBoard("b", es::BoardPeriod::AllTime, 10, 1, 100);
    ASSERT_EQ(page.top.size(), 3u);
    EXPECT_EQ(page.top[0].player, lookalike);
    EXPECT_EQ(page.top[1].player, "Carla");  // 700 at 9, before alice's 700 at 10
    EXPECT_EQ(page.own->rank, 3);
    auto save = store->ReadSave(4, "g");
    ASSERT_TRUE(save);
    EXPECT_EQ(Text(save->data), "hi");
    EXPECT_EQ(save->meta.version, 3);
    EXPECT_EQ(store->Unlocked(4).size(), 1u);
    store.reset();

    // Opened again, nothing is migrated twice.
    store = db->open(&why);
    ASSERT_TRUE(store) << why;
    EXPECT_EQ(store->ReadBoard("b", es::BoardPeriod::AllTime, 10, 4, 100).own->rank, 2);
}

TEST_P(StoreMigrationTest, AStoreOfANewerSchemaIsRefusedWithAClearMessage) {
    auto db = Fresh(GetParam(), "new");
    if (!db) GTEST_SKIP() << "no PostgreSQL to test against (VELMORA_TEST_POSTGRES)";
    std::string why;
    ASSERT_TRUE(db->open(&why)) << why;
    const std::string newer = std::to_string(es::LatestSchemaVersion() + 1);
    ASSERT_TRUE(db->exec("UPDATE schema_version SET version = " + newer, &why)) << why;
    EXPECT_FALSE(db->open(&why));
    EXPECT_NE(why.find("newer"), std::string::npos) << why;
    EXPECT_NE(why.find("version " + newer), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreMigrationTest, testing::Values("Sqlite", "Postgres"),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
