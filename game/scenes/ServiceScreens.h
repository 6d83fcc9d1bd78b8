// game/scenes ServiceScreens: the games service's own screens, drawn over the current
// scene: the achievements (locked and unlocked, with dates), all leaderboards and one
// leaderboard (the best runs and the player's own rank), the saved-game selection, and
// the notice at the top of the screen when an achievement unlocks, and the sign-in
// panel (a name, a masked password, "Sign in", "Create account", "Cancel") for a
// service that asks for them. The service hands
// them what to show; the scene's front passes them to the service.
// Depends on the scene kit and engine/services.
#pragma once
#include <functional>
#include <optional>

#include "engine/core/Object.h"
#include "engine/services/GamesService.h"
#include "game/scenes/SceneKit.h"

class GamesServiceScreens : public engine::Component, public engine::services::ServiceScreens {
public:
    engine::Ref<engine::Object> screen;  // the one full-screen panel every list uses
    engine::Ref<engine::Text> title;
    engine::Ref<engine::Object> listArea;  // the current list is made inside it
    engine::Ref<engine::Object> popup;
    engine::Ref<engine::Text> popupText;
    float popupSeconds = 3;  // real seconds the unlock notice stays up
    // A leaderboard picked in the list of all of them (the front opens it).
    std::function<void(const std::string& id)> onOpenLeaderboard;

    // The sign-in panel. The password leaves the field only in the answer to the
    // service, and the field is wiped as soon as it is handed on.
    engine::Ref<engine::Object> signInScreen;
    engine::Ref<engine::TextField> nameField, passwordField;
    engine::Ref<engine::Text> signInMessage;  // what is missing, in the player's language
    engine::Ref<engine::Object> createAccountButton;
    // The only service that asks for a password (the server) also takes new accounts.
    bool offerCreateAccount = true;

    void ShowAchievements(const std::vector<engine::services::AchievementInfo>& achievements) override;
    void ShowLeaderboards(const std::vector<engine::services::LeaderboardInfo>& boards) override;
    void ShowLeaderboard(const engine::services::LeaderboardScores& scores) override;
    void ShowSavedGames(const SelectRequest& request, const std::vector<engine::services::SavedGameMetadata>& games,
                        std::function<void(std::optional<engine::services::SavedGameMetadata>)> picked,
                        std::function<void(const engine::services::SavedGameMetadata&)> deleted) override;
    void ShowUnlockPopup(const engine::services::AchievementInfo& achievement,
                         engine::services::PopupPosition position) override;
    void AskCredentials(std::function<void(std::optional<engine::services::Credentials>)> answer) override;

    void Close();  // the close button; a selection screen closed picks nothing
    // The sign-in panel's buttons: the answer goes to the service once, the panel closes.
    void SubmitCredentials(bool createAccount);
    void CancelSignIn();
    bool askingCredentials() const { return static_cast<bool>(answer_); }

    void OnUpdate() override;
    void OnDestroy() override;

    // The rows the list shows now, as texts (for tests and the log).
    std::vector<std::string> Rows() const;

private:
    engine::Transform& NewList(const std::string& heading);
    void AddRow(engine::Transform& list, const std::string& text, std::function<void()> onClick = nullptr);
    engine::Routine HidePopupLater(float seconds);

    std::function<void(std::optional<engine::services::SavedGameMetadata>)> picked_;
    std::function<void(std::optional<engine::services::Credentials>)> answer_;
    std::vector<std::string> rows_;
    engine::RoutineHandle popupRoutine_;
};

// A notice that hides itself a few real seconds after it is shown (the outcome of a
// cloud save), so it never stays over the buttons.
class TimedNotice : public engine::Component {
public:
    float seconds = 3;
    void OnEnable() override { StartRoutine(HideLater()); }

private:
    engine::Routine HideLater();
};

// Builds the screens on the scene's canvas; the front passes them to the service.
GamesServiceScreens& BuildGamesServiceScreens(kit::Kit& k, engine::Transform& canvas);
