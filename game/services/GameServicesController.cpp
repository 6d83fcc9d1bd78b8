/*
 * Stands between the game and the active games service: sign-in, achievements, leaderboards and
 * saved games. Calls to the service answer later through callbacks, which hold a Ref to this
 * component and do nothing once it is gone. Achievements and scores are dropped silently unless
 * the player is signed in, while failures in the sign-in and saved game paths go through the same
 * callbacks as real answers, so the texts and panels follow. Loading runs from choosing a game
 * through opening it to reading it; the first save opens, reads and merges before it writes, and
 * later ones write directly.
 */
#include "game/services/GameServicesController.h"

#include <chrono>
#include <ctime>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/services/ActiveService.h"
#include "engine/services/Wire.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/chart/SongInfo.h"
#include "game/chart/SongRegistry.h"
#include "game/services/SaveGameText.h"
#include "game/values/GameVariables.h"
#include "game/values/RunTypes.h"

namespace es = engine::services;

namespace {

// Chosen at each call, so a text follows a language change the next time it is set; texts already
// on screen keep the old language. A language outside the two gives an empty text.
std::string ByLanguage(const char* english, const char* portuguese) {
    switch (GameVariables::lang) {
        case GameVariables::Language::ENGLISH: return english;
        case GameVariables::Language::PORTUGUESE: return portuguese;
    }
    return "";
}

// The game's entry in the service: its achievements and leaderboards with their names.
es::Catalog GameCatalog() {
    es::Catalog c;
    std::string error;
    const auto path = engine::Assets::Root() / "services" / "catalog.json";
    // A catalog that cannot be loaded is only a warning: the front still starts, with whatever the
    // loader left in the catalog.
    if (!es::LoadCatalog(path.string(), &c, &error)) engine::Log::Warning("Games service: " + error);
    return c;
}

// "Saved game at " and the local date and time, as the device writes them.
std::string SavedAtText() {
    // The text follows the C locale's own date format and the device's time zone, so it is for
    // reading and not for parsing or comparing.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "%c", &local);
    return std::string("Saved game at ") + buf;
}

}  // namespace

std::string GameServicesController::NaoLogado() { return ByLanguage("Not signed in", "Não está logado"); }
std::string GameServicesController::Logar() { return ByLanguage("Sign in", "Entrar"); }
std::string GameServicesController::Sair() { return ByLanguage("Sign out", "Sair"); }
std::string GameServicesController::LogadoComo() { return ByLanguage("Signed in as: ", "Logado como: "); }

// Wraps a method as a callback for the service. The answer may come after this component is
// destroyed, so the lambda holds a Ref and looks the component up when called instead of keeping a
// bare pointer.
template <class Fn>
auto GameServicesController::Bound(Fn fn) {
    return [self = engine::Ref<GameServicesController>(this), fn](auto&&... args) {
        if (GameServicesController* front = self.get()) (front->*fn)(args...);
    };
}

es::GamesService* GameServicesController::Service() const { return es::Active(); }

// The settings are read first because autoSing decides on the sign-in, and the service is
// initialized before it is asked to authenticate. A player who is already signed in is not asked
// again.
void GameServicesController::OnStart() {
    LoadSettings();
    InitializeService();
    es::GamesService* service = Service();
    if (service && !service->IsAuthenticated() && autoSing)
        service->Authenticate(silentSigin, Bound(&GameServicesController::SignInCallback));
}

void GameServicesController::OnDestroy() {
    // Only the current front clears the hook. If a newer front has already taken over in
    // InitializeService, the hook is that one's, and clearing it here would stop its achievements.
    if (instance.get() == this) SongInfo::unlockAchievement = nullptr;
}

