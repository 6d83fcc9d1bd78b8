// engine/services ServiceBackend: one games service as plain blocking calls, run on the
// service's own worker thread and never on the main thread. AsyncGamesService turns a
// backend into the GamesService contract: requests queue for the worker, results come
// back through the completion queue. The local and the network services are backends.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/GamesService.h"

namespace engine::services {

enum class Fault {
    None,
    Timeout,   // no answer: down, slow, unreachable
    Auth,      // not signed in, or the session was refused (bad or expired token)
    BadInput,  // refused as malformed
    Conflict,  // a saved game with a longer played time was kept
    NotFound,  // an identifier the service does not know
    Internal,  // an answer that makes no sense, a store that failed
};

template <class T>
struct Outcome {
    Fault fault = Fault::None;
    T value{};
    std::string message;  // for the log; never holds a secret
    bool ok() const { return fault == Fault::None; }
};

struct Player {
    std::string name;
};

struct ProgressResult {
    AchievementInfo achievement;
    bool firstUnlock = false;
};

class ServiceBackend {
public:
    virtual ~ServiceBackend() = default;
    // The first call: opens what the backend keeps. catalog lists the game's identifiers.
    virtual Outcome<bool> Initialize(const Catalog& catalog) = 0;
    // True when an interactive sign-in needs a name and password from the player.
    virtual bool NeedsCredentials() const = 0;
    // credentials absent: a silent sign-in (a kept session, the local profile).
    virtual Outcome<Player> SignIn(const std::optional<Credentials>& credentials) = 0;
    virtual void SignOut() = 0;
    virtual Outcome<Player> Rename(const std::string& name) = 0;

    virtual Outcome<ProgressResult> ReportProgress(const std::string& id, double progress) = 0;
    virtual Outcome<int64_t> ReportScore(const std::string& board, int64_t score) = 0;
    virtual Outcome<std::vector<AchievementInfo>> Achievements() = 0;
    virtual Outcome<std::vector<LeaderboardInfo>> Leaderboards() = 0;
    virtual Outcome<LeaderboardScores> Scores(const std::string& board, int count) = 0;

    virtual Outcome<std::vector<SavedGameMetadata>> ListSaves() = 0;
    virtual Outcome<SavedGameMetadata> OpenSave(const std::string& name) = 0;
    virtual Outcome<std::vector<uint8_t>> ReadSave(const SavedGameMetadata& game) = 0;
    // On Fault::Conflict the value is the kept copy's handle.
    virtual Outcome<SavedGameMetadata> CommitSave(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                                                  const std::vector<uint8_t>& data) = 0;
    virtual Outcome<bool> DeleteSave(const SavedGameMetadata& game) = 0;

    // For quitting, from any thread: abandons the request in flight (it fails at once
    // with Fault::Timeout) and fails every later one the same way. A backend whose
    // requests cannot wait on anything outside the process keeps the default.
    virtual void Cancel() {}
};

}  // namespace engine::services
