// engine/services ServiceStore: what a games service keeps: accounts, sessions,
// achievements, best scores and saved games. One interface, so that the local service
// and the velmora-services server share it and another database can stand behind it;
// SQLite is the one we have. Every call is safe from any thread and durable when it
// returns (write-ahead log, synchronous writes unless told otherwise). The store checks no input: callers
// validate; every value reaches SQL as a bound parameter.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/SqliteFile.h"
#include "engine/services/GamesService.h"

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

class ServiceStore {
public:
    virtual ~ServiceStore() = default;

    // nullopt when the name is taken (names compare without case).
    virtual std::optional<int64_t> CreateAccount(const std::string& name, const std::string& passwordHash,
                                                 int64_t now) = 0;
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

    // Keeps the account's best; returns it.
    virtual int64_t SubmitScore(int64_t accountId, const std::string& board, int64_t score, int64_t now) = 0;
    // The best count entries (ties: the earlier score first) and the account's own entry.
    virtual void TopScores(const std::string& board, int count, int64_t accountId, std::vector<LeaderboardEntry>* top,
                           std::optional<LeaderboardEntry>* own) = 0;

    virtual std::vector<SavedGameMetadata> ListSaves(int64_t accountId) = 0;
    // Opens name, making an empty saved game (version 0) when there is none.
    virtual SavedGameMetadata OpenSave(int64_t accountId, const std::string& name, int64_t now) = 0;
    virtual std::optional<StoredSave> ReadSave(int64_t accountId, const std::string& name) = 0;
    // Writes a new version when baseVersion is the stored one; otherwise the two copies
    // conflict and the one with the longer played time is kept (the stored one on a tie).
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

// Opens (or creates) a SQLite store at path; nullptr with the reason in *error when the
// file cannot be used. ":memory:" gives a store that lives in memory.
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
