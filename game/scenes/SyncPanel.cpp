/*
 * Builds the note sync setting, its tap test and the about screen out of kit widgets and wires
 * their buttons. BuildSyncMap has to come first, because BuildSyncSettings takes the map's limits
 * and links the slider's MapCorrection to it. The SyncControls it returns then goes to the two
 * screen builders, which hang their opening listeners on its buttons. From then on the listeners
 * carry each click to MapCorrection, TapCalibration or AboutPanel.
 */
#include "game/scenes/SyncPanel.h"

#include "game/player/MapCorrection.h"
#include "game/player/TapCalibration.h"
#include "game/ui/SettingsInfo.h"
#include "game/values/RunTuning.h"

using engine::Object;
using engine::Transform;
using kit::Place;
using kit::Tr;

MapCorrection& BuildSyncMap(engine::Scene& s, Transform* parent) {
    Object& map = s.CreateObject("Map  Basics", parent);
    return map.AddComponent<MapCorrection>();
}

// Makes a second MapCorrection beside the one on the map: this one sits on the slider's object and
// reaches the map through outro. The returned struct holds references into the built objects, so
// it is valid only while they exist.
SyncControls BuildSyncSettings(kit::Kit& k, Transform& parent, const Place& at, MapCorrection& map) {
    constexpr engine::Vec2 kRow{640, 70};
    Transform& column = k.Column(parent, "Sync settings", at).transform();
    auto sync = k.Slider(column, "Slider notes sync", Place::Sized(kRow), Tr("Notes sync", "Sincronia"));
    // The amount stands at the right end of the label's part of the row.
    Object& valueObj = k.scene.CreateObject("Text slider corretion value", sync.control.transform().parent());
    auto& r = valueObj.AddComponent<engine::UiRect>();
    // The anchors span 30% to 47% of the parent's width, so in a parent 640 wide the amount stands
    // between x 192 and about 301. The zero sizeDelta adds nothing to that span.
    r.anchorMin = {0.3f, 0};
    r.anchorMax = {0.47f, 1};
    r.sizeDelta = {0, 0};
    engine::Text& value =
        k.LabelOn(valueObj, "0.0", k.style.labelSize, k.style.accent, engine::Text::Alignment::MiddleRight);

    auto& side = sync.control.gameObject().AddComponent<MapCorrection>();
    // Tells this instance from the one on the map, which runs the same class without a slider.
    side.isTheSlider = true;
    side.slider = &sync.control;
    side.amountTxt = &value;
    side.outro = &map;
    // Both the side and the slider take their limits from the map, so the range is set in one
    // place and the three cannot disagree. Limits changed on the map after this point do not reach
    // them.
    side.minAmount = map.minAmount;
    side.maxAmount = map.maxAmount;
    sync.control.SetMinValue(map.minAmount);
    sync.control.SetMaxValue(map.maxAmount);
    sync.control.SetValueWithoutNotify(0);
    // Added after the range and the starting value are set, so building the panel cannot run
    // UpdateText.
    sync.control.onValueChanged.AddListener(kit::Call(side, &MapCorrection::UpdateText));

    // Two buttons of 310 and the gap of 20 fill the row's 640 exactly; a wider button needs a
    // wider kRow.
    Transform& buttons = k.Row(column, "Sync buttons", Place::Sized(kRow), 20).transform();
    auto tap = k.Button(buttons, "Tap test button", Place::Sized({310, 70}), Tr("Tap test", "Teste de toque"),
                        engine::Color::Clear(), k.style.labelSize);
    auto about = k.Button(buttons, "About button", Place::Sized({310, 70}), Tr("About", "Sobre"),
                          engine::Color::Clear(), k.style.labelSize);
    return {sync.control, side, value, tap.control, about.control};
}

