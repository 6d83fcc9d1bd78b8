/*
 * Runs the game's service requests one after another on a single worker thread, so the caller does
 * not wait for the backend. A public call checks the sign-in where needed and queues a job; the
 * worker runs it against the backend and posts the result to the completion queue, where the
 * caller's callback is run. Session state such as the player's name is changed by callers and
 * delivered results, not by the worker. Reports that time out, or are still queued when shutdown's
 * grace ends, go to an outbox file, and the next successful sign-in of the same player sends them.
 */
#include "engine/services/AsyncGamesService.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SafeFile.h"

namespace engine::services {
namespace {

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// Fault gains one. NotFound shares BadInputError because the public status has no value of its own
// for a missing saved game.
SavedGameRequestStatus StatusOf(Fault f) {
    switch (f) {
        case Fault::None: return SavedGameRequestStatus::Success;
        case Fault::Timeout: return SavedGameRequestStatus::TimeoutError;
        case Fault::Auth: return SavedGameRequestStatus::AuthenticationError;
        case Fault::BadInput:
        case Fault::NotFound: return SavedGameRequestStatus::BadInputError;
        case Fault::Conflict: return SavedGameRequestStatus::ConflictError;
        case Fault::Internal: break;
    }
    return SavedGameRequestStatus::InternalError;
}

SelectUIStatus SelectStatusOf(Fault f) {
    switch (f) {
        case Fault::None: return SelectUIStatus::SavedGameSelected;
        case Fault::Timeout: return SelectUIStatus::TimeoutError;
        case Fault::Auth: return SelectUIStatus::AuthenticationError;
        // BadInput, NotFound, Conflict and Internal all end here: the selection screen's status
        // has nothing finer for them.
        default: return SelectUIStatus::InternalError;
    }
}

const char* kNotSignedIn = "not signed in";

// A report that did not get through for want of an answer is worth a later try; one the
// service refused is not.
bool WorthKeeping(Fault f) { return f == Fault::Timeout; }

// Other games of the same data folder keep their reports in the same file: each reads,
// changes and writes it holding a lock on the folder.
class FolderLock {
public:
    // Blocks until every other holder has let go. The lock is taken on the folder and not on the
    // outbox itself because TakeKept may remove that file, and a lock on a removed file would not
    // hold back a program that creates a new one. A bare file name has no parent path, so "." is
    // locked instead.
    explicit FolderLock(const std::filesystem::path& file) {
        const std::filesystem::path dir = file.parent_path();
        fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    // Closing the descriptor also releases the flock, so no separate unlock is needed.
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Parsing runs without exceptions: a missing, empty or malformed file gives a discarded value,
// which is not an object, and so ends as an empty list. Callers can therefore rely on "reports"
// being an array. Call it with a FolderLock held if the result is to be written back.
nlohmann::json ReadKept(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (!j.is_object() || !j.contains("reports") || !j["reports"].is_array())
        return {{"reports", nlohmann::json::array()}};
    return j;
}

}  // namespace

const char* StatusName(SavedGameRequestStatus status) {
    switch (status) {
        case SavedGameRequestStatus::Success: return "Success";
        case SavedGameRequestStatus::TimeoutError: return "TimeoutError";
        case SavedGameRequestStatus::AuthenticationError: return "AuthenticationError";
        case SavedGameRequestStatus::BadInputError: return "BadInputError";
        case SavedGameRequestStatus::ConflictError: return "ConflictError";
        case SavedGameRequestStatus::InternalError: return "InternalError";
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return "InternalError";
}

const char* StatusName(SelectUIStatus status) {
    switch (status) {
        case SelectUIStatus::SavedGameSelected: return "SavedGameSelected";
        case SelectUIStatus::UserClosedUI: return "UserClosedUI";
        case SelectUIStatus::TimeoutError: return "TimeoutError";
        case SelectUIStatus::AuthenticationError: return "AuthenticationError";
        case SelectUIStatus::InternalError: return "InternalError";
    }
    return "InternalError";
}

AsyncGamesService::AsyncGamesService(std::unique_ptr<ServiceBackend> backend, CompletionQueue& queue)
    : backend_(std::move(backend)), queue_(queue) {
    // Started in the body, after backend_ and queue_ are set, because the loop may use them at
    // once.
    worker_ = std::thread([this] { WorkerLoop(); });
}

// Shuts down in a fixed order: tell the worker to stop, wait out the grace, cancel what is still
// in flight, join, and only then save what was not sent. unsent_ is read without the mutex, which
// is right only after the join. The completion queue must outlive this object, since the worker
// can post until it ends.
AsyncGamesService::~AsyncGamesService() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        stopBy_ = std::chrono::steady_clock::now() + kShutdownGrace;
        wake_.notify_all();
        // What is queued or being sent has the grace to get through; past it, a request
        // still in flight (a server that trickles its answer) is abandoned.
        if (!finished_.wait_until(lock, stopBy_, [this] { return workerFinished_; })) {
            // The worker needs this mutex to get back into its loop after a job, so it is not held
            // while the backend cancels.
            lock.unlock();
            backend_->Cancel();
        }
    }
    worker_.join();
    if (!unsent_.empty()) {
        const std::string error = Keep(unsent_);
        const std::string what =
            unsent_.size() == 1 ? "a report was" : std::to_string(unsent_.size()) + " reports were";
        if (error.empty())
            Log::Warning("Games service: " + what + " not sent before the game quit; kept and sent at the next start");
        else
            Log::Warning("Games service: " + what + " not sent before the game quit and could not be kept: " + error);
    }
    // Results posted earlier may still sit in the queue. Each holds a weak copy of this token and
    // does nothing once it has expired, so no callback touches the destroyed service.
    alive_.reset();
}

// Call this before the first request, as StartActive does: the worker reads both fields without a
// lock. The service text is stored with each report and compared on reading, so reports meant for
// one server are not sent to another that shares the folder.
void AsyncGamesService::KeepUnsentReportsIn(std::filesystem::path file, std::string service) {
    outbox_ = std::move(file);
    outboxService_ = std::move(service);
}

// A job with mustRun set is still run after the shutdown grace has passed; others are then
// dropped. The report, when given, is what gets saved if the job is dropped before it starts.
void AsyncGamesService::Enqueue(std::function<void()> job, bool mustRun, std::optional<KeptReport> report) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(job), mustRun, std::move(report)});
    }
    wake_.notify_one();
}

