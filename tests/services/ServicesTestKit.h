// Helpers of the games-service tests: a throwaway folder, pumping the completion queue
// until a completion has run, and screens that record what they were asked to show.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/services/CompletionQueue.h"
#include "engine/services/GamesService.h"

namespace servicestest {

namespace es = engine::services;

// Builds shared fixtures and turns the service's callback requests into plain calls. A SyncClient
// method starts a request whose callback fills a local optional, then Await drains the queue until
// that optional is set and returns its value. For this, q must be the queue the service was
// created with, and both must outlive the client, which holds only references. TempDir empties its
// folder on every call, so a name used twice in one process wipes the first folder, while the
// process id keeps parallel runs apart.
inline std::filesystem::path TempDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("velmora-services-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Drains the queue until done is set; a request that never completes fails the test
// after two minutes instead of hanging it (a sanitizer build on a busy machine is slow,
// and every request has a time-out of its own well before that).
template <class T>
T Await(es::FrameCompletionQueue& q, std::optional<T>& done) {
    // 12,000 rounds of 10 ms make the 120 seconds. A result that is already set skips the loop, so
    // a request may also complete inside its own call.
    for (int i = 0; i < 12000 && !done; ++i) q.WaitAndDrain(std::chrono::milliseconds(10));
    EXPECT_TRUE(done.has_value()) << "no completion arrived";
    // After a time-out the caller gets T{}, such as false or an empty list, and the test runs on
    // with the failure recorded. T therefore needs a default constructor.
    return done.value_or(T{});
}

inline es::Catalog TestCatalog() {
    return es::Catalog{
        {{"achievement_odetojoy_easy", "Ode to Joy, Easy"}, {"achievement_odetojoy_hard", "Ode to Joy, Hard"}},
        {{"leaderboard_odetojoy_easy", "Ode to Joy, Easy"}}};
}

struct RecordingScreens : es::ServiceScreens {
    std::vector<es::AchievementInfo> popups;
    // Optional, so a screen never shown (nullopt) differs from one shown with an empty list.
    std::optional<std::vector<es::AchievementInfo>> achievements;
    std::optional<es::LeaderboardScores> board;
    std::vector<es::SavedGameMetadata> listed;
    // Kept for the test to call as the player's choice, with a game or nullopt. Until
    // ShowSavedGames has run it is empty, and calling it throws std::bad_function_call.
    std::function<void(std::optional<es::SavedGameMetadata>)> pick;
    std::optional<es::Credentials> credentials;  // the answer to a sign-in screen

    void ShowAchievements(const std::vector<es::AchievementInfo>& a) override { achievements = a; }
    void ShowLeaderboards(const std::vector<es::LeaderboardInfo>&) override {}
    void ShowLeaderboard(const es::LeaderboardScores& s) override { board = s; }
    void ShowSavedGames(const SelectRequest&, const std::vector<es::SavedGameMetadata>& games,
                        std::function<void(std::optional<es::SavedGameMetadata>)> picked,
                        std::function<void(const es::SavedGameMetadata&)>) override {
        listed = games;
        pick = std::move(picked);
    }
    void ShowUnlockPopup(const es::AchievementInfo& a, es::PopupPosition) override { popups.push_back(a); }
    // Answers within the call, so credentials must be set before the sign-in starts; left unset,
    // the answer is none, as when a player cancels.
    void AskCredentials(std::function<void(std::optional<es::Credentials>)> answer) override { answer(credentials); }
};

// The contract's requests, each awaited: the tests read as the steps of a session.
struct SyncClient {
    es::FrameCompletionQueue& q;
    es::GamesService& s;

    bool SignIn(bool silent) {
        std::optional<bool> r;
        s.Authenticate(silent, [&](bool ok) { r = ok; });
        return Await(q, r);
    }
    bool Report(const std::string& id, double progress = 100.0) {
        std::optional<bool> r;
        s.ReportProgress(id, progress, [&](bool ok) { r = ok; });
        return Await(q, r);
    }
    bool Score(const std::string& board, int64_t points) {
        std::optional<bool> r;
        s.ReportScore(board, points, [&](bool ok) { r = ok; });
        return Await(q, r);
    }
    std::pair<es::SavedGameRequestStatus, es::SavedGameMetadata> Open(const std::string& name) {
        std::optional<std::pair<es::SavedGameRequestStatus, es::SavedGameMetadata>> r;
        s.OpenWithAutomaticConflictResolution(
            name, es::DataSource::ReadCacheOrNetwork, es::ConflictResolutionStrategy::UseLongestPlaytime,
            [&](es::SavedGameRequestStatus st, const es::SavedGameMetadata& m) { r.emplace(st, m); });
        return Await(q, r);
    }
    std::pair<es::SavedGameRequestStatus, std::string> Read(const es::SavedGameMetadata& m) {
        std::optional<std::pair<es::SavedGameRequestStatus, std::string>> r;
        s.ReadBinaryData(m, [&](es::SavedGameRequestStatus st, const std::vector<uint8_t>& d) {
            // Built from the range, so zero bytes inside the data survive.
            r.emplace(st, std::string(d.begin(), d.end()));
        });
        return Await(q, r);
    }
    std::pair<es::SavedGameRequestStatus, es::SavedGameMetadata> Commit(const es::SavedGameMetadata& m,
                                                                        const std::string& text, double played) {
        es::SavedGameMetadataUpdate u;
        u.description = "Saved game at test time";
        // Play time settles a conflict under the strategy Open asks for: a copy played 50 loses to
        // a stored one played 100.
        u.playedTime = played;
        std::optional<std::pair<es::SavedGameRequestStatus, es::SavedGameMetadata>> r;
        s.CommitUpdate(m, u, std::vector<uint8_t>(text.begin(), text.end()),
                       [&](es::SavedGameRequestStatus st, const es::SavedGameMetadata& g) { r.emplace(st, g); });
        return Await(q, r);
    }
    std::vector<es::AchievementInfo> Achievements() {
        std::optional<std::vector<es::AchievementInfo>> r;
        s.LoadAchievements([&](bool, const std::vector<es::AchievementInfo>& a) { r = a; });
        return Await(q, r);
    }
    std::optional<es::LeaderboardScores> Scores(const std::string& board) {
        // The outer optional says the completion ran, the inner one whether the load succeeded. A
        // failed load must store an empty inner value; assigning a bare nullopt would leave the
        // outer one unset, and Await would run to its time-out.
        std::optional<std::optional<es::LeaderboardScores>> r;
        s.LoadScores(board, 10, [&](bool ok, const es::LeaderboardScores& sc) {
            r = ok ? std::optional<es::LeaderboardScores>(sc) : std::nullopt;
        });
        return Await(q, r);
    }
};

// Makes metadata by hand, without asking the service; fields other than these two keep their
// defaults.
inline es::SavedGameMetadata Handle(const std::string& name, bool open) {
    es::SavedGameMetadata m;
    m.filename = name;
    m.isOpen = open;
    return m;
}

// Bytes and Text undo each other and add no terminator: Bytes("first") is 5 bytes long.
inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
inline std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace servicestest