TapCalibration& BuildTapTestScreen(kit::Kit& k, Transform& ui, SyncControls& sync) {
    const kit::Style& st = k.style;
    Object& screen = k.Screen(ui, "Tap test", {0.04f, 0.03f, 0.1f, 0.96f});
    Transform& p = screen.transform();
    k.Label(p, "Tap test title", Place::Center({0, 380}, {1400, 100}), Tr("Tap test", "Teste de toque"), st.titleSize);
    k.Label(p, "Tap test help", Place::Center({0, 280}, {1500, 70}),
            Tr("Tap any key, the mouse or the screen on every beat you hear",
               "Aperte uma tecla, clique ou toque na tela em cada batida que ouvir"),
            st.labelSize, st.textDim);
    auto& pulse = k.Panel(p, "Beat pulse", Place::Center({0, 60}, {180, 180}), st.accent);
    auto& status = k.Label(p, "Tap test result", Place::Center({0, -140}, {1500, 80}), "", st.bodySize);
    // Three buttons of 460 and two gaps of 40 make up the width of 1460.
    Transform& row = k.Row(p, "Tap test buttons", Place::Center({0, -330}, {1460, 100}), 40).transform();
    auto again = k.Button(row, "Tap test start", Place::Sized({460, 100}), Tr("Start", "Começar"));
    auto use = k.Button(row, "Tap test use", Place::Sized({460, 100}), Tr("Use this", "Usar este"), st.controlStrong);
    auto back = k.Button(row, "Tap test back", Place::Sized({460, 100}), Tr("Back", "Voltar"));

    auto& tap = screen.AddComponent<TapCalibration>();
    tap.pulse = &pulse;
    tap.statusText = &status;
    // TapCalibration gets the use button, and below it the settings' own slider, so a result can
    // go back to the setting without passing through this builder.
    tap.useButton = &use.control;
    tap.syncSlider = &sync.slider;
    tap.runSpeed = RunTuning::kBallSpeed * RunTuning::kRunSpeedUp;  // the run's speed, as the run controller sets it
    // Starts disabled, because before a test has run there is no result for UseResult to take.
    use.control.interactable = false;
    again.control.onClick.AddListener(kit::Call(tap, &TapCalibration::StartTest));
    use.control.onClick.AddListener(kit::Call(tap, &TapCalibration::UseResult));
    use.control.onClick.AddListener(kit::SetActive(screen, false));
    back.control.onClick.AddListener(kit::SetActive(screen, false));
    // TapCalibration sits on this screen, so the screen is shown first and the test started
    // second. Swapping the two listeners would start the test on a screen that is still hidden.
    sync.tapTest.onClick.AddListener(kit::SetActive(screen, true));
    sync.tapTest.onClick.AddListener(kit::Call(tap, &TapCalibration::StartTest));
    return tap;
}

Object& BuildAboutScreen(kit::Kit& k, Transform& ui, SyncControls& sync) {
    const kit::Style& st = k.style;
    Object& screen = k.Screen(ui, "About panel", {0.04f, 0.03f, 0.1f, 0.96f});
    Transform& p = screen.transform();
    k.Label(p, "About title", Place::Center({0, 330}, {1200, 100}), kit::Same("Velmora"), st.titleSize);
    k.Label(
        p, "About line", Place::Center({0, 230}, {1500, 70}),
        Tr("A rhythm runner: catch the notes as they sound.", "Um corredor de ritmo: pegue as notas quando soarem."),
        st.labelSize, st.textDim);
    // Both behaviours live on the screen object itself, so they go away with it and the listeners
    // below can bind to them.
    auto& version = screen.AddComponent<VersionControll>();
    version.versionText = &k.Label(p, "Version text", Place::Center({0, 150}, {1200, 60}), "", st.smallSize, st.accent);
    auto& about = screen.AddComponent<AboutPanel>();
    // Three buttons of 100 in a height of 340 leave 40 for the two gaps between them.
    Transform& column = k.Column(p, "About buttons", Place::Center({0, -110}, {560, 340})).transform();
    auto site = k.Button(column, "Web site button", Place::Sized({560, 100}), Tr("Web site", "Site"));
    auto rate = k.Button(column, "Rate button", Place::Sized({560, 100}), Tr("Rate the game", "Avalie o jogo"));
    auto back = k.Button(column, "About back", Place::Sized({560, 100}), Tr("Back", "Voltar"), st.controlStrong);
    site.control.onClick.AddListener(kit::Call(about, &AboutPanel::OpenLink));
    rate.control.onClick.AddListener(kit::Call(about, &AboutPanel::RateTheGameBtn));
    back.control.onClick.AddListener(kit::SetActive(screen, false));
    sync.about.onClick.AddListener(kit::SetActive(screen, true));
    return screen;
}