// Appends the reports to the outbox and returns an error text, empty on success. The whole file is
// read, extended and rewritten under the lock, so entries of other players and services stay. An
// empty list with an outbox set is a success that leaves the file alone, which SendKept relies on
// when nothing has to be kept again.
std::string AsyncGamesService::Keep(const std::vector<KeptReport>& reports) {
    if (reports.empty() || outbox_.empty()) return outbox_.empty() ? "no file to keep them in" : "";
    std::lock_guard mine(outboxMutex_);
    std::error_code ec;
    if (outbox_.has_parent_path()) std::filesystem::create_directories(outbox_.parent_path(), ec);
    FolderLock lock(outbox_);
    nlohmann::json kept = ReadKept(outbox_);
    for (const KeptReport& r : reports) {
        nlohmann::json entry{{"service", outboxService_},
                             {"player", r.player},
                             {"kind", r.score ? "score" : "achievement"},
                             {"id", r.id}};
        // The value's key follows the kind, and TakeKept picks it the same way. A score of 1200 is
        // stored with "kind": "score" and "score": 1200, an achievement at 50 with "kind":
        // "achievement" and "progress": 50.
        entry[r.score ? "score" : "progress"] = r.value;
        kept["reports"].push_back(std::move(entry));
    }
    std::string error;
    // The replace handler swaps invalid UTF-8, say in a player's name, for the replacement
    // character; the default handler would throw here.
    engine::WriteFileSafely(outbox_, kept.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", &error);
    return error;
}

// Moves the entries of this service and player out of the file and returns them. Removing them
// before they are sent keeps another game on the same folder from sending them too. The caller
// then holds the only copy and has to pass whatever should be retried back to Keep.
std::vector<AsyncGamesService::KeptReport> AsyncGamesService::TakeKept(const std::string& player) {
    std::vector<KeptReport> mine;
    std::lock_guard own(outboxMutex_);
    std::error_code ec;
    if (outbox_.empty() || !std::filesystem::exists(outbox_, ec)) return mine;
    FolderLock lock(outbox_);
    nlohmann::json kept = ReadKept(outbox_);
    nlohmann::json rest = nlohmann::json::array();
    for (const nlohmann::json& e : kept["reports"]) {
        const bool ours = e.is_object() && e.value("service", "") == outboxService_ && e.value("player", "") == player;
        if (!ours) {
            rest.push_back(e);
            continue;
        }
        KeptReport r;
        r.player = player;
        r.score = e.value("kind", "") == "score";
        r.id = e.value("id", "");
        r.value = e.value(r.score ? "score" : "progress", 0.0);
        // An entry of ours without an id is neither returned nor put back, as there is nothing to
        // report it to.
        if (!r.id.empty()) mine.push_back(std::move(r));
    }
    // Nothing to take, so the file is left exactly as it was.
    if (mine.empty()) return mine;
    if (rest.empty())
        std::filesystem::remove(outbox_, ec);
    else
        engine::WriteFileSafely(outbox_, nlohmann::json{{"reports", rest}}.dump(1) + "\n");
    return mine;
}

// Queued after each successful sign-in. The job carries no report of its own: if shutdown drops it
// before it starts, the entries are still in the file.
void AsyncGamesService::SendKept() {
    if (outbox_.empty()) return;
    std::weak_ptr<int> alive = alive_;
    // The name is copied now because the worker must not read userName_, which a sign-out or
    // rename may change meanwhile.
    Enqueue([this, alive, player = userName_] {
        const std::vector<KeptReport> kept = TakeKept(player);
        if (kept.empty()) return;
        size_t sent = 0;
        std::vector<KeptReport> again;
        for (const KeptReport& r : kept) {
            const Fault f = r.score ? backend_->ReportScore(r.id, static_cast<int64_t>(r.value)).fault
                                    : backend_->ReportProgress(r.id, r.value).fault;
            // Only timeouts go back to the outbox; a refused report is dropped. With three kept
            // reports that end in None, Timeout and NotFound, sent is 1 and again holds one, so
            // the log reads "1 of 3 reports kept from an earlier session sent, 1 kept again".
            if (f == Fault::None)
                ++sent;
            else if (WorthKeeping(f))
                again.push_back(r);
        }
        const std::string error = Keep(again);
        queue_.Post([alive, sent, total = kept.size(), left = again.size(), error] {
            if (alive.expired()) return;
            Log::Info("Games service: " + std::to_string(sent) + " of " + std::to_string(total) +
                      " reports kept from an earlier session sent" +
                      (left ? ", " + std::to_string(left) + " kept again" : std::string()));
            if (!error.empty()) Log::Warning("Games service: reports could not be kept: " + error);
        });
    });
}

// Counts waiting jobs plus the one being run: two queued behind a running one give 3. Results
// already posted but not yet delivered are not included.
size_t AsyncGamesService::InFlight() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + (busy_ ? 1 : 0);
}

