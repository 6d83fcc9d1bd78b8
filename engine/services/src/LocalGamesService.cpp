/*
 * Serves the games service from one SQLite file on this machine, for a single player who needs no
 * credentials. Initialize has to come first: it opens the store and finds or creates the account,
 * and later calls work on that account's id. Input is checked before the store is touched, so a
 * refusal changes nothing. Store work then runs through Guard, which turns an unopened store or a
 * thrown exception into an Internal fault. The calls block, so the factory at the end puts the
 * backend inside AsyncGamesService together with a completion queue.
 */
#include "engine/services/LocalGamesService.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/services/AsyncGamesService.h"
#include "engine/services/Rules.h"
#include "engine/services/ServiceStore.h"

namespace engine::services {
namespace {

// Start-up waits this long for other games creating, checking or writing the same
// store (several first starts at once); only a lock held on purpose outlasts it.
constexpr std::chrono::milliseconds kOpenWait{5000};

// Whole seconds since the Unix epoch. This is the wall clock, so a later call can give a smaller
// number if the system time is set back.
int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class LocalBackend final : public ServiceBackend {
public:
    explicit LocalBackend(std::filesystem::path file) : file_(std::move(file)) {}

    // Opens the store, then loads the player. A store open only for reading counts as success
    // here.
    Outcome<bool> Initialize(const Catalog& catalog) override {
        catalog_ = catalog;
        // Only a file SQLite finds damaged is moved aside (under a name of its own) for
        // a fresh one; a locked store is waited for, one that cannot be written is
        // played read-only, and what the service could not do is said once.
        std::unique_ptr<ServiceStore> opened;
        // Lives outside the lambda so that the reason of the last failed attempt is still there
        // for the message once sqlitefile::Open has given up.
        std::string lastError;
        auto attempt = [&](sqlitefile::Access access) -> sqlitefile::Attempt {
            StoreFileOpen how;
            // Each attempt replaces what the one before it left in opened, so after the last one
            // it holds that attempt's store, or null.
            opened = OpenSqliteStoreFile(file_.string(), access, &how);
            if (!opened) {
                lastError = how.failure.why;
                return how.failure;
            }
            return {how.readOnly ? sqlitefile::Outcome::OpenedReadOnly : sqlitefile::Outcome::Opened, ""};
        };
        const sqlitefile::Names names{"Games service: the local store",
                                      "achievements, scores and saved games won now are not kept",
                                      "the local games service is off this session"};
        const sqlitefile::Outcome got = sqlitefile::Open(file_.string(), names, attempt, kOpenWait);
        // These two outcomes are the ones that leave a usable store. Any other ends here with
        // store_ still null.
        if (got != sqlitefile::Outcome::Opened && got != sqlitefile::Outcome::OpenedReadOnly)
            return Fail<bool>(Fault::Internal,
                              file_.string() + " cannot be used" + (lastError.empty() ? "" : " (" + lastError + ")"));
        // Set only after a successful open. A null store_ is how SignIn and Guard know that the
        // service cannot be used.
        store_ = std::move(opened);
        return Guard<bool>([&] {
            // The file's player is the account with id 1. On a fresh store it is missing and gets
            // created, named after the system user.
            if (auto a = store_->FindAccount(int64_t{1})) {
                account_ = *a;
            } else {
                std::string name = SystemUserName();
                auto id = store_->CreateAccount(name, "", Now());
                // Built from the values just written instead of being read back. Where no id is
                // returned, 1 is used, the same id the next start looks up.
                account_ = AccountRow{id.value_or(1), name, ""};
            }
            return true;
        });
    }

    bool NeedsCredentials() const override { return false; }

    // Credentials are ignored: whoever runs the game is the player. What is returned is the name
    // kept in memory, with no read of the store.
    Outcome<Player> SignIn(const std::optional<Credentials>&) override {
        if (!store_) return Fail<Player>(Fault::Internal, "the service's file is not open");
        return Outcome<Player>{Fault::None, Player{account_.name}, ""};
    }

    // Nothing to end: the store and the account stay loaded, and later calls go on working for the
    // same player.
    void SignOut() override {}

    Outcome<Player> Rename(const std::string& wanted) override {
        std::string name;
        NameProblem problem = CheckPlayerName(wanted, &name);
        if (problem != NameProblem::None) return Fail<Player>(Fault::BadInput, NameRefusal(problem));
        return Guard<Player>([&] {
            // The store comes first. If it throws, the line below is skipped and the name in
            // memory still matches the one on disk.
            store_->RenameAccount(account_.id, name);
            account_.name = name;
            return Player{name};
        });
    }

    Outcome<ProgressResult> ReportProgress(const std::string& id, double progress) override {
        const CatalogEntry* e = FindEntry(catalog_.achievements, id);
        if (!e) return Fail<ProgressResult>(Fault::NotFound, "unknown achievement " + id);
        // NaN compares false with both bounds and would slip past them, hence the separate
        // isfinite test. Both 0 and 100 are allowed.
        if (!std::isfinite(progress) || progress < 0 || progress > 100)
            return Fail<ProgressResult>(Fault::BadInput, "progress is a percentage");
        return Guard<ProgressResult>([&] {
            ProgressResult r{{e->id, e->name, false, 0}, false};
            // Partial progress is not stored. A report of 40 returns the entry with unlocked false
            // and writes nothing, while 100 goes to the store, which supplies the unlock time and
            // says whether this was the first unlock.
            if (progress >= 100) {
                r.achievement.unlockedAt = store_->UnlockAchievement(account_.id, id, Now(), &r.firstUnlock);
                r.achievement.unlocked = true;
            }
            return r;
        });
    }

    Outcome<int64_t> ReportScore(const std::string& board, int64_t score) override {
        if (!FindEntry(catalog_.leaderboards, board))
            return Fail<int64_t>(Fault::NotFound, "unknown leaderboard " + board);
        // Zero is a valid score; -1 is refused before the store sees it.
        if (score < 0) return Fail<int64_t>(Fault::BadInput, "a score is not negative");
        return Guard<int64_t>([&] { return store_->SubmitScore(account_.id, board, score, Now()); });
    }

    Outcome<std::vector<AchievementInfo>> Achievements() override {
        return Guard<std::vector<AchievementInfo>>([&] { return ListAchievements(catalog_, *store_, account_.id); });
    }

    Outcome<std::vector<LeaderboardInfo>> Leaderboards() override {
        // Comes straight from the catalog, so it needs neither Guard nor an open store.
        return Outcome<std::vector<LeaderboardInfo>>{Fault::None, catalog_.leaderboards, ""};
    }

    Outcome<LeaderboardScores> Scores(const std::string& board, int count) override {
        const CatalogEntry* e = FindEntry(catalog_.leaderboards, board);
        if (!e) return Fail<LeaderboardScores>(Fault::NotFound, "unknown leaderboard " + board);
        return Guard<LeaderboardScores>([&] {
            LeaderboardScores s;
            s.board = *e;
            // The count is brought into range instead of being refused: 0 becomes 1 and 500
            // becomes 100.
            store_->TopScores(board, std::clamp(count, 1, 100), account_.id, &s.top, &s.player);
            return s;
        });
    }

    Outcome<std::vector<SavedGameMetadata>> ListSaves() override {
        return Guard<std::vector<SavedGameMetadata>>([&] { return store_->ListSaves(account_.id); });
    }

    Outcome<SavedGameMetadata> OpenSave(const std::string& name) override {
        if (!ValidIdentifier(name)) return Fail<SavedGameMetadata>(Fault::BadInput, "bad saved-game name");
        return Guard<SavedGameMetadata>([&] { return store_->OpenSave(account_.id, name, Now()); });
    }

    Outcome<std::vector<uint8_t>> ReadSave(const SavedGameMetadata& game) override {
        return Guard<std::vector<uint8_t>>([&] {
            auto s = store_->ReadSave(account_.id, game.filename);
            // A save that is not found gives an empty vector and no fault, so the caller cannot
            // tell it from a save with no data.
            return s ? s->data : std::vector<uint8_t>();
        });
    }

    Outcome<SavedGameMetadata> CommitSave(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                                          const std::vector<uint8_t>& data) override {
        // Optional fields are checked only when they are present. Sizes exactly at their limit
        // pass, and so do played times of 0 and kMaxPlayedSeconds.
        if (data.size() > kMaxSaveData || (update.coverImagePng && update.coverImagePng->size() > kMaxCover) ||
            (update.description && update.description->size() > kMaxDescription) ||
            (update.playedTime && !(*update.playedTime >= 0 && *update.playedTime <= kMaxPlayedSeconds)))
            return Fail<SavedGameMetadata>(Fault::BadInput, "saved game too large or played time out of range");
        Outcome<CommitOutcome> c = Guard<CommitOutcome>(
            [&] { return store_->CommitSave(account_.id, game.filename, game.version, update, data, Now()); });
        if (!c.ok()) return Fail<SavedGameMetadata>(c.fault, c.message);
        // The store may keep its own copy instead of this one. That is a Conflict, not a plain
        // failure: the result still carries the stored copy's metadata, so the caller can see what
        // won.
        if (!c.value.kept)
            return Outcome<SavedGameMetadata>{Fault::Conflict, c.value.stored.meta, "a copy played longer was kept"};
        return Outcome<SavedGameMetadata>{Fault::None, c.value.stored.meta, ""};
    }

    Outcome<bool> DeleteSave(const SavedGameMetadata& game) override {
        return Guard<bool>([&] { return store_->DeleteSave(account_.id, game.filename); });
    }

private:
    template <class T>
    static Outcome<T> Fail(Fault f, std::string message) {
        return Outcome<T>{f, T{}, std::move(message)};
    }
    // A failing disk reads as a failed request, never as a crash of the frame loop.
    template <class T, class Fn>
    Outcome<T> Guard(Fn&& fn) {
        // Covers calls made before Initialize or after it failed, so the functions passed in may
        // use store_ without a test of their own.
        if (!store_) return Fail<T>(Fault::Internal, "the service's file is not open");
        try {
            return Outcome<T>{Fault::None, fn(), ""};
        } catch (const std::exception& e) {
            return Fail<T>(Fault::Internal, e.what());
        }
    }

    std::filesystem::path file_;
    Catalog catalog_;
    std::unique_ptr<ServiceStore> store_;
    // Filled by Initialize. Its id goes with each store call made for the player, and Rename keeps
    // its name in step with the store.
    AccountRow account_;
};

}  // namespace

// Takes the login name from the password database, then USER if that gives nothing. The cut to 32
// bytes comes before the check, so a name of 40 is shortened and then judged, and one that still
// breaks the rule becomes "Player".
std::string SystemUserName() {
    std::string name;
    // getpwuid returns storage that a later call may overwrite, so the name is copied out at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) name = pw->pw_name;
    if (name.empty())
        if (const char* u = std::getenv("USER")) name = u;
    if (name.size() > 32) name.resize(32);
    return ValidPlayerName(name) ? name : "Player";
}

std::unique_ptr<ServiceBackend> MakeLocalBackend(std::filesystem::path file) {
    return std::make_unique<LocalBackend>(std::move(file));
}

std::unique_ptr<GamesService> MakeLocalGamesService(std::filesystem::path file, CompletionQueue& queue) {
    return std::make_unique<AsyncGamesService>(MakeLocalBackend(std::move(file)), queue);
}

}  // namespace engine::services
