/*
 * Fills in the version text, opens the two web addresses and mirrors the engine's log on screen.
 * DebugLogScreen listens to the log between OnEnable and OnDisable; listener_ holds the listener's
 * id, or -1 when there is none.
 */
#include "game/ui/SettingsInfo.h"

#include "engine/core/Platform.h"
#include "engine/core/Prefs.h"
#include "engine/input/Input.h"

void VersionControll::OnStart() {
    if (versionText) versionText->text = engine::Platform::VersionText();
}

std::string AboutPanel::Address(const char* key, const char* fallback) {
    if (!engine::Prefs::HasKey(key)) return fallback;
    std::string stored = engine::Prefs::GetString(key);
    if (engine::Platform::IsWebAddress(stored)) return stored;
    engine::Log::Warning(std::string("setting \"") + key + "\" is not an http or https address (\"" + stored +
                         "\"); using " + fallback);
    return fallback;
}

void AboutPanel::OnStart() { link = Address(kLinkKey, kDefaultLink); }

// While link is empty, as it is before OnStart, the setting is read at the click.
void AboutPanel::OpenLink() { engine::Platform::OpenUrl(link.empty() ? Address(kLinkKey, kDefaultLink) : link); }

void AboutPanel::RateTheGameBtn() { engine::Platform::OpenUrl(Address(kStoreKey, kDefaultStore)); }

void DebugLogScreen::OnStart() {
    t = GetComponent<engine::Text>();
    if (t) {
        t->richText = true;
        t->text.clear();
    }
}

void DebugLogScreen::OnEnable() {
    // An id of 0 or more means a listener is already registered; a second one would show each
    // message twice.
    if (listener_ >= 0) return;
    listener_ = engine::Log::AddListener(
        [this](engine::LogLevel level, std::string_view message) { HandleLog(message, {}, level); });
}

void DebugLogScreen::OnDisable() {
    if (listener_ < 0) return;
    // The callback holds this, so it must not stay registered longer than the component lives.
    engine::Log::RemoveListener(listener_);
    listener_ = -1;
}

void DebugLogScreen::OnUpdate() {
    // The text is dropped whole, not trimmed. The size is checked once per update, so several
    // messages in between can take it past the limit.
    if (t && t->text.size() > kMaxCharacters) t->text.clear();
}

void DebugLogScreen::HandleLog(std::string_view logString, std::string_view /*stackTrace*/, engine::LogLevel type) {
    // A message can arrive while t is still unset, since OnEnable registers the listener without
    // looking the text up.
    if (!t) t = GetComponent<engine::Text>();
    if (!t) return;
    const char* open = nullptr;
    switch (type) {
        case engine::LogLevel::Error: open = "<color=red> - "; break;
        case engine::LogLevel::Assertion: open = "<color=aqua> - "; break;
        case engine::LogLevel::Warning: open = "<color= yellow> - "; break;
        case engine::LogLevel::Info: open = "<color=green> - "; break;
        case engine::LogLevel::Exception: open = "<color=orange> - "; break;
    }
    if (!open) return;
    t->text += open;
    t->text += logString;
    t->text += " </color> \n";
}

void DebugLogToggle::OnUpdate() {
    if (overlay && engine::Input::GetKeyDown(engine::Key::F3)) overlay->SetActive(!overlay->activeSelf());
}