// Holds the mutex except while a job runs. On stopping it keeps working through the queue until
// the grace is over, and it ends only when the queue is empty.
void AsyncGamesService::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Checked before each job, so the grace can run out between two of them. With a score
        // report, a sign-out and a list request queued at that point, the report is copied to
        // unsent_, the list request disappears without its callback, and the sign-out still runs.
        if (stopping_ && std::chrono::steady_clock::now() > stopBy_) {
            for (const Job& j : jobs_)
                if (!j.mustRun && j.report) unsent_.push_back(*j.report);
            std::erase_if(jobs_, [](const Job& j) { return !j.mustRun; });
        }
        if (jobs_.empty()) {  // stopping, and nothing left to send
            workerFinished_ = true;
            finished_.notify_all();
            return;
        }
        // Only the function is taken. Once a job has started, its own code decides whether its
        // report is kept, so the copy in the Job can go and no report is saved by both ways.
        auto job = std::move(jobs_.front().run);
        jobs_.pop_front();
        busy_ = true;
        // Unlocked for the length of the backend call, so that Enqueue, InFlight and the
        // destructor do not wait for the network.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
    }
}

// Common path of the typed requests: work runs on the worker, deliver runs from the completion
// queue. The report is handed over twice on purpose: the lambda's copy is kept when the request
// ran and timed out, the Job's copy when it never ran. work must capture by value, since the
// caller's arguments may be gone by the time it runs.
template <class R>
void AsyncGamesService::Request(std::function<R(ServiceBackend&)> work, std::function<void(R&)> deliver,
                                std::optional<KeptReport> report) {
    std::weak_ptr<int> alive = alive_;
    Enqueue(
        [this, alive, work = std::move(work), deliver = std::move(deliver), report]() mutable {
            // The result is shared because the posted function has to be copyable, and deliver
            // wants a result it may change.
            auto result = std::make_shared<R>(work(*backend_));
            std::string keptError;
            // Written on the worker, before the result is posted, so file access does not hold up
            // delivery and the report is saved even if the service is gone by then.
            if (report && WorthKeeping(result->fault)) keptError = Keep({*report});
            queue_.Post(
                [alive, result, deliver = std::move(deliver), kept = report && WorthKeeping(result->fault), keptError] {
                    if (alive.expired()) return;
                    if (kept)
                        Log::Info(keptError.empty() ? "Games service: the report is kept and sent at the next start"
                                                    : "Games service: the report could not be kept: " + keptError);
                    deliver(*result);
                });
        },
        false, report);
}