void GameServicesController::InitializeService() {
    engine::Log::Info("Games service: starting the front");
    // The latest front to start becomes the instance, replacing an earlier one.
    instance = this;
    // Records loaded from the store report their achievements through the front.
    SongInfo::unlockAchievement = [self = engine::Ref<GameServicesController>(this)](const std::string& id) {
        if (self) self->UnlockAchievement(id);
    };
    if (es::GamesService* service = Service()) {
        service->Initialize(GameCatalog(), true);
        service->SetGravityForPopups(es::PopupPosition::Top);
        // The screens are optional; without them the service is left with what it has.
        if (screens) service->SetScreens(screens());
        engine::Log::Info("Games service: front started (" + es::ActiveDescription() + ")");
    } else {
        engine::Log::Info("Games service: front started with no service");
    }
}

// Automatic sign-in is on unless the store says otherwise. Only 0 and 1 count as stored choices: a
// 7, like a missing key, leaves autoSing true and the toggle untouched.
void GameServicesController::LoadSettings() {
    autoSing = true;
    if (!engine::Prefs::HasKey("autoSign")) return;
    const int stored = engine::Prefs::GetInt("autoSign");
    if (stored != 0 && stored != 1) return;
    autoSing = stored == 1;
    // Set without notifying, so that showing the stored choice does not run the toggle's listeners
    // as if the player had changed it.
    if (autoSignToggle) autoSignToggle->SetIsOnWithoutNotify(autoSing);
}

void GameServicesController::SaveSettings() {
    // Without a toggle there is no choice to read, and the stored value stays as it is.
    if (!autoSignToggle) return;
    autoSing = autoSignToggle->isOn();
    engine::Prefs::SetInt("autoSign", autoSing ? 1 : 0);
}

void GameServicesController::SignIn() {
    es::GamesService* service = Service();
    // Goes through the callback as a failed sign-in, so the button and status text are set just as
    // after a refusal.
    if (!service) return SignInCallback(false);
    // The first argument is the silent flag, which OnStart takes from silentSigin; a sign-in the
    // player asks for is not silent.
    service->Authenticate(false, Bound(&GameServicesController::SignInCallback));
}

void GameServicesController::SignOut() {
    es::GamesService* service = Service();
    // When nobody is signed in, the texts and isSingedIn are left alone.
    if (!service || !service->IsAuthenticated()) return;
    service->SignOut();
    if (authStatusTxt) authStatusTxt->text = NaoLogado();
    if (signInButtonText) signInButtonText->text = Logar();
    isSingedIn = false;
    engine::Log::Info("Deslogou do servico de jogos");
}

void GameServicesController::BtnSignInOut() {
    // Follows isSingedIn, the state the button's text shows, rather than asking the service.
    // SignInCallback and SignOut must therefore change the flag and the text together.
    if (isSingedIn) {
        engine::Log::Info("(BtnSignInOut) deslogando");
        SignOut();
    } else {
        engine::Log::Info("(BtnSignInOut) logando");
        SignIn();
    }
}

void GameServicesController::SignInCallback(bool success) {
    engine::Log::Info(std::string("Games service sign-in: ") + (success ? "success" : "failed"));
    es::GamesService* service = Service();
    // Success also needs a service at this moment, since the name is read from it; with no service
    // the answer is treated as a failure.
    if (success && service) {
        const std::string name = service->LocalUserName();
        if (signInButtonText) signInButtonText->text = Sair();
        if (authStatusTxt) authStatusTxt->text = LogadoComo() + name;
        isSingedIn = true;
        username = name;
        service->SetGravityForPopups(es::PopupPosition::Top);
        // Closes the panel that ShowAchivementsUI opens when it is used without a sign-in.
        if (requiredLoginPainel) requiredLoginPainel->SetActive(false);
        return;
    }
    if (signInButtonText) signInButtonText->text = Logar();
    if (authStatusTxt) authStatusTxt->text = NaoLogado();
    isSingedIn = false;
}

void GameServicesController::UnlockAchievement(const std::string& id) {
    es::GamesService* service = Service();
    if (!service || !service->IsAuthenticated()) return;
    engine::Log::Info("Checking if can unlock achievement id:  " + id);
    // Progress is a percentage, so 100 unlocks the achievement in one report. The id is captured
    // by value because the answer can come after the caller's string is gone.
    service->ReportProgress(id, 100.0, [id](bool success) {
        engine::Log::Info("Achievemnt " + id + (success ? " unlocked! " : " still locked :( "));
    });
}

