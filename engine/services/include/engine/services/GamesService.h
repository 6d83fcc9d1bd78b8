// engine/services GamesService: the contract of a games service: sign-in, the player's
// name, achievement progress, leaderboards, the service's own screens and pop-ups, and
// saved games (selection, open with conflicts settled by the longest played time, read,
// commit with description, cover picture and played time).
//
// Every request returns at once; its completion is called later, on the main thread,
// when the frame loop drains the completion queue (CompletionQueue.h). The frame loop
// never waits on a service. Two services stand behind the contract: LocalGamesService
// (the data folder, no network) and NetworkGamesService (a velmora-services server).
// Depends on engine/core (log).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::services {

class CompletionQueue;

// Outcome of a saved-game request.
enum class SavedGameRequestStatus {
    Success,
    TimeoutError,         // the service did not answer (down, slow, unreachable)
    AuthenticationError,  // not signed in, or the session was refused
    BadInputError,        // the request was refused as malformed (a name, a size)
    ConflictError,        // another copy with a longer played time was kept instead
    InternalError,        // the service answered something that makes no sense
};
const char* StatusName(SavedGameRequestStatus status);

// Outcome of the saved-game selection screen.
enum class SelectUIStatus { SavedGameSelected, UserClosedUI, TimeoutError, AuthenticationError, InternalError };
const char* StatusName(SelectUIStatus status);

enum class DataSource { ReadCacheOrNetwork, ReadNetworkOnly };
// How two copies of one saved game are settled; the game only ever keeps the copy the
// player has played longest.
enum class ConflictResolutionStrategy { UseLongestPlaytime };
enum class PopupPosition { Top, Bottom };

// A saved game as the service knows it: the handle the game keeps and commits to.
struct SavedGameMetadata {
    std::string filename;
    std::string description;
    double totalTimePlayed = 0;  // seconds
    int64_t lastModified = 0;    // Unix seconds; 0 for a saved game never written
    int64_t version = 0;         // the copy this handle was read from; a commit names it
    bool isOpen = false;         // true once opened: only an opened handle can be committed
};

// What a commit changes besides the data; an absent item keeps its value.
struct SavedGameMetadataUpdate {
    std::optional<std::string> description;
    std::optional<std::vector<uint8_t>> coverImagePng;
    std::optional<double> playedTime;  // seconds, the saved game's new total
};

struct AchievementInfo {
    std::string id;
    std::string name;
    bool unlocked = false;
    int64_t unlockedAt = 0;  // Unix seconds; 0 while locked
};

// One identifier of the game's entry in the service, with its shown name.
struct CatalogEntry {
    std::string id;
    std::string name;
};
using LeaderboardInfo = CatalogEntry;

struct LeaderboardEntry {
    int rank = 0;  // 1 is the best
    std::string player;
    int64_t score = 0;
};

struct LeaderboardScores {
    LeaderboardInfo board;
    std::vector<LeaderboardEntry> top;       // best first
    std::optional<LeaderboardEntry> player;  // the signed-in player's own best, when any
};

// The identifiers the game knows, with their shown names. The local service refuses
// reports for identifiers outside it, as a real service would.
struct Catalog {
    std::vector<CatalogEntry> achievements;
    std::vector<CatalogEntry> leaderboards;
};

struct Credentials {
    std::string name;
    std::string password;
    bool createAccount = false;
};

// The service's own screens, drawn by the game over the current scene. The service
// loads what they show and hands it over on the main thread.
class ServiceScreens {
public:
    virtual ~ServiceScreens() = default;
    virtual void ShowAchievements(const std::vector<AchievementInfo>& achievements) = 0;
    virtual void ShowLeaderboards(const std::vector<LeaderboardInfo>& boards) = 0;
    virtual void ShowLeaderboard(const LeaderboardScores& scores) = 0;
    // Lists the saved games; the screen calls picked exactly once (nullopt: closed).
    struct SelectRequest {
        std::string title;
        int maxDisplayed = 5;
        bool showCreate = false;
        bool showDelete = true;
    };
    virtual void ShowSavedGames(const SelectRequest& request, const std::vector<SavedGameMetadata>& games,
                                std::function<void(std::optional<SavedGameMetadata> picked)> picked,
                                std::function<void(const SavedGameMetadata&)> deleted) = 0;
    virtual void ShowUnlockPopup(const AchievementInfo& achievement, PopupPosition position) = 0;
    // Asks the player for a name and password; answer exactly once (nullopt: cancelled).
    virtual void AskCredentials(std::function<void(std::optional<Credentials>)> answer) = 0;
};

class GamesService {
public:
    using Done = std::function<void(bool success)>;
    using SavedGameDone = std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)>;
    using DataDone = std::function<void(SavedGameRequestStatus, const std::vector<uint8_t>&)>;
    using SelectDone = std::function<void(SelectUIStatus, const SavedGameMetadata&)>;

    virtual ~GamesService() = default;

    // Makes the service ready; the other operations may be called afterwards. debugLog
    // writes the service's own lines (never a password or a token) to the log.
    virtual void Initialize(const Catalog& catalog, bool debugLog) = 0;
    virtual bool IsAuthenticated() const = 0;
    // Silent: only what needs no screen (a kept session, the local profile).
    virtual void Authenticate(bool silent, Done done) = 0;
    // The player is signed out at once.
    virtual void SignOut() = 0;
    virtual std::string LocalUserName() const = 0;
    virtual void RenameLocalUser(const std::string& name, Done done) = 0;

    // progress in percent; 100 unlocks. A first unlock shows the pop-up.
    virtual void ReportProgress(const std::string& achievementId, double progress, Done done) = 0;
    virtual void ReportScore(const std::string& leaderboardId, int64_t score, Done done) = 0;
    virtual void LoadAchievements(std::function<void(bool, const std::vector<AchievementInfo>&)> done) = 0;
    virtual void LoadScores(const std::string& leaderboardId, int count,
                            std::function<void(bool, const LeaderboardScores&)> done) = 0;

    // The service's screens (through SetScreens); signed out, they log and show nothing.
    virtual void ShowAchievementsUI() = 0;
    virtual void ShowLeaderboardUI() = 0;
    virtual void ShowLeaderboardUI(const std::string& leaderboardId) = 0;
    virtual void SetGravityForPopups(PopupPosition position) = 0;
    virtual void SetScreens(ServiceScreens* screens) = 0;

    // Saved games.
    virtual void ShowSelectSavedGameUI(const ServiceScreens::SelectRequest& request, SelectDone done) = 0;
    // Opens filename (an empty saved game of that name is made when none exists yet).
    virtual void OpenWithAutomaticConflictResolution(const std::string& filename, DataSource source,
                                                     ConflictResolutionStrategy strategy, SavedGameDone done) = 0;
    virtual void ReadBinaryData(const SavedGameMetadata& game, DataDone done) = 0;
    // Commits to an opened game. When another device committed since this handle was
    // opened, the copy with the longer played time is kept; losing gives ConflictError
    // with the kept copy's handle.
    virtual void CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                              const std::vector<uint8_t>& data, SavedGameDone done) = 0;
    virtual void Delete(const SavedGameMetadata& game, Done done) = 0;
};

}  // namespace engine::services