// Returns true when the call was refused, and the caller must then stop. The failure goes through
// the queue like a real answer, so callers meet one way of being called back.
bool AsyncGamesService::RefuseSignedOut(const char* what, std::function<void()> fail) {
    if (authenticated_) return false;
    Log::Warning(std::string("Games service: ") + what + " skipped: " + kNotSignedIn);
    queue_.Post([alive = std::weak_ptr<int>(alive_), fail = std::move(fail)] {
        if (!alive.expired()) fail();
    });
    return true;
}

void AsyncGamesService::Note(Fault fault, const std::string& what, const std::string& message) {
    if (fault == Fault::None) {
        if (debugLog_) Log::Info("Games service: " + what + " done");
        return;
    }
    Log::Warning("Games service: " + what + " failed: " + message);
    // From here on the calls guarded by RefuseSignedOut fail without reaching the backend, until a
    // new sign-in succeeds.
    if (fault == Fault::Auth && authenticated_) {
        authenticated_ = false;
        Log::Warning("Games service: the session was refused; sign in again");
    }
}

void AsyncGamesService::Initialize(const Catalog& catalog, bool debugLog) {
    debugLog_ = debugLog;
    // Every scene's front initialises the service it finds; the backend starts once.
    if (initialized_) return;
    initialized_ = true;
    Request<Outcome<bool>>([catalog](ServiceBackend& b) { return b.Initialize(catalog); },
                           [this](Outcome<bool>& r) { Note(r.fault, "start", r.message); });
}

