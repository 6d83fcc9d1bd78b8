// engine/services AsyncGamesService: the GamesService contract over a blocking backend.
// Requests go to one worker thread in the order they were made; each result is posted
// to the completion queue and its completion runs on the main thread. What the main
// thread reads at once (signed in, the player's name) is its own copy, updated when a
// result is delivered, so nothing is locked on the main thread's side. Reports that do
// not reach the service (it did not answer, or the game quit before they were sent) can
// be kept in a file of the data folder and are sent after the next sign-in.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/services/CompletionQueue.h"
#include "engine/services/GamesService.h"
#include "engine/services/ServiceBackend.h"

namespace engine::services {

class AsyncGamesService : public GamesService {
public:
    AsyncGamesService(std::unique_ptr<ServiceBackend> backend, CompletionQueue& queue);
    // Sends what is still queued (a run's last report, a save made just before quitting)
    // for up to kShutdownGrace, then abandons the request in flight and drops the rest,
    // except a sign-out, which still forgets the session; the reports among them are
    // kept (KeepUnsentReportsIn). No completion runs after this.
    ~AsyncGamesService() override;

    // Achievement and score reports that time out, or that quitting leaves unsent, are
    // kept in `file` with the service they were for (`service`: "local" or a server's
    // address) and the player, and sent once that player has signed in to that service
    // again. Without a file they are dropped, as before.
    void KeepUnsentReportsIn(std::filesystem::path file, std::string service);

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

    // Long enough for a few requests to a server that answers, short enough that
    // quitting with the server down never feels stuck.
    static constexpr std::chrono::seconds kShutdownGrace{3};

private:
    // A report as it is kept for a later session.
    struct KeptReport {
        std::string player;
        bool score = false;  // a leaderboard score; else achievement progress
        std::string id;
        double value = 0;
    };
    // Runs work on the worker, then deliver(result) on the main thread, unless this
    // service is gone by then. A report is kept for later when it does not get through.
    template <class R>
    void Request(std::function<R(ServiceBackend&)> work, std::function<void(R&)> deliver,
                 std::optional<KeptReport> report = std::nullopt);
    struct Job {
        std::function<void()> run;
        bool mustRun = false;              // still run when the service is going away
        std::optional<KeptReport> report;  // kept when the job is dropped at quit
    };
    void Enqueue(std::function<void()> job, bool mustRun = false, std::optional<KeptReport> report = std::nullopt);
    // Adds reports to the kept file (any thread); the reason when it cannot.
    std::string Keep(const std::vector<KeptReport>& reports);
    // The kept reports of `player` for this service, taken out of the file (the worker).
    std::vector<KeptReport> TakeKept(const std::string& player);
    // After a sign-in: sends what an earlier session kept.
    void SendKept();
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
    bool workerFinished_ = false;
    std::condition_variable finished_;
    std::vector<KeptReport> unsent_;  // reports dropped at quit

    std::filesystem::path outbox_;  // set before any request; read by the worker
    std::string outboxService_;
    std::mutex outboxMutex_;  // one reader or writer of the file at a time in this process
    std::thread worker_;
};

}  // namespace engine::services
