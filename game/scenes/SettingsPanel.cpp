#include "game/scenes/SettingsPanel.h"

#include "game/audio/AudioSettings.h"
#include "game/audio/VibrateSettings.h"
#include "game/core/GameVariables.h"
#include "game/menus/LanguageSettings.h"
#include "game/player/TouchInput.h"
#include "game/ui/VideoSettings.h"

using kit::Place;
using kit::Tr;

SettingsControls BuildSettings(kit::Kit& kit, engine::Transform& parent, const Place& at, AudioSettings& audio) {
    // Seven rows of 70 units, 20 apart.
    constexpr engine::Vec2 kRow{640, 70};
    engine::Transform& column = kit.Column(parent, "Settings", at).transform();
    auto master = kit.Slider(column, "Master volume", Place::Sized(kRow), Tr("Master volume", "Volume geral"));
    auto music = kit.Slider(column, "Music volume", Place::Sized(kRow), Tr("Music volume", "Volume da música"));
    auto sfx = kit.Slider(column, "Effects volume", Place::Sized(kRow), Tr("Effects volume", "Volume dos efeitos"));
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
    language.control.SetValueWithoutNotify(static_cast<int>(GameVariables::lang));
    auto& lang = language.control.gameObject().AddComponent<LanguageSettings>();
    lang.dropdownLanguage = &language.control;
    language.control.onValueChanged.AddListener(kit::Call(lang, &LanguageSettings::ChangeLanguage));
    return {master.control, music.control, sfx.control, mode.control, vibration.control, effects.control,
            language.control, vibrate, video, lang, column};
}

void BindControlMode(engine::Dropdown& dropdown, TouchInput& touch) {
    touch.dropdown = &dropdown;
    dropdown.onValueChanged.AddListener(kit::Call(touch, &TouchInput::ChangeControlMode));
}