// A silent sign-in never opens a screen: the backend gets no credentials and has to manage with
// what it has. NeedsCredentials is asked on the calling thread while the worker may be inside
// another backend call, so a backend must allow both at once.
void AsyncGamesService::Authenticate(bool silent, Done done) {
    if (silent || !backend_->NeedsCredentials()) {
        SignInWith(std::nullopt, std::move(done));
        return;
    }
    if (!screens_) {
        Log::Warning("Games service: sign-in needs a name and password, and no sign-in screen is shown");
        queue_.Post([alive = std::weak_ptr<int>(alive_), done = std::move(done)] {
            if (!alive.expired() && done) done(false);
        });
        return;
    }
    std::weak_ptr<int> alive = alive_;
    screens_->AskCredentials([this, alive, done = std::move(done)](std::optional<Credentials> c) mutable {
        if (alive.expired()) return;
        if (!c) {
            if (debugLog_) Log::Info("Games service: sign-in cancelled");
            authenticated_ = false;
            if (done) done(false);
            return;
        }
        SignInWith(std::move(c), std::move(done));
    });
}

void AsyncGamesService::SignInWith(std::optional<Credentials> credentials, Done done) {
    Request<Outcome<Player>>(
        [credentials = std::move(credentials)](ServiceBackend& b) { return b.SignIn(credentials); },
        [this, done = std::move(done)](Outcome<Player>& r) {
            Note(r.fault, "sign-in", r.message);
            // Set after Note and from this result alone, so a failed sign-in also ends an earlier
            // signed-in state.
            authenticated_ = r.ok();
            if (r.ok()) {
                userName_ = r.value.name;
                // Must follow the assignment of userName_, which decides whose entries are taken
                // from the outbox.
                SendKept();
            }
            if (done) done(r.ok());
        });
}

// The front counts as signed out at once, while the backend's sign-out waits behind the jobs
// already queued, so earlier reports still go out under the old session. It is marked mustRun so
// that quitting the game does not skip it.
void AsyncGamesService::SignOut() {
    if (!authenticated_) return;
    authenticated_ = false;
    userName_.clear();
    Enqueue([this] { backend_->SignOut(); }, true);
}

void AsyncGamesService::RenameLocalUser(const std::string& name, Done done) {
    Request<Outcome<Player>>([name](ServiceBackend& b) { return b.Rename(name); },
                             [this, done = std::move(done)](Outcome<Player>& r) {
                                 Note(r.fault, "rename", r.message);
                                 // The name is taken from the backend's answer and not from the
                                 // argument, so it matches what the service holds.
                                 if (r.ok()) userName_ = r.value.name;
                                 if (done) done(r.ok());
                             });
}

// The player's name is stored in the report when the call is made, so a report kept later still
// belongs to the player who earned it, even after a sign-out. The popup depends on the backend's
// firstUnlock, so repeated reports of an unlocked achievement need no check here.
void AsyncGamesService::ReportProgress(const std::string& achievementId, double progress, Done done) {
    if (RefuseSignedOut("achievement report", [done] {
            if (done) done(false);
        }))
        return;
    Request<Outcome<ProgressResult>>(
        [achievementId, progress](ServiceBackend& b) { return b.ReportProgress(achievementId, progress); },
        [this, done = std::move(done)](Outcome<ProgressResult>& r) {
            Note(r.fault, "achievement report", r.message);
            if (r.ok() && r.value.firstUnlock && screens_) screens_->ShowUnlockPopup(r.value.achievement, popups_);
            if (done) done(r.ok());
        },
        KeptReport{userName_, false, achievementId, progress});
}

void AsyncGamesService::ReportScore(const std::string& leaderboardId, int64_t score, Done done) {
    if (RefuseSignedOut("score report", [done] {
            if (done) done(false);
        }))
        return;
    Request<Outcome<int64_t>>([leaderboardId, score](ServiceBackend& b) { return b.ReportScore(leaderboardId, score); },
                              [this, done = std::move(done)](Outcome<int64_t>& r) {
                                  Note(r.fault, "score report", r.message);
                                  if (done) done(r.ok());
                              },
                              KeptReport{userName_, true, leaderboardId, static_cast<double>(score)});
}

