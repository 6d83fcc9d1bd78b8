// The store's schema, as the steps that built it: a store at any older version takes
// the steps after its own, each in one transaction with the version it records, so a
// crash between two leaves a store at one of them. The steps are the same for every
// database; only a few words differ (SqlFor's tokens).
#include <string>

#include "engine/services/SqlStore.h"

namespace engine::services {
namespace {

struct Step {
    int version;
    const char* sql;
    void (*after)(SqlConnection&);  // what SQL alone cannot do; may be null
};

// Version 1: the store as it was first made. IF NOT EXISTS throughout, so that a store
// of that time, which kept no version, takes this step as a no-op.
const char* kBase = R"(
CREATE TABLE IF NOT EXISTS accounts (
  id {id},
  name TEXT NOT NULL UNIQUE {nocase},
  password_hash TEXT NOT NULL,
  created_at {int} NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id {int} NOT NULL REFERENCES accounts(id),
  expires_at {int} NOT NULL);
CREATE TABLE IF NOT EXISTS achievements (
  account_id {int} NOT NULL REFERENCES accounts(id),
  id TEXT NOT NULL,
  unlocked_at {int} NOT NULL,
  PRIMARY KEY (account_id, id));
CREATE TABLE IF NOT EXISTS scores (
  account_id {int} NOT NULL REFERENCES accounts(id),
  board TEXT NOT NULL,
  score {int} NOT NULL,
  at {int} NOT NULL,
  PRIMARY KEY (account_id, board));
CREATE INDEX IF NOT EXISTS scores_by_board ON scores (board, score DESC, at);
CREATE TABLE IF NOT EXISTS saves (
  account_id {int} NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL,
  version {int} NOT NULL,
  description TEXT NOT NULL,
  played {real} NOT NULL,
  modified {int} NOT NULL,
  cover {blob} NOT NULL,
  data {blob} NOT NULL,
  PRIMARY KEY (account_id, name));
)";

// Version 2: names compare by their key (NFKC, case-folded, invisible characters
// dropped), which only the program can compute. Names stored before keep their text
// and still sign in by it; the first account (the oldest) of each key takes it, so no
// new name can look like it, and a later account whose name looks like an earlier one
// gets a key of its own that no name typed today has: a control character and its id.
const char* kNameKeys = R"(
ALTER TABLE accounts ADD COLUMN name_key TEXT;
)";
const char* kNameKeysIndex = R"(
CREATE UNIQUE INDEX accounts_by_key ON accounts (name_key);
)";
const Sql kAccountsInOrder("SELECT id, name FROM accounts ORDER BY id");
const Sql kKeyTaken("SELECT 1 FROM accounts WHERE name_key = $1");
const Sql kSetKey("UPDATE accounts SET name_key = $1 WHERE id = $2");

void FillNameKeys(SqlConnection& c) {
    std::vector<std::pair<int64_t, std::string>> accounts;
    for (SqlRows& r = c.Run(kAccountsInOrder, {}); r.Next();) accounts.emplace_back(r.Int(0), r.Text(1));
    for (auto& [id, name] : accounts) {
        std::string key = PlayerNameKey(name);
        if (c.Run(kKeyTaken, {key}).Next()) key = "\x01" + std::to_string(id);
        c.Run(kSetKey, {key, id}).Next();
    }
    c.Exec(kNameKeysIndex);
}

// Version 3: a board per week beside the all-time one (the period column: 0 all time,
// else the week's number), and ranks from counts. score_counts holds how many entries
// of a board fall in each bucket of 256 points (level 1) and of 65,536 (level 2), kept
// in the same transaction as the scores, so that a rank is the sum of a few hundred
// counts and a count of one bucket's entries, not a count of every entry ahead.
const char* kPeriods = R"(
CREATE TABLE scores_by_period (
  account_id {int} NOT NULL REFERENCES accounts(id),
  board TEXT NOT NULL,
  period {int} NOT NULL,
  score {int} NOT NULL,
  at {int} NOT NULL,
  PRIMARY KEY (account_id, board, period));
INSERT INTO scores_by_period (account_id, board, period, score, at)
  SELECT account_id, board, 0, score, at FROM scores;
DROP TABLE scores;
ALTER TABLE scores_by_period RENAME TO scores;
CREATE INDEX scores_ranked ON scores (board, period, score DESC, at, account_id);
CREATE TABLE score_counts (
  board TEXT NOT NULL,
  period {int} NOT NULL,
  level {int} NOT NULL,
  bucket {int} NOT NULL,
  n {int} NOT NULL,
  PRIMARY KEY (board, period, level, bucket));
INSERT INTO score_counts (board, period, level, bucket, n)
  SELECT board, period, 1, score / 256, COUNT(*) FROM scores GROUP BY board, period, score / 256;
INSERT INTO score_counts (board, period, level, bucket, n)
  SELECT board, period, 2, score / 65536, COUNT(*) FROM scores GROUP BY board, period, score / 65536;
)";

const Step kSteps[] = {
    {1, kBase, nullptr},
    {2, kNameKeys, FillNameKeys},
    {3, kPeriods, nullptr},
};

const Sql kVersionTable("CREATE TABLE IF NOT EXISTS schema_version (version {int} NOT NULL)");
// PostgreSQL: one program at a time migrates (the lock ends with the transaction); a
// SQLite write transaction already holds the whole file.
const Sql kMigrationLock("{migration_lock}");
const Sql kVersion("SELECT version FROM schema_version");
const Sql kFirstVersion("INSERT INTO schema_version (version) VALUES ($1)");
const Sql kSetVersion("UPDATE schema_version SET version = $1");
// A store made before the version table: it has accounts, and is at version 1.
const Sql kHasTables("{has_accounts_table}");

int ReadVersion(SqlConnection& c, bool* recorded) {
    SqlRows& r = c.Run(kVersion, {});
    *recorded = r.Next();
    return *recorded ? static_cast<int>(r.Int(0)) : 0;
}

}  // namespace

int LatestSchemaVersion() { return kSteps[std::size(kSteps) - 1].version; }

int SchemaVersion(SqlDatabase& db) {
    int version = 0;
    db.Write([&](SqlConnection& c) {
        c.Run(kVersionTable, {}).Next();
        bool recorded = false;
        version = ReadVersion(c, &recorded);
    });
    return version;
}

void MigrateSchema(SqlDatabase& db) {
    const Dialect d = db.dialect();
    for (;;) {
        bool done = false;
        db.Write([&](SqlConnection& c) {
            done = false;
            c.Run(kMigrationLock, {}).Next();
            c.Run(kVersionTable, {}).Next();
            bool recorded = false;
            int version = ReadVersion(c, &recorded);
            if (!recorded && c.Run(kHasTables, {}).Next()) version = 1;
            if (version > LatestSchemaVersion())
                throw SchemaTooNew("the store's schema is at version " + std::to_string(version) +
                                   ", newer than this program's " + std::to_string(LatestSchemaVersion()) +
                                   ": a newer velmora-services made it; run that one, or a copy of the store");
            const Step* next = nullptr;
            for (const Step& s : kSteps)
                if (s.version > version) {
                    next = &s;
                    break;
                }
            if (!next) {
                if (!recorded) c.Run(kFirstVersion, {version}).Next();
                done = true;
                return;
            }
            c.Exec(SqlFor(next->sql, d));
            if (next->after) next->after(c);
            if (recorded)
                c.Run(kSetVersion, {next->version}).Next();
            else
                c.Run(kFirstVersion, {next->version}).Next();
        });
        if (done) return;
    }
}

}  // namespace engine::services