// Looks for the id in a stored list separated by colons, comparing whole entries. In the list
// a1:b22 the id b2 is not found: the first entry a1 differs, start moves to 3, and the last entry
// b22 is longer than b2.
bool GameServicesController::HadUnlocked(const std::string& id) const {
    if (!engine::Prefs::HasKey(alreadUnlockedKey)) return false;
    const std::string list = engine::Prefs::GetString(alreadUnlockedKey);
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(':', start);
        // The last entry has no colon after it, so it is compared up to the end of the string.
        if (list.compare(start, end == std::string::npos ? std::string::npos : end - start, id) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

void GameServicesController::ShowAchivementsUI() {
    es::GamesService* service = Service();
    // On success the service's screen opens and the method ends here; the lines below are for a
    // player who is not signed in.
    if (service && service->IsAuthenticated()) return service->ShowAchievementsUI();
    engine::Log::Error("Game services not autheticated");
    if (requiredLoginPainel) requiredLoginPainel->SetActive(true);
}

void GameServicesController::ShowAllLeaderbordsUI() {
    es::GamesService* service = Service();
    if (service && service->IsAuthenticated()) return service->ShowLeaderboardUI();
    engine::Log::Error("Game services not autheticated");
}

void GameServicesController::ShowEspecificLeaderboard(const std::string& id) {
    es::GamesService* service = Service();
    if (service && service->IsAuthenticated()) return service->ShowLeaderboardUI(id);
    engine::Log::Error("Game services not autheticated");
}

std::string GameServicesController::LeaderboardId(const SongInfo& song, GAME_DIFFICULT difficult) {
    const DifficultyWords* words = WordsOf(difficult);
    // The id must match the leaderboard's entry in the service. A song id of abc with a difficulty
    // that has no words gives leaderboard_abc_easy.
    return "leaderboard_" + song.id + "_" + (words ? std::string(words->id) : std::string("easy"));
}

void GameServicesController::ReportScore(const SongInfo& song, GAME_DIFFICULT difficult, int points) {
    es::GamesService* service = Service();
    // Zero points are reported; only a negative score is dropped.
    if (!service || !service->IsAuthenticated() || points < 0) return;
    const std::string board = LeaderboardId(song, difficult);
    service->ReportScore(board, points, [board, points](bool success) {
        engine::Log::Info("Score " + std::to_string(points) + " to " + board +
                          (success ? " reported" : " not reported"));
    });
}

void GameServicesController::ReportRun(const RunResult& result) {
    // A run without a song has neither an achievement nor a leaderboard to report to.
    if (!result.song) return;
    UnlockAchievement(result.song->GetAchievimentID(result.difficulty));
    ReportScore(*result.song, result.difficulty, result.points);
}

// ---- saved games ------------------------------------------------------------------

void GameServicesController::ShowSavedGameUI() {
    es::GamesService* service = Service();
    // Reported as an internal error, which OnSavedGameSelected treats like a cancelled choice.
    if (!service) return OnSavedGameSelected(SelectUIStatus::InternalError, SavedGameMetadata{});
    es::ServiceScreens::SelectRequest request;
    request.title = "Select saved game";
    request.maxDisplayed = 5;
    request.showCreate = false;
    request.showDelete = true;
    service->ShowSelectSavedGameUI(request, Bound(&GameServicesController::OnSavedGameSelected));
}

void GameServicesController::OnSavedGameSelected(SelectUIStatus status, const SavedGameMetadata& game) {
    if (status != SelectUIStatus::SavedGameSelected) {
        engine::Log::Info("OnSavedGameSelected | cancel or error");
        return;
    }
    engine::Log::Info("OnSavedGameSelected | selected game save");
    OpenSavedGame(game.filename);
    // Remembered so that a SaveGame with no game open yet goes to the chosen file.
    saveGameFileName = game.filename;
}

void GameServicesController::OpenSavedGame(const std::string& filename) {
    // The client is kept because LoadGameData and both forms of SaveGame go on using it after the
    // open.
    savedGameClient = Service();
    if (!savedGameClient) return OnSavedGameOpened(SavedGameRequestStatus::InternalError, SavedGameMetadata{});
    savedGameClient->OpenWithAutomaticConflictResolution(filename, es::DataSource::ReadCacheOrNetwork,
                                                         es::ConflictResolutionStrategy::UseLongestPlaytime,
                                                         Bound(&GameServicesController::OnSavedGameOpened));
}

void GameServicesController::OnSavedGameOpened(SavedGameRequestStatus status, const SavedGameMetadata& game) {
    if (status != SavedGameRequestStatus::Success) {
        engine::Log::Info(std::string("OnSavedGameOpened | handle error. status: ") + es::StatusName(status));
        return;
    }
    engine::Log::Info("OnSavedGameOpened | handle reading or writing of saved game.");
    // From here on SaveGame writes straight to this game instead of opening and merging first.
    gameMetadata = game;
    LoadGameData(game);
}

void GameServicesController::LoadGameData(const SavedGameMetadata& game) {
    if (!savedGameClient) return;
    savedGameClient->ReadBinaryData(game, Bound(&GameServicesController::OnSavedGameDataRead));
}

void GameServicesController::OnSavedGameDataRead(SavedGameRequestStatus status, const std::vector<uint8_t>& data) {
    engine::Log::Info(" OnSavedGameDataRead | processing the byte array data");
    if (status != SavedGameRequestStatus::Success) return;
    std::string problem;
    // Built from the byte range, so a zero byte in the data does not cut the text short.
    const std::string text(data.begin(), data.end());
    // The cards do the loading when allCards holds a SaveGameSource; otherwise, also when it is
    // empty, the cast gives null and the song registry's records are used. SaveText and
    // MergeWithService make the same choice, so reading and writing work on the same records.
    auto* cards = dynamic_cast<SaveGameSource*>(allCards.get());
    if (!(cards ? cards->LoadSavedGame(text, &problem) : ApplySaveGameText(SongRegistry::Songs(), text, &problem))) {
        // A text we cannot read changes nothing: the records here stay as they are.
        engine::Log::Warning("The saved game could not be read, no record changed: " + problem);
        return;
    }
    engine::Log::Info(" OnSavedGameDataRead | GameLoaded");
}

// Writes the records as they are at the call, so a merge has to be finished before this runs.
std::string GameServicesController::SaveText() {
    if (auto* cards = dynamic_cast<SaveGameSource*>(allCards.get())) return cards->GetSaveGame();
    std::string text = GetSaveGameText(SongRegistry::Songs());
    engine::Log::Info("GetSaveGame() s:" + text);
    return text;
}

// Brings the service's records into the ones here and returns false when the text cannot be read.
// The caller must then not write, or it would replace a saved game whose content is unknown.
bool GameServicesController::MergeWithService(const std::vector<uint8_t>& data) {
    const std::string text(data.begin(), data.end());
    std::string problem;
    SongList raised;
    auto* cards = dynamic_cast<SaveGameSource*>(allCards.get());
    if (!(cards ? cards->MergeSavedGame(text, &problem, &raised)
                : MergeSaveGameText(SongRegistry::Songs(), text, &problem, &raised))) {
        engine::Log::Warning("The saved game on the service could not be read (" + problem +
                             "); it was left as it is and nothing was written over it");
        return false;
    }
    // What another device achieved is this device's too from now on.
    for (const auto& song : raised) song->Save();
    engine::Log::Info("SaveGame | merged with the saved game on the service: " + std::to_string(raised.size()) +
                      " songs gained a record");
    return true;
}

// Takes one of two paths: with gameMetadata set it commits at once, otherwise it opens, reads,
// merges and commits through the nested callbacks below. Both end in OnSavedGameWritten.
void GameServicesController::SaveGame() {
    const double now = engine::Time::realtimeSinceStartup;
    if (gameMetadata) return SaveGame(*gameMetadata, SaveText(), gameMetadata->totalTimePlayed + now - lastTimeSaved);
    // Worked out before the next line overwrites lastTimeSaved: with the last save at 20 s and now
    // at 50 s it is 30 s. The callbacks capture the value, so the time spent waiting for the
    // service is not counted.
    const double sinceSaved = now - lastTimeSaved;
    lastTimeSaved = static_cast<float>(now);
    // No saved game is open yet: the first save opens (or makes) the one named
    // saveGameFileName and reads it before writing, since another device may have
    // saved there. Each record keeps the better of the two, here and on the service.
    savedGameClient = Service();
    if (!savedGameClient) return OnSavedGameWritten(SavedGameRequestStatus::InternalError, SavedGameMetadata{});
    // Both callbacks hold this Ref by value, and each looks the component up again because it may
    // be destroyed between the open and the read.
    auto self = engine::Ref<GameServicesController>(this);
    savedGameClient->OpenWithAutomaticConflictResolution(
        saveGameFileName, es::DataSource::ReadCacheOrNetwork, es::ConflictResolutionStrategy::UseLongestPlaytime,
        [self, sinceSaved](SavedGameRequestStatus status, const SavedGameMetadata& game) {
            GameServicesController* front = self.get();
            if (!front) return;
            if (status != SavedGameRequestStatus::Success) return front->OnSavedGameWritten(status, game);
            front->savedGameClient->ReadBinaryData(
                game, [self, game, sinceSaved](SavedGameRequestStatus read, const std::vector<uint8_t>& data) {
                    GameServicesController* f = self.get();
                    if (!f) return;
                    // A failed read ends the save here, since committing now would write over
                    // records that were not merged.
                    if (read != SavedGameRequestStatus::Success) {
                        engine::Log::Warning(std::string("The saved game on the service could not be read (") +
                                             es::StatusName(read) + "); nothing was written over it");
                        return f->OnSavedGameWritten(read, game);
                    }
                    if (!f->MergeWithService(data))
                        return f->OnSavedGameWritten(SavedGameRequestStatus::InternalError, game);
                    // Set only after a successful merge. After a failed open, read or merge it is
                    // not set here, so the direct path is not opened by a save that never saw the
                    // service's records.
                    f->gameMetadata = game;
                    // This session's time goes on from what the saved game had played.
                    f->SaveGame(game, f->SaveText(), game.totalTimePlayed + sinceSaved);
                });
        });
}

void GameServicesController::SaveGame(const SavedGameMetadata& game, const std::string& saveData,
                                      double totalPlaytime) {
    // This form can be called without an open before it, so it fetches the service itself.
    if (!savedGameClient) savedGameClient = Service();
    if (!savedGameClient) return OnSavedGameWritten(SavedGameRequestStatus::InternalError, game);
    es::SavedGameMetadataUpdate update;
    update.playedTime = totalPlaytime;
    update.description = SavedAtText();
    // The cover is sent only when there is an image; otherwise the update carries none.
    if (!saveGameImage.empty()) update.coverImagePng = saveGameImage;
    savedGameClient->CommitUpdate(game, update, std::vector<uint8_t>(saveData.begin(), saveData.end()),
                                  Bound(&GameServicesController::OnSavedGameWritten));
    engine::Log::Info("SaveGame | game saved");
}

// The common end of every save, including those that fail before anything is sent, so game can be
// an empty SavedGameMetadata on an error.
void GameServicesController::OnSavedGameWritten(SavedGameRequestStatus status, const SavedGameMetadata& game) {
    if (status == SavedGameRequestStatus::Success) {
        // The next save builds on this one, so it is not taken for another device's.
        if (gameMetadata && gameMetadata->filename == game.filename) gameMetadata->version = game.version;
        engine::Log::Info("OnSavedGameWritten | reading or writing of saved game.");
        // Both result panels are optional and shown only while showSavedGameMenssage is on; the
        // log lines are written either way.
        if (showSavedGameMenssage && GameSavedSucefullPanel) GameSavedSucefullPanel->SetActive(true);
        return;
    }
    engine::Log::Info("OnSavedGameWritten | error.");
    if (showSavedGameMenssage && GameSavedErroPanel) GameSavedErroPanel->SetActive(true);
}
