// game/services GameServicesController: the front to the games service (sign-in,
// achievements, leaderboards). Other code reaches it through its static `instance`.
// No service stands behind it yet: sign-in always fails, so every report that needs
// a signed-in player is skipped, and the achievement reports are written to the log
// so a run's report can be seen. The operations and texts are the ones the service
// will answer to. Depends on engine/core (log, prefs), engine/ui and GameVariables.
#pragma once
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
class Toggle;
}  // namespace engine

class GameServicesController : public engine::Component {
public:
    engine::Ref<engine::Object> requiredLoginPainel;
    static inline std::string username;
    static inline bool isSingedIn = false;
    bool autoSing = true;
    bool silentSigin = true;
    engine::Ref<engine::Toggle> autoSignToggle;
    engine::Ref<engine::Text> signInButtonText;  // may be absent
    engine::Ref<engine::Text> authStatusTxt;     // may be absent
    std::string alreadUnlockedKey = "gpunlocked";
    // The front that started last; none once its scene has ended.
    static inline engine::Ref<GameServicesController> instance;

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

private:
    void InitializeService();
};