void AsyncGamesService::LoadAchievements(std::function<void(bool, const std::vector<AchievementInfo>&)> done) {
    if (RefuseSignedOut("achievements", [done] {
            if (done) done(false, {});
        }))
        return;
    Request<Outcome<std::vector<AchievementInfo>>>(
        [](ServiceBackend& b) { return b.Achievements(); },
        [this, done = std::move(done)](Outcome<std::vector<AchievementInfo>>& r) {
            Note(r.fault, "achievements", r.message);
            if (done) done(r.ok(), r.value);
        });
}

void AsyncGamesService::LoadScores(const std::string& leaderboardId, int count,
                                   std::function<void(bool, const LeaderboardScores&)> done) {
    if (RefuseSignedOut("leaderboard", [done] {
            if (done) done(false, {});
        }))
        return;
    Request<Outcome<LeaderboardScores>>(
        [leaderboardId, count](ServiceBackend& b) { return b.Scores(leaderboardId, count); },
        [this, done = std::move(done)](Outcome<LeaderboardScores>& r) {
            Note(r.fault, "leaderboard", r.message);
            if (done) done(r.ok(), r.value);
        });
}

// Returns quietly when signed out or without screens, ahead of the warning LoadAchievements would
// log. screens_ is tested again in the callback because the answer comes later.
void AsyncGamesService::ShowAchievementsUI() {
    if (!authenticated_ || !screens_) return;
    LoadAchievements([this](bool ok, const std::vector<AchievementInfo>& list) {
        if (ok && screens_) screens_->ShowAchievements(list);
    });
}

void AsyncGamesService::ShowLeaderboardUI() {
    if (!authenticated_ || !screens_) return;
    Request<Outcome<std::vector<LeaderboardInfo>>>([](ServiceBackend& b) { return b.Leaderboards(); },
                                                   [this](Outcome<std::vector<LeaderboardInfo>>& r) {
                                                       Note(r.fault, "leaderboards", r.message);
                                                       if (r.ok() && screens_) screens_->ShowLeaderboards(r.value);
                                                   });
}

void AsyncGamesService::ShowLeaderboardUI(const std::string& leaderboardId) {
    if (!authenticated_ || !screens_) return;
    // Ten rows fit the screen above the player's own row.
    LoadScores(leaderboardId, 10, [this](bool ok, const LeaderboardScores& s) {
        if (ok && screens_) screens_->ShowLeaderboard(s);
    });
}

// done gets exactly one of three kinds of answer: an early failure through the queue, a failed
// list request, or the player's choice, where closing the screen without a pick gives
// UserClosedUI.
void AsyncGamesService::ShowSelectSavedGameUI(const ServiceScreens::SelectRequest& request, SelectDone done) {
    auto fail = [this, done](SelectUIStatus status) {
        queue_.Post([alive = std::weak_ptr<int>(alive_), done, status] {
            if (!alive.expired() && done) done(status, SavedGameMetadata{});
        });
    };
    if (!authenticated_) return fail(SelectUIStatus::AuthenticationError);
    if (!screens_) {
        Log::Warning("Games service: no saved-game selection screen is shown");
        return fail(SelectUIStatus::InternalError);
    }
    Request<Outcome<std::vector<SavedGameMetadata>>>(
        [](ServiceBackend& b) { return b.ListSaves(); },
        [this, request, done](Outcome<std::vector<SavedGameMetadata>>& r) {
            Note(r.fault, "saved-game list", r.message);
            if (!r.ok() || !screens_) {
                // A list that arrived when there is no longer a screen to show it counts as
                // InternalError; otherwise the fault of the request decides.
                if (done) done(r.ok() ? SelectUIStatus::InternalError : SelectStatusOf(r.fault), SavedGameMetadata{});
                return;
            }
            // Keeps the front of the backend's list: of 7 saves with maxDisplayed 5, the first 5
            // are shown, so the backend's order decides which ones are left out.
            if (static_cast<int>(r.value.size()) > request.maxDisplayed) r.value.resize(request.maxDisplayed);
            // The screen can hold its two callbacks long after this result is delivered, so they
            // need their own check that the service is still there.
            std::weak_ptr<int> alive = alive_;
            screens_->ShowSavedGames(
                request, r.value,
                [alive, done](std::optional<SavedGameMetadata> picked) {
                    if (alive.expired() || !done) return;
                    if (picked)
                        done(SelectUIStatus::SavedGameSelected, *picked);
                    else
                        done(SelectUIStatus::UserClosedUI, SavedGameMetadata{});
                },
                [this, alive](const SavedGameMetadata& game) {
                    if (!alive.expired()) Delete(game, nullptr);
                });
        });
}

