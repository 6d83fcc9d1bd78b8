// game/ui settings and about panels, and the diagnostic overlay:
//   VersionControll   shows the app's version text
//   AboutPanel        opens the maker's site and the game's store page (both settings)
//   DebugLogScreen    copies every log line into an on-screen text, coloured by level
//   HiResScreenShots, FindMissingScripts, WebglEdition   carried by scene data; no behaviour
// Depends on engine/core (log, prefs, platform) and engine/ui (text).
#pragma once
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"

class VersionControll : public engine::Component {
public:
    engine::Ref<engine::Text> versionText;
    void OnStart() override;
};

class AboutPanel : public engine::Component {
public:
    // The addresses are settings in the preference store, with these defaults (a
    // reserved name, so a default can never lead a player to somebody else's site).
    static constexpr const char* kLinkKey = "aboutLink";
    static constexpr const char* kStoreKey = "storeLink";
    static constexpr const char* kDefaultLink = "https://velmora.example/";
    static constexpr const char* kDefaultStore = "https://velmora.example/store";

    std::string link;  // the maker's site; read from the setting on the first frame

    void OnStart() override;
    void OpenLink();        // the "web site" button
    void RateTheGameBtn();  // the "rate the game" button
    // The stored address under `key` if it is an http or https one; else the default,
    // with a warning naming the key.
    static std::string Address(const char* key, const char* fallback);
};

class DebugLogScreen : public engine::Component {
public:
    static constexpr size_t kMaxCharacters = 800;

    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void HandleLog(std::string_view logString, std::string_view stackTrace, engine::LogLevel type);

private:
    engine::Ref<engine::Text> t;
    int listener_ = -1;
};

// F3 shows and hides the diagnostic overlay in the window.
class DebugLogToggle : public engine::Component {
public:
    engine::Ref<engine::Object> overlay;
    void OnUpdate() override;
};

class HiResScreenShots : public engine::Component {};
class FindMissingScripts : public engine::Component {};
class WebglEdition : public engine::Component {};
