/*
 * Builds the settings column and the player-name row and connects their controls to the components
 * that apply the values. BuildSettings wires everything except the control mode, which needs a
 * TouchInput and is joined to it by BindControlMode. PlayerNameSetting shows the service's current
 * name, checks an edited one and sends it as a rename whose result arrives in a callback. Until
 * then pending_ holds the requested name, which guards the field and stops repeated requests.
 */
#include "game/scenes/SettingsPanel.h"

#include "engine/core/Log.h"
#include "engine/services/ActiveService.h"
#include "engine/services/Rules.h"
#include "game/audio/AudioSettings.h"
#include "game/audio/VibrateSettings.h"
#include "game/menus/LanguageSettings.h"
#include "game/player/TouchInput.h"
#include "game/services/GameServicesController.h"
#include "game/ui/VideoSettings.h"
#include "game/values/GameVariables.h"

using engine::Object;
using engine::TextField;
using kit::Place;
using kit::Tr;

SettingsControls BuildSettings(kit::Kit& kit, engine::Transform& parent, const Place& at, AudioSettings& audio) {
    // Seven rows of 70 units, 20 apart.
    constexpr engine::Vec2 kRow{640, 70};
    // The seven rows need 7 * 70 + 6 * 20 = 610 units of height, so the Place passed in should
    // offer at least that much.
    engine::Transform& column = kit.Column(parent, "Settings", at).transform();
    auto master = kit.Slider(column, "Master volume", Place::Sized(kRow), Tr("Master volume", "Volume geral"));
    auto music = kit.Slider(column, "Music volume", Place::Sized(kRow), Tr("Music volume", "Volume da música"));
    auto sfx = kit.Slider(column, "Effects volume", Place::Sized(kRow), Tr("Effects volume", "Volume dos efeitos"));
    // The AudioSettings comes from the caller and is given both directions of the link: pointers
    // to its sliders and listeners for their changes. The vibration, screen effects and language
    // components are instead added to their own controls' objects.
    audio.masterSlider = &master.control;
    audio.musicSlider = &music.control;
    audio.sfxSlider = &sfx.control;
    master.control.onValueChanged.AddListener(kit::Call(audio, &AudioSettings::MasterVolumeLevel));
    music.control.onValueChanged.AddListener(kit::Call(audio, &AudioSettings::MusicVolumeLevel));
    sfx.control.onValueChanged.AddListener(kit::Call(audio, &AudioSettings::SfxVolumeLevel));

    auto mode = kit.Dropdown(column, "Control mode", Place::Sized(kRow), Tr("Controls", "Controles"),
                             {Tr("One finger", "Um dedo"), Tr("Two fingers", "Dois dedos")});
    auto vibration = kit.Toggle(column, "Vibration", Place::Sized(kRow), Tr("Vibration", "Vibração"));
    // Vibration is on until the player turns it off; the switch shows it so from the start.
    vibration.control.SetIsOnWithoutNotify(GameVariables::vibrate);
    auto& vibrate = vibration.control.gameObject().AddComponent<VibrateSettings>();
    vibrate.vibrateToggle = &vibration.control;
    vibration.control.onValueChanged.AddListener(kit::Call(vibrate, &VibrateSettings::OnChangeToogle));
    auto effects = kit.Toggle(column, "Post-processing", Place::Sized(kRow), Tr("Screen effects", "Efeitos de tela"));
    auto& video = effects.control.gameObject().AddComponent<VideoSettings>();
    video.postProcessingToggle = &effects.control;
    effects.control.onValueChanged.AddListener(kit::Call(video, &VideoSettings::OnChangeToogle));
    // Each language is offered by its own name, whatever the current one.
    auto language = kit.Dropdown(column, "Language", Place::Sized(kRow), Tr("Language", "Idioma"),
                                 {kit::Words{"English", "English"}, kit::Words{"Português", "Português"}});
    // The enum value is used directly as the option index, so the options above must stay in the
    // order of the language enum. Setting it without notifying keeps the opening of the panel from
    // counting as a language change.
    language.control.SetValueWithoutNotify(static_cast<int>(GameVariables::lang));
    auto& lang = language.control.gameObject().AddComponent<LanguageSettings>();
    lang.dropdownLanguage = &language.control;
    language.control.onValueChanged.AddListener(kit::Call(lang, &LanguageSettings::ChangeLanguage));
    // The values are matched by position, so this order has to follow the members of
    // SettingsControls.
    return {master.control,  music.control,    sfx.control, mode.control, vibration.control,
            effects.control, language.control, vibrate,     video,        lang,
            column};
}