void AsyncGamesService::OpenWithAutomaticConflictResolution(const std::string& filename, DataSource,
                                                            ConflictResolutionStrategy, SavedGameDone done) {
    if (RefuseSignedOut("saved-game open", [done] {
            if (done) done(SavedGameRequestStatus::AuthenticationError, SavedGameMetadata{});
        }))
        return;
    // Copies are settled as they are committed (the longest played time stays), so an
    // open always finds one copy, whichever source is named.
    Request<Outcome<SavedGameMetadata>>([filename](ServiceBackend& b) { return b.OpenSave(filename); },
                                        [this, done = std::move(done)](Outcome<SavedGameMetadata>& r) {
                                            Note(r.fault, "saved-game open", r.message);
                                            if (done) done(StatusOf(r.fault), r.value);
                                        });
}

void AsyncGamesService::ReadBinaryData(const SavedGameMetadata& game, DataDone done) {
    if (RefuseSignedOut("saved-game read", [done] {
            if (done) done(SavedGameRequestStatus::AuthenticationError, {});
        }))
        return;
    Request<Outcome<std::vector<uint8_t>>>([game](ServiceBackend& b) { return b.ReadSave(game); },
                                           [this, done = std::move(done)](Outcome<std::vector<uint8_t>>& r) {
                                               Note(r.fault, "saved-game read", r.message);
                                               if (done) done(StatusOf(r.fault), r.value);
                                           });
}

// The metadata, the update and the bytes are copied into the job, so the caller may change or free
// its own at once. A commit refused here hands the given metadata back unchanged.
void AsyncGamesService::CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                                     const std::vector<uint8_t>& data, SavedGameDone done) {
    if (RefuseSignedOut("saved-game commit", [done, game] {
            if (done) done(SavedGameRequestStatus::AuthenticationError, game);
        }))
        return;
    // Checked before anything is queued: a game that was not opened first gets BadInputError
    // without a trip to the backend.
    if (!game.isOpen) {
        Log::Warning("Games service: a commit needs an opened saved game");
        queue_.Post([alive = std::weak_ptr<int>(alive_), game, done = std::move(done)] {
            if (!alive.expired() && done) done(SavedGameRequestStatus::BadInputError, game);
        });
        return;
    }
    Request<Outcome<SavedGameMetadata>>(
        [game, update, data](ServiceBackend& b) { return b.CommitSave(game, update, data); },
        [this, done = std::move(done)](Outcome<SavedGameMetadata>& r) {
            Note(r.fault, "saved-game commit", r.message);
            if (done) done(StatusOf(r.fault), r.value);
        });
}

// Also used by the selection screen's delete action, which passes no callback; the outcome then
// shows only in the log.
void AsyncGamesService::Delete(const SavedGameMetadata& game, Done done) {
    if (RefuseSignedOut("saved-game delete", [done] {
            if (done) done(false);
        }))
        return;
    Request<Outcome<bool>>([game](ServiceBackend& b) { return b.DeleteSave(game); },
                           [this, done = std::move(done)](Outcome<bool>& r) {
                               Note(r.fault, "saved-game delete", r.message);
                               if (done) done(r.ok());
                           });
}

}  // namespace engine::services
