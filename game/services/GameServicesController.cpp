#include "game/services/GameServicesController.h"

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/chart/SongInfo.h"
#include "game/core/GameVariables.h"

namespace {

std::string ByLanguage(const char* english, const char* portuguese) {
    switch (GameVariables::lang) {
        case GameVariables::Language::ENGLISH: return english;
        case GameVariables::Language::PORTUGUESE: return portuguese;
    }
    return "";
}

}  // namespace

std::string GameServicesController::NaoLogado() { return ByLanguage("Not signed in", "Não está logado"); }
std::string GameServicesController::Logar() { return ByLanguage("Sign in", "Entrar"); }
std::string GameServicesController::Sair() { return ByLanguage("Sign out", "Sair"); }
std::string GameServicesController::LogadoComo() { return ByLanguage("Signed in as: ", "Logado como: "); }

void GameServicesController::OnStart() {
    LoadSettings();
    InitializeService();
    if (!isSingedIn && autoSing) SignIn();
}

void GameServicesController::OnDestroy() {
    if (instance.get() == this) SongInfo::unlockAchievement = nullptr;
}

void GameServicesController::InitializeService() {
    engine::Log::Info("games service: starting the front");
    instance = this;
    // Records loaded from the store report their achievements through the front.
    SongInfo::unlockAchievement = [self = engine::Ref<GameServicesController>(this)](const std::string& id) {
        if (self) self->UnlockAchievement(id);
    };
    engine::Log::Info("games service: front started (no service behind it)");
}

void GameServicesController::LoadSettings() {
    autoSing = true;
    if (!engine::Prefs::HasKey("autoSign")) return;
    const int stored = engine::Prefs::GetInt("autoSign");
    if (stored != 0 && stored != 1) return;
    autoSing = stored == 1;
    if (autoSignToggle) autoSignToggle->SetIsOnWithoutNotify(autoSing);
}

void GameServicesController::SaveSettings() {
    if (!autoSignToggle) return;
    autoSing = autoSignToggle->isOn();
    engine::Prefs::SetInt("autoSign", autoSing ? 1 : 0);
}

void GameServicesController::SignIn() {
    // With no service to ask, every sign-in fails at once.
    SignInCallback(false);
}

void GameServicesController::SignOut() {
    if (!isSingedIn) return;
    isSingedIn = false;
    if (authStatusTxt) authStatusTxt->text = NaoLogado();
    if (signInButtonText) signInButtonText->text = Logar();
    engine::Log::Info("Deslogou do servico de jogos");
}

void GameServicesController::BtnSignInOut() {
    if (isSingedIn) {
        engine::Log::Info("(BtnSignInOut) deslogando");
        SignOut();
    } else {
        engine::Log::Info("(BtnSignInOut) logando");
        SignIn();
    }
}

void GameServicesController::SignInCallback(bool success) {
    engine::Log::Info(std::string("games service sign-in: ") + (success ? "signed in" : "not signed in"));
    if (success) {
        isSingedIn = true;
        if (signInButtonText) signInButtonText->text = Sair();
        if (authStatusTxt) authStatusTxt->text = LogadoComo() + username;
        if (requiredLoginPainel) requiredLoginPainel->SetActive(false);
        return;
    }
    if (signInButtonText) signInButtonText->text = Logar();
    if (authStatusTxt) authStatusTxt->text = NaoLogado();
    isSingedIn = false;
}

void GameServicesController::UnlockAchievement(const std::string& id) {
    if (!isSingedIn) {
        engine::Log::Info("games service: achievement \"" + id + "\" not reported (not signed in)");
        return;
    }
    engine::Log::Info("Checking if can unlock achievement id:  " + id);
}

bool GameServicesController::HadUnlocked(const std::string& id) const {
    if (!engine::Prefs::HasKey(alreadUnlockedKey)) return false;
    const std::string list = engine::Prefs::GetString(alreadUnlockedKey);
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(':', start);
        if (list.compare(start, end == std::string::npos ? std::string::npos : end - start, id) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

void GameServicesController::ShowAchivementsUI() {
    if (isSingedIn) return;  // the service's own screen would open here
    engine::Log::Error("Game services not autheticated");
    if (requiredLoginPainel) requiredLoginPainel->SetActive(true);
}

void GameServicesController::ShowAllLeaderbordsUI() {
    if (!isSingedIn) engine::Log::Error("Game services not autheticated");
}

void GameServicesController::ShowEspecificLeaderboard(const std::string&) {
    if (!isSingedIn) engine::Log::Error("Game services not autheticated");
}