// Separate from BuildSettings so that the dropdown can be built without a TouchInput at hand. Call
// it once per dropdown, since each call adds another listener.
void BindControlMode(engine::Dropdown& dropdown, TouchInput& touch) {
    touch.dropdown = &dropdown;
    dropdown.onValueChanged.AddListener(kit::Call(touch, &TouchInput::ChangeControlMode));
}

namespace {
// Strips spaces at both ends and keeps those inside: for "  Player One " from is 2 and to is 11,
// giving the 10 characters "Player One". Text of spaces alone gives an empty string. Tabs and
// other blanks are not stripped.
std::string TrimmedName(const std::string& s) {
    const size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}
}  // namespace

// Refreshes the field each time the row appears. While a rename is under way the field is left
// alone, since the service may still report the old name and would replace what the player typed.
void PlayerNameSetting::OnEnable() {
    if (message) message->text.clear();
    auto* service = engine::services::Active();
    if (field && service && pending_.empty()) field->SetTextWithoutNotify(service->LocalUserName());
}

void PlayerNameSetting::Commit() {
    auto* service = engine::services::Active();
    TextField* f = field.get();
    if (!service || !f) return;
    const std::string name = TrimmedName(f->text());
    // Nothing is sent for an unchanged name or for one already on its way, so pressing Enter twice
    // makes one request.
    if (name == service->LocalUserName() || (!pending_.empty() && name == pending_)) return;
    using engine::services::NameProblem;
    if (NameProblem problem = engine::services::CheckPlayerName(name, nullptr); problem != NameProblem::None) {
        // A refused name is replaced by the one in use, and the message says why. No request is
        // sent.
        f->SetTextWithoutNotify(service->LocalUserName());
        if (message)
            message->text =
                problem == NameProblem::Invisible || problem == NameProblem::Unassigned
                    ? Tr("A name cannot hold invisible characters", "Um nome não pode ter caracteres invisíveis")
                    : Tr("A name has 1 to 32 letters", "Um nome tem de 1 a 32 letras");
        return;
    }
    // Set before the request, because the callback clears it: if the service answered within the
    // call, setting it afterwards would leave the row waiting for good.
    pending_ = name;
    if (message) message->text.clear();
    // The answer may come after the settings screen is gone, so the callback holds a Ref and looks
    // the active service up again instead of keeping the pointer from above.
    engine::Ref<PlayerNameSetting> self = this;
    service->RenameLocalUser(name, [self, name](bool ok) {
        PlayerNameSetting* s = self.get();
        auto* service = engine::services::Active();
        // The name as the service keeps it (its NFC form).
        if (ok) GameServicesController::username = service ? service->LocalUserName() : name;
        // The shared username is updated before this test, so a successful rename counts even when
        // the row no longer exists. Only the work on the field and message needs the row.
        if (!s) return;
        s->pending_.clear();
        // Done on failure too, which puts the old name back in the box.
        if (s->field && service) s->field->SetTextWithoutNotify(service->LocalUserName());
        if (s->message)
            s->message->text =
                ok ? Tr("Name saved", "Nome salvo") : Tr("The name was not saved", "O nome não foi salvo");
    });
}

PlayerNameSetting& BuildPlayerNameRow(kit::Kit& kit, engine::Transform& column, engine::Vec2 row) {
    auto name = kit.TextField(column, "Player name", Place::Sized(row), Tr("Player name", "Nome do jogador"),
                              Tr("Your name", "Seu nome"));
    name.control.characterLimit = 32;
    auto& setting = name.control.gameObject().AddComponent<PlayerNameSetting>();
    setting.field = &name.control;
    // The message sits just under the box, over the gap to the next row.
    Object& line = kit.scene.CreateObject("Player name message", &name.control.gameObject().transform());
    auto& r = line.AddComponent<engine::UiRect>();
    // Both anchors lie on the bottom edge of the field, from its left to its right end. A
    // sizeDelta of 0 across keeps the field's width, 24 is the height, and the pivot at the top
    // makes the line hang below the edge.
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 0};
    r.sizeDelta = {0, 24};
    r.pivot = {0.5f, 1};
    setting.message =
        &kit.LabelOn(line, "", kit.style.smallSize * 0.75f, kit.style.accent, engine::Text::Alignment::MiddleLeft);
    name.control.onSubmit.AddListener(kit::Call(setting, &PlayerNameSetting::Commit));
    return setting;
}
