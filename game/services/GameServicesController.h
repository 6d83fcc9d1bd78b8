// game/services GameServicesController: the front to the games service (sign-in,
// achievements, leaderboards, the cloud saved game). Other code reaches it through its
// static `instance`. The service is the one the host started (engine/services
// ActiveService: the local one, or a velmora-services server); every request returns
// at once and its completion arrives on a later frame. With no service started (tests,
// tools) sign-in fails and every report is skipped.
// Depends on engine/core (log, prefs, time), engine/ui, engine/services, SongInfo,
// SongRegistry and GameVariables.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"
#include "engine/services/GamesService.h"
#include "game/values/RunResult.h"
#include "game/values/RunTypes.h"

namespace engine {
class Text;
class Toggle;
}  // namespace engine

class SongInfo;

class GameServicesController : public engine::Component {
public:
    using SavedGameRequestStatus = engine::services::SavedGameRequestStatus;
    using SelectUIStatus = engine::services::SelectUIStatus;
    using SavedGameMetadata = engine::services::SavedGameMetadata;

    // Sign-in, achievements, leaderboards.
    engine::Ref<engine::Object> requiredLoginPainel;
    static inline std::string username;
    static inline engine::Resettable usernameReset{username};
    static inline bool isSingedIn = false;
    static inline engine::Resettable isSingedInReset{isSingedIn};
    bool autoSing = true;
    bool silentSigin = true;
    engine::Ref<engine::Toggle> autoSignToggle;
    engine::Ref<engine::Text> signInButtonText;  // may be absent
    engine::Ref<engine::Text> authStatusTxt;     // may be absent
    std::string alreadUnlockedKey = "gpunlocked";
    // The front that started last; none once its scene has ended.
    static inline engine::Ref<GameServicesController> instance;
    // The scene's service screens, when it has them (none once they are gone).
    std::function<engine::services::ServiceScreens*()> screens;

    // The cloud saved game.
    std::string saveGameFileName = "Velmora_SaveGame";
    std::vector<uint8_t> saveGameImage;             // the cover, already PNG; empty: none
    std::optional<SavedGameMetadata> gameMetadata;  // the saved game opened last
    engine::services::GamesService* savedGameClient = nullptr;
    float lastTimeSaved = 0;  // seconds of app running time
    bool showSavedGameMenssage = true;
    engine::Ref<engine::Object> GameSavedSucefullPanel;
    engine::Ref<engine::Object> GameSavedErroPanel;
    // The song list that builds and applies the save text: a component that is a
    // SaveGameSource (the menu's SongsCardController); without one, every song.
    engine::Ref<engine::Component> allCards;

    // Status texts in the current language.
    static std::string NaoLogado();
    static std::string Logar();
    static std::string Sair();
    static std::string LogadoComo();

    void OnStart() override;
    void OnDestroy() override;

    void LoadSettings();
    void SaveSettings();
    void SetSilentSign(bool f) { silentSigin = f; }
    void SignIn();
    void SignOut();
    void BtnSignInOut();
    void SignInCallback(bool success);
    void UnlockAchievement(const std::string& id);
    bool HadUnlocked(const std::string& id) const;
    void ShowAchivementsUI();
    void ShowAllLeaderbordsUI();
    void ShowEspecificLeaderboard(const std::string& id);
    // The run's points to the leaderboard of its song and difficulty.
    void ReportScore(const SongInfo& song, GAME_DIFFICULT difficult, int points);
    static std::string LeaderboardId(const SongInfo& song, GAME_DIFFICULT difficult);
    // A finished run, as the finish screen hands it on: the song's achievement for the
    // difficulty is unlocked and the run's points go to its leaderboard.
    void ReportRun(const RunResult& result);

    // Saved games.
    void ShowSavedGameUI();
    void OnSavedGameSelected(SelectUIStatus status, const SavedGameMetadata& game);
    void OpenSavedGame(const std::string& filename);
    void OnSavedGameOpened(SavedGameRequestStatus status, const SavedGameMetadata& game);
    void LoadGameData(const SavedGameMetadata& game);
    void OnSavedGameDataRead(SavedGameRequestStatus status, const std::vector<uint8_t>& data);
    void SaveGame();
    void SaveGame(const SavedGameMetadata& game, const std::string& saveData, double totalPlaytime);
    void OnSavedGameWritten(SavedGameRequestStatus status, const SavedGameMetadata& game);

private:
    void InitializeService();
    engine::services::GamesService* Service() const;
    // The save text of the song list (or of every song, without one).
    std::string SaveText();
    // Raises the records here to the better of them and the service's saved game, and
    // stores the raised ones; false when that saved game cannot be read.
    bool MergeWithService(const std::vector<uint8_t>& data);
    // Completions bound to this front: they do nothing once it is gone.
    template <class Fn>
    auto Bound(Fn fn);
};
