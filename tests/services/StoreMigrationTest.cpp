// A store made before the schema kept a version is brought up to date when it opens,
// losing nothing and keeping every old name signing in; one made by a newer program is
// refused with a message that says so.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ServicesTestKit.h"
#include "engine/services/SqlStore.h"

using namespace servicestest;

namespace {

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

// The first schema, as the server made it before it kept a version.
const char* kFirstSchema = R"(
CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  expires_at INTEGER NOT NULL);
CREATE TABLE achievements (account_id INTEGER NOT NULL REFERENCES accounts(id), id TEXT NOT NULL,
  unlocked_at INTEGER NOT NULL, PRIMARY KEY (account_id, id));
CREATE TABLE scores (account_id INTEGER NOT NULL REFERENCES accounts(id), board TEXT NOT NULL,
  score INTEGER NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (account_id, board));
CREATE INDEX scores_by_board ON scores (board, score DESC, at);
CREATE TABLE saves (account_id INTEGER NOT NULL REFERENCES accounts(id), name TEXT NOT NULL,
  version INTEGER NOT NULL, description TEXT NOT NULL, played REAL NOT NULL, modified INTEGER NOT NULL,
  cover BLOB NOT NULL, data BLOB NOT NULL, PRIMARY KEY (account_id, name));
)";

TEST(StoreMigrationTest, AStoreOfTheFirstSchemaIsMigratedAndItsOldNamesStillSignIn) {
    auto path = (TempDir("migrate-old") / "server.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Exec(db, kFirstSchema);
    // Names the old rule let in: one that looks like an older account's, one with a C1
    // control, one the new rule takes.
    Exec(db,
         "INSERT INTO accounts VALUES (1, 'alice', 'h1', 1), (2, 'ali' || char(8203) || 'ce', 'h2', 2), "
         "(3, 'bob' || char(133), 'h3', 3), (4, 'Carla', 'h4', 4);"
         "INSERT INTO scores VALUES (1, 'b', 700, 10), (2, 'b', 900, 11), (4, 'b', 700, 9);"
         "INSERT INTO saves VALUES (4, 'g', 3, 'd', 42.5, 20, x'', x'6869');"
         "INSERT INTO achievements VALUES (4, 'x', 30);");
    sqlite3_close(db);

    std::string error;
    auto store = es::OpenSqliteStore(path, &error);
    ASSERT_TRUE(store) << error;
    const std::string lookalike =
        "ali\xe2\x80\x8b"
        "ce";
    EXPECT_EQ(store->FindAccount(lookalike)->id, 2);  // by its exact text
    EXPECT_EQ(store->FindAccount(std::string("ALICE"))->id, 1);
    EXPECT_EQ(store->FindAccount(std::string("bob\xc2\x85"))->id, 3);
    // The oldest holds the key: no new name looks like it, nor like the others.
    EXPECT_FALSE(store->CreateAccount("\xef\xbd\x81lice", "h", 5));
    EXPECT_FALSE(store->CreateAccount("BOB\xc2\x85", "h", 5));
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
    store = es::OpenSqliteStore(path, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->ReadBoard("b", es::BoardPeriod::AllTime, 10, 4, 100).own->rank, 2);
}

TEST(StoreMigrationTest, AStoreOfANewerSchemaIsRefusedWithAClearMessage) {
    auto path = (TempDir("migrate-new") / "server.sqlite").string();
    std::string error;
    ASSERT_TRUE(es::OpenSqliteStore(path, &error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Exec(db, "UPDATE schema_version SET version = " + std::to_string(es::LatestSchemaVersion() + 1));
    sqlite3_close(db);
    EXPECT_FALSE(es::OpenSqliteStore(path, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_NE(error.find("version " + std::to_string(es::LatestSchemaVersion() + 1)), std::string::npos) << error;
}

}  // namespace
