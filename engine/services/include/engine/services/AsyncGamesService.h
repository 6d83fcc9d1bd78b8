// engine/services AsyncGamesService: the GamesService contract over a blocking backend.
// Requests go to one worker thread in the order they were made; each result is posted
// to the completion queue and its completion runs on the main thread. What the main
// thread reads at once (signed in, the player's name) is its own copy, updated when a
// result is delivered, so nothing is locked on the main thread's side.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/services/CompletionQueue.h"
#include "engine/services/GamesService.h"
#include "engine/services/ServiceBackend.h"

namespace engine::services {

class AsyncGamesService : public GamesService {
public:
    AsyncGamesService(std::unique_ptr<ServiceBackend> backend, CompletionQueue& queue);
    // Sends what is still queued (a run's last report, a save made just before quitting)
    // for up to kShutdownGrace, then drops the rest, except a sign-out, which still
    // forgets the session. No completion runs after this.
    ~AsyncGamesService() override;

    void Initialize(const Catalog& catalog, bool debugLog) override;
    bool IsAuthenticated() const override { return authenticated_; }
    void Authenticate(bool silent, Done done) override;
    void SignOut() override;
    std::string LocalUserName() const override { return userName_; }
    void RenameLocalUser(const std::string& name, Done done) override;

    void ReportProgress(const std::string& achievementId, double progress, Done done) override;
    void ReportScore(const std::string& leaderboardId, int64_t score, Done done) override;
    void LoadAchievements(std::function<void(bool, const std::vector<AchievementInfo>&)> done) override;
    void LoadScores(const std::string& leaderboardId, int count,
                    std::function<void(bool, const LeaderboardScores&)> done) override;

    void ShowAchievementsUI() override;
    void ShowLeaderboardUI() override;
    void ShowLeaderboardUI(const std::string& leaderboardId) override;
    void SetGravityForPopups(PopupPosition position) override { popups_ = position; }
    void SetScreens(ServiceScreens* screens) override { screens_ = screens; }

    void ShowSelectSavedGameUI(const ServiceScreens::SelectRequest& request, SelectDone done) override;
    void OpenWithAutomaticConflictResolution(const std::string& filename, DataSource source,
                                             ConflictResolutionStrategy strategy, SavedGameDone done) override;
    void ReadBinaryData(const SavedGameMetadata& game, DataDone done) override;
    void CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                      const std::vector<uint8_t>& data, SavedGameDone done) override;
    void Delete(const SavedGameMetadata& game, Done done) override;

    // Requests queued or running on the worker (for tests and the frame-cost bench).
    size_t InFlight() const;

private:
    // Runs work on the worker, then deliver(result) on the main thread, unless this
    // service is gone by then.
    template <class R>
    void Request(std::function<R(ServiceBackend&)> work, std::function<void(R&)> deliver);
    // Long enough for a few requests to a server that answers, short enough that
    // quitting with the server down never feels stuck.
    static constexpr std::chrono::seconds kShutdownGrace{3};

    struct Job {
        std::function<void()> run;
        bool mustRun = false;  // still run when the service is going away
    };
    void Enqueue(std::function<void()> job, bool mustRun = false);
    void WorkerLoop();
    // Every result passes here on the main thread: a refused session signs out.
    void Note(Fault fault, const std::string& what, const std::string& message);
    void SignInWith(std::optional<Credentials> credentials, Done done);
    // Signed out, a request that needs the player is not sent: fail runs on a later
    // frame, as any completion would. True when refused.
    bool RefuseSignedOut(const char* what, std::function<void()> fail);

    std::unique_ptr<ServiceBackend> backend_;
    CompletionQueue& queue_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // Main thread only.
    bool authenticated_ = false;
    bool debugLog_ = false;
    bool initialized_ = false;
    std::string userName_;
    PopupPosition popups_ = PopupPosition::Top;
    ServiceScreens* screens_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point stopBy_;
    std::thread worker_;
};

}  // namespace engine::services
