// engine/services ServiceStore: what a games service keeps: accounts, sessions,
// achievements, best scores and saved games. One interface, so that the local service
// and the velmora-services server share it and several databases stand behind it
// (SqlStore.h: SQLite here, PostgreSQL in the server). Every call is safe from any
// thread and durable when it returns (write-ahead log, synchronous writes unless told
// otherwise). The store checks no input beyond the limits it is given: callers
// validate; every value reaches SQL as a bound parameter. A request that writes more
// than one row (a saved game and its conflict check, a score and its ranks) is one
// transaction.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/SqliteFile.h"
#include "engine/services/GamesService.h"
#include "engine/services/Rules.h"

namespace engine::services {

struct AccountRow {
    int64_t id = 0;
    std::string name;
    std::string passwordHash;  // an Argon2id string; empty for the local profile
};

struct SessionRow {
    int64_t accountId = 0;
    int64_t expiresAt = 0;  // Unix seconds
};

struct StoredSave {
    SavedGameMetadata meta;
    std::vector<uint8_t> cover;
    std::vector<uint8_t> data;
};

struct CommitOutcome {
    bool kept = false;  // false: a copy with a longer played time stayed
    StoredSave stored;  // the copy the store holds now
};

// The database cannot be reached (gone, restarting, every connection busy): nothing
// was written, and the same call may succeed in a moment.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A write that would take an account past its SaveLimits; nothing was written.
struct SaveLimitExceeded : std::runtime_error {
    enum class Limit { Saves, Bytes };
    SaveLimitExceeded(Limit l, const std::string& why) : std::runtime_error(why), limit(l) {}
    Limit limit;
};

// Boards are kept for all time and for each week (Monday 00:00 UTC to the next).
enum class BoardPeriod { AllTime, Week };
// The number that stands for the week of now in the store: 0 is all time.
int64_t PeriodKey(BoardPeriod period, int64_t now);

struct BoardPage {
    std::vector<LeaderboardEntry> top;    // best first
    std::optional<LeaderboardEntry> own;  // the account's entry with its rank, when any
    // The entries around the account's own, best first: up to two ahead of it, its
    // own, up to two behind (five in all when the board is long enough).
    std::vector<LeaderboardEntry> around;
};

class ServiceStore {
public:
    virtual ~ServiceStore() = default;

    // What each account may keep of saved games; SaveLimits' defaults until set.
    virtual void SetSaveLimits(const SaveLimits& limits) = 0;

    // nullopt when the name is taken: names compare by PlayerNameKey.
    virtual std::optional<int64_t> CreateAccount(const std::string& name, const std::string& passwordHash,
                                                 int64_t now) = 0;
    // The account of exactly this name, else the one whose name compares equal to it.
    virtual std::optional<AccountRow> FindAccount(const std::string& name) = 0;
    virtual std::optional<AccountRow> FindAccount(int64_t id) = 0;
    // false when the new name is taken.
    virtual bool RenameAccount(int64_t id, const std::string& name) = 0;

    // Sessions are kept by a hash of their token, never the token itself.
    virtual void CreateSession(const std::string& tokenHash, int64_t accountId, int64_t expiresAt) = 0;
    virtual std::optional<SessionRow> FindSession(const std::string& tokenHash) = 0;
    virtual void DeleteSession(const std::string& tokenHash) = 0;
    virtual void DeleteExpiredSessions(int64_t now) = 0;

    // Returns the unlock time: now for a first unlock, the first time otherwise.
    virtual int64_t UnlockAchievement(int64_t accountId, const std::string& id, int64_t now, bool* firstTime) = 0;
    // Unlocked identifiers with their times.
    virtual std::vector<std::pair<std::string, int64_t>> Unlocked(int64_t accountId) = 0;

    // Keeps the account's best of all time and of now's week; returns the all-time best.
    virtual int64_t SubmitScore(int64_t accountId, const std::string& board, int64_t score, int64_t now) = 0;
    // The best count entries of the period that holds now (ties: the earlier score
    // first, then the older account), and the account's own entry with those around it.
    virtual BoardPage ReadBoard(const std::string& board, BoardPeriod period, int count, int64_t accountId,
                                int64_t now) = 0;
    // The all-time board's top and the account's own entry.
    void TopScores(const std::string& board, int count, int64_t accountId, std::vector<LeaderboardEntry>* top,
                   std::optional<LeaderboardEntry>* own) {
        BoardPage page = ReadBoard(board, BoardPeriod::AllTime, count, accountId, 0);
        *top = std::move(page.top);
        *own = std::move(page.own);
    }

    virtual std::vector<SavedGameMetadata> ListSaves(int64_t accountId) = 0;
    // Opens name, making an empty saved game (version 0) when there is none; throws
    // SaveLimitExceeded when that would be one more than the account may keep.
    virtual SavedGameMetadata OpenSave(int64_t accountId, const std::string& name, int64_t now) = 0;
    virtual std::optional<StoredSave> ReadSave(int64_t accountId, const std::string& name) = 0;
    // Writes a new version when baseVersion is the stored one; otherwise the two copies
    // conflict and the one with the longer played time is kept (the stored one on a tie).
    // Throws SaveLimitExceeded when the account's saved games would outgrow its limits.
    virtual CommitOutcome CommitSave(int64_t accountId, const std::string& name, int64_t baseVersion,
                                     const SavedGameMetadataUpdate& update, const std::vector<uint8_t>& data,
                                     int64_t now) = 0;
    virtual bool DeleteSave(int64_t accountId, const std::string& name) = 0;
};

// The catalog's achievements with the account's unlocks, in catalog order.
std::vector<AchievementInfo> ListAchievements(const Catalog& catalog, ServiceStore& store, int64_t accountId);
const CatalogEntry* FindEntry(const std::vector<CatalogEntry>& entries, const std::string& id);

enum class StoreSync {
    Full,    // every write is on the disk when its call returns (the default)
    Normal,  // every write survives a crash of the process; the last ones may be lost
             // if the machine itself loses power. About twice the writes per second.
};

// Opens (or creates) a SQLite store at path, bringing an older schema up to date;
// nullptr with the reason in *error when the file cannot be used or was made by a newer
// program. ":memory:" gives a store that lives in memory.
std::unique_ptr<ServiceStore> OpenSqliteStore(const std::string& path, std::string* error,
                                              StoreSync sync = StoreSync::Full);

// How an open of a store file went.
struct StoreFileOpen {
    sqlitefile::Attempt failure{sqlitefile::Outcome::Unusable, ""};  // why it failed, when it did
    bool readOnly = false;                                           // opened, but only to be read
};

// One try at a store file in the data folder, for sqlitefile::Open: checked before
// anything is written to it, its tables made under the write lock on a first start,
// and opened only to be read when `access` says so or the file cannot be written.
// nullptr when it cannot be opened, with what SQLite said in *result.
std::unique_ptr<ServiceStore> OpenSqliteStoreFile(const std::string& path, sqlitefile::Access access,
                                                  StoreFileOpen* result, StoreSync sync = StoreSync::Full);

}  // namespace engine::services
