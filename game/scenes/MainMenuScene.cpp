#include "game/scenes/MainMenuScene.h"

#include "engine/core/Assets.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "game/audio/AudioSettings.h"
#include "game/audio/MyMusicController.h"
#include "game/chart/SongRegistry.h"
#include "game/effects/Levitate.h"
#include "game/menus/BackbutonPhone.h"
#include "game/menus/CompleteSongInfo.h"
#include "game/menus/FinishSongSmallPanel.h"
#include "game/menus/MainMenu.h"
#include "game/menus/MenuAtlas.h"
#include "game/menus/SongCard.h"
#include "game/menus/SongsCardController.h"
#include "game/player/TouchInput.h"
#include "game/scenes/MenuArt.h"
#include "game/scenes/SceneKit.h"
#include "game/scenes/ServiceScreens.h"
#include "game/scenes/SettingsPanel.h"
#include "game/scenes/SkinScene.h"
#include "game/scenes/SyncPanel.h"
#include "game/services/GameServicesController.h"
#include "game/ui/UiAnimations.h"
#include "game/ui/VideoSettings.h"

using engine::Color;
using engine::Object;
using engine::Transform;
using engine::Vec2;
using kit::Place;
using kit::Tr;

namespace {

using Align = engine::Text::Alignment;

// The difficulty choice, in the menu's order (the option's place is the difficulty).
std::vector<kit::Words> DifficultyOptions() {
    std::vector<kit::Words> words;
    // The table's words are literals, so their data ends where they do.
    for (const DifficultyWords& w : kDifficulties) words.push_back({w.english.data(), w.portuguese.data()});
    return words;
}

// The menu's pictures live in one atlas (see MenuAtlas).
engine::Sprite Art(const char* key, const std::shared_ptr<engine::Texture>& t) { return MenuAtlas::Add(key, t); }

// ---- one song card -------------------------------------------------------------------------------

// A card 860 by 110: the picture on the left, the name and artist beside it, the
// preview button and the trophy on the right. Six cards 10 apart fill the 710 units
// between the title and the menu's buttons.
constexpr Vec2 kCardSize{860, 110};
constexpr float kCardSpacing = 10;

engine::Template SongCardTemplate(engine::Ref<engine::Button> play) {
    return {
        "Song card", [play](Object& root) {
            kit::Kit k(root.scene());
            const kit::Style& st = k.style;
            auto& rect = root.AddComponent<engine::UiRect>();
            rect.Anchor(kit::kCenter, kCardSize);
            auto& back = k.PanelOn(root, {0.5f, 0.5f, 0.5f, 1}, true);  // white once filled
            back.sprite = Art("card back", menu_art::CardBack());
            auto& button = root.AddComponent<engine::Button>();
            // The cards pop in one after another as the menu opens.
            auto& pop = root.AddComponent<UiAnimations>();
            pop.runOnStart = true;
            pop.runOnEnable = false;
            pop.runOnDisable = false;
            pop.animationTime = 0.3f;
            pop.startDelay = 0.05f;
            pop.deleyBaseOnChildPosition = true;
            pop.rect = &rect;
            auto& card = root.AddComponent<SongCard>();
            card.background = &back;
            Transform& r = root.transform();
            card.artistImage = &k.Picture(r, "Artist image", Place::At(kit::kLeft, {65, 0}, {90, 90}), {});
            // 36 keeps the longest shipped name ("In the Hall of the Mountain King") on one line.
            card.songNameTxt = &k.Label(r, "Song name", Place::At(kit::kLeft, {130, 16}, {530, 50}, {0, 0.5f}), "", 36);
            card.artistNameTxt = &k.Label(r, "Artist name", Place::At(kit::kLeft, {130, -26}, {530, 36}, {0, 0.5f}), "",
                                          st.smallSize, st.textDim);
            card.songNameTxt->alignment = Align::MiddleLeft;
            card.artistNameTxt->alignment = Align::MiddleLeft;
            // Gold, silver, bronze: the highest difficulty with a caught note.
            const Color medals[3] = {{1.0f, 0.8f, 0.25f, 1}, {0.82f, 0.85f, 0.9f, 1}, {0.8f, 0.5f, 0.28f, 1}};
            engine::Ref<engine::Object>* trophies[3] = {&card.trofeuOuro, &card.trofeuPrata, &card.trofeuBronze};
            const char* names[3] = {"Trophy gold", "Trophy silver", "Trophy bronze"};
            for (int i = 0; i < 3; ++i) {
                auto& img = k.Picture(r, names[i], Place::At(kit::kRight, {-60, 0}, {72, 72}),
                                      Art("trophy", menu_art::Trophy()));
                img.color = medals[i];
                *trophies[i] = &img.gameObject();
                img.gameObject().SetActive(false);
            }
            // The preview button is its icon alone, drawn with the card's other pictures.
            Object& previewObj = k.Element(r, "Preview button", Place::At(kit::kRight, {-150, 0}, {76, 76}));
            k.PanelOn(previewObj, Color::White(), true).sprite = Art("play", menu_art::PlayIcon());
            auto& preview = previewObj.AddComponent<engine::Button>();
            preview.onClick.AddListener(kit::Call(card, &SongCard::StartPreview));
            // Tapping the card shows its song; the keys then go on to Play.
            button.onClick.AddListener(kit::Call(card, &SongCard::SetSceneToLoad));
            button.onClick.AddListener([play, scene = &root.scene()] {
                if (play) engine::UiFocus::Of(*scene).SetFocus(play.get());
            });
        }};
}

// ---- the details panel ---------------------------------------------------------------------------------

struct Details {
    CompleteSongInfo& info;
    engine::Button& play;
    Object& panel;
};

// The entry of the open difficulty list: its background, the CostumDropdown mark and the
// label, in that order (the mark finds the label as the third child of its parent).
engine::Template DifficultyEntry() {
    return {"Difficulty entry", [](Object& root) {
                kit::Kit k(root.scene());
                root.AddComponent<engine::UiRect>();
                k.PanelOn(root, k.style.panel, true);
                k.Panel(root.transform(), "Entry back", Place::Fill(), {1, 1, 1, 0.06f});
                auto& mark = k.Picture(root.transform(), "Entry mark", Place::At(kit::kRight, {-40, 0}, {44, 44}),
                                       Art("check", menu_art::Check()));
                mark.color = k.style.accent;
                mark.gameObject().AddComponent<CostumDropdown>();
                k.Label(root.transform(), "Entry label", Place::Fill(), "", k.style.labelSize);
            }};
}

// A frame of four thin edges `thickness` units wide along the inside of `o`.
void Outline(kit::Kit& k, Object& o, Color color, float thickness) {
    const struct {
        Vec2 anchor, size;
    } edges[4] = {{kit::kTop, {0, thickness}},
                  {kit::kBottom, {0, thickness}},
                  {kit::kLeft, {thickness, 0}},
                  {kit::kRight, {thickness, 0}}};
    for (const auto& e : edges) {
        auto* r = k.Panel(o.transform(), "Edge", Place::At(e.anchor, {0, 0}, e.size, e.anchor), color)
                      .gameObject()
                      .GetComponent<engine::UiRect>();
        // Along the whole side: stretched on the edge's long axis.
        if (e.size.x == 0)
            r->anchorMin.x = 0, r->anchorMax.x = 1;
        else
            r->anchorMin.y = 0, r->anchorMax.y = 1;
    }
}

Details BuildDetails(kit::Kit& k, Transform& ui, MainMenu& menu) {
    const kit::Style& st = k.style;
    // Beside the list on a wide screen; under it on a screen held upright (a phone in
    // portrait), where beside it there is no room: the list's top, its six cards and a
    // gap of 30 units.
    const bool upright = engine::Input::screenHeight() > engine::Input::screenWidth();
    const float listBottom = -185 - (6 * kCardSize.y + 5 * kCardSpacing) - 30;
    Object& panel = k.Element(ui, "Song details",
                              upright ? Place::At(kit::kTopLeft, {80, listBottom}, {860, 960}, {0, 1})
                                      : Place::At(kit::kTopRight, {-60, -60}, {860, 960}, {1, 1}));
    // Outlined rather than filled: a filled panel this size cost a sixth of the frame
    // rate on a software renderer. The element still takes the touches that land on it.
    k.PanelOn(panel, Color::Clear(), true);
    Outline(k, panel, {1, 1, 1, 0.18f}, 3);
    k.Focusable(panel);
    auto& info = panel.AddComponent<CompleteSongInfo>();
    info.menu = &menu;
    Object& content = k.Column(panel.transform(), "Details content", Place::Fill(), 16);
    content.GetComponent<engine::StackLayout>()->padding = 40;
    Transform& c = content.transform();
    info.songImage = &k.Picture(c, "Song image", Place::Sized({260, 260}), {});
    info.songNameTxt = &k.Label(c, "Song name", Place::Sized({780, 64}), "", 52);
    info.artistNameTxt = &k.Label(c, "Artist name", Place::Sized({780, 44}), "", 34, st.textDim);
    auto difficulty =
        k.Dropdown(c, "Difficulty", Place::Sized({700, 80}), Tr("Difficulty", "Dificuldade"), DifficultyOptions());
    difficulty.control.itemTemplate = DifficultyEntry();
    info.dropDifficult = &difficulty.control;
    difficulty.control.onValueChanged.AddListener(kit::Call(info, &CompleteSongInfo::UpdateDifficult));

    // The chart's notes and the best caught, each a small label over its number.
    Transform& numbers = k.Row(c, "Numbers", Place::Sized({700, 110}), 20).transform();
    auto number = [&](const char* name, const char* english, const char* portuguese) -> engine::Text& {
        Transform& box = k.Column(numbers, name, Place::Sized({340, 110}), 4).transform();
        k.Label(box, std::string(name) + " label", Place::Sized({340, 36}), Tr(english, portuguese), st.smallSize,
                st.textDim);
        return k.Label(box, std::string(name) + " number", Place::Sized({340, 64}), "0", 56, st.accent);
    };
    info.totalNotesTxt = &number("Total notes", "Notes in the chart", "Notas da música");
    info.catchNotesTxt = &number("Caught notes", "Your best", "Seu recorde");

    auto [obstacles, obstaclesText] =
        k.Button(c, "Obstacles toggle", Place::Sized({700, 80}), Tr("Obstacles", "Obstáculos"), st.track, st.labelSize);
    obstaclesText.alignment = Align::MiddleLeft;
    obstaclesText.gameObject().GetComponent<engine::UiRect>()->sizeDelta = {-60, 0};
    Object& box = k.Element(obstacles.transform(), "Obstacles box", Place::At(kit::kRight, {-45, 0}, {50, 50}));
    k.PanelOn(box, {0, 0, 0, 0.45f});
    info.obstaculesToggleImage =
        &k.Picture(box.transform(), "Obstacles on", Place::Fill(), Art("check", menu_art::Check()));
    info.obstaculesToggleImage->color = st.accent;
    obstacles.onClick.AddListener(kit::Call(info, &CompleteSongInfo::SetNoObstacules));

    auto play = k.Button(c, "Play button", Place::Sized({700, 110}), Tr("Play", "Jogar"), st.controlStrong, 52);
    play.control.onClick.AddListener(kit::Call(menu, &MainMenu::LoadLevel));
    engine::Text& lock = k.Label(c, "No obstacles locked", Place::Sized({780, 40}),
                                 Tr("Catch 2 notes on every difficulty to play without obstacles",
                                    "Pegue 2 notas em cada dificuldade para jogar sem obstáculos"),
                                 st.smallSize, st.accent);
    info.lockModeScreen = &lock.gameObject();
    lock.gameObject().AddComponent<TimedNotice>().seconds = 4;  // read, then out of the way
    lock.gameObject().SetActive(false);
    return {info, play.control, panel};
}

// ---- settings and the finish notice -----------------------------------------------------------------------

struct SettingsPanelParts {
    Object& screen;
    engine::Button& close;
};

SettingsPanelParts BuildMenuSettings(kit::Kit& k, Transform& ui, Object& owner) {
    const kit::Style& st = k.style;
    Object& screen = k.Screen(ui, "Settings panel", {0, 0, 0, 0.6f});
    // Wide enough to put the note sync and the close button side by side under the rows.
    Object& box = k.Element(screen.transform(), "Settings box", Place::Center({0, 0}, {1300, 1040}));
    k.PanelOn(box, st.panel, true);
    Transform& b = box.transform();
    k.Label(b, "Settings title", Place::At(kit::kTop, {0, -70}, {800, 90}), Tr("Settings", "Configurações"),
            st.headingSize);
    auto& audio = owner.AddComponent<AudioSettings>();
    audio.sfxTestRef = "event:/sfx/test";
    // Eight rows of settings (700 units: the seven shared ones and the player's name)
    // under the title; the note sync (160) and the close button under them.
    SettingsControls settings = BuildSettings(k, b, Place::Center({0, 45}, {640, 700}), audio);
    BuildPlayerNameRow(k, settings.column, {640, 70});
    // The note-sync amount is kept by a map object of its own here: the menu has no track
    // to shift, but the amount is stored for the next run.
    SyncControls sync = BuildSyncSettings(k, b, Place::Center({-300, -400}, {640, 160}), BuildSyncMap(k.scene));
    BuildTapTestScreen(k, ui, sync);
    BuildAboutScreen(k, ui, sync);
    // The control mode is stored by the same behaviour the run reads it with; the menu
    // has no ball for it to move.
    BindControlMode(settings.controlMode, owner.AddComponent<TouchInput>());
    auto close = k.Button(b, "Close settings", Place::Center({360, -400}, {460, 100}), Tr("Close", "Fechar"));
    close.control.onClick.AddListener(kit::SetActive(screen, false));
    return {screen, close.control};
}

void BuildFinishNotice(kit::Kit& k, Transform& ui, SongsCardController& list) {
    const kit::Style& st = k.style;
    Object& holder = k.Full(ui, "Finish notice");
    auto& notice = holder.AddComponent<FinishSongSmallPanel>();
    notice.allSongs = [l = engine::Ref<SongsCardController>(&list)](const std::string& name) {
        return l ? l->GetSong(name) : nullptr;
    };
    // The visible part is the holder's first child.
    Object& shown = k.Full(holder.transform(), "Finish notice panel");
    k.PanelOn(shown, {0, 0, 0, 0.6f}, true);
    k.Focusable(shown).modal = true;
    Object& box = k.Element(shown.transform(), "Finish notice box", Place::Center({0, 0}, {1100, 420}));
    k.PanelOn(box, st.panel, true);
    notice.imgArtist =
        &k.Picture(box.transform(), "Finish notice picture", Place::At(kit::kLeft, {150, 40}, {220, 220}), {});
    auto& text =
        k.Label(box.transform(), "Finish notice text", Place::At(kit::kLeft, {300, 40}, {760, 220}, {0, 0.5f}), "", 44);
    text.alignment = Align::MiddleLeft;
    notice.txtYouFinished = &text;
    auto ok =
        k.Button(box.transform(), "Finish notice OK", Place::At(kit::kBottom, {0, 70}, {300, 90}), kit::Same("OK"));
    ok.control.onClick.AddListener(kit::SetActive(shown, false));
    // Out of sight until the menu's first frame finds a notice to show: the menu's first
    // picture is drawn before that frame.
    shown.SetActive(false);
}

}  // namespace

void BuildMainMenu(engine::Scene& s) {
    kit::Kit k(s);
    const kit::Style& st = k.style;
    const auto& songs = SongRegistry::Songs();

    Object& menuObj = s.CreateObject("Main Menu");
    auto& menu = menuObj.AddComponent<MainMenu>();
    auto& music = menuObj.AddComponent<MyMusicController>();
    music.melodyParamRef = "melody";
    music.buttonSound = "event:/sfx/button";
    menu.music = &music;

    Transform& ui = k.Canvas();
    menu.controls = &ui.gameObject().AddComponent<engine::GroupOpacity>();
    // The backdrop is the camera's clear colour. On a software renderer every blended
    // pixel counts: a picture over the whole screen cost a fifth of the frame rate.
    auto& camera = s.CreateObject("Main Camera").AddComponent<engine::Camera>();
    camera.backgroundColor = {0.09f, 0.05f, 0.18f, 1};
    // Floating diamonds along the subtitle's line, each bobbing at its own phase (the
    // service buttons stand beside the title above them).
    const Vec2 decorations[] = {{470, -150}, {570, -168}, {670, -146}, {770, -164}, {870, -150}};
    for (Vec2 at : decorations) {
        auto& d =
            k.Picture(ui, "Floating note", Place::At(kit::kTopLeft, at, {34, 34}), Art("diamond", menu_art::Diamond()));
        d.color = {st.accent.r, st.accent.g, st.accent.b, 0.7f};
        auto& levitate = d.gameObject().AddComponent<Levitate>();
        levitate.opmize = false;
        levitate.Height = 12;  // interface units
        menu.levitateNotes.push_back(&levitate);
    }
    auto& title =
        k.Label(ui, "Title", Place::At(kit::kTopLeft, {80, -80}, {520, 110}, {0, 0.5f}), kit::Same("Velmora"), 96);
    title.alignment = Align::MiddleLeft;
    auto& subtitle = k.Label(ui, "Subtitle", Place::At(kit::kTopLeft, {84, -150}, {700, 40}, {0, 0.5f}),
                             Tr("Choose a song", "Escolha uma música"), st.labelSize, st.textDim);
    subtitle.alignment = Align::MiddleLeft;

    Details details = BuildDetails(k, ui, menu);

    // The list side: the cards, and settings and exit under them. It takes the focus as
    // the menu opens: its first control is the first card.
    Object& side = k.Full(ui, "Song list side");
    k.Focusable(side, true);
    engine::ScrollList& list = k.List(
        side.transform(), "Song list",
        Place::At(kit::kTopLeft, {80, -185}, {kCardSize.x, 6 * kCardSize.y + 5 * kCardSpacing}, {0, 1}), kCardSpacing);
    Transform& buttons =
        k.Row(side.transform(), "Menu buttons", Place::At(kit::kBottomLeft, {80, 60}, {860, 90}, {0, 0}), 20)
            .transform();
    // Three buttons of 273 units fill the 860 of the list with two gaps of 20.
    constexpr Vec2 kMenuButton{273, 90};
    auto settingsBtn = k.Button(buttons, "Settings button", Place::Sized(kMenuButton), Tr("Settings", "Configurações"));
    auto skinsBtn = k.Button(buttons, "Skins button", Place::Sized(kMenuButton), Tr("Skins", "Visuais"));
    skinsBtn.control.onClick.AddListener(kit::Call(menu, &MainMenu::EVENT_Play, std::string(kSkinSceneName)));
    auto exitBtn = k.Button(buttons, "Exit button", Place::Sized(kMenuButton), Tr("Exit", "Sair"));
    exitBtn.control.onClick.AddListener(kit::Call(menu, &MainMenu::EVENT_Exit));
    const std::string songsFolder = (engine::Assets::Root() / "songs").string();
    auto& empty =
        kit::Translate(k.Label(side.transform(), "No songs", Place::At(kit::kTopLeft, {80, -300}, {860, 200}, {0, 1}),
                               "", st.bodySize, st.accent),
                       "No songs were found in " + songsFolder, "Nenhuma música foi encontrada em " + songsFolder);
    empty.alignment = Align::UpperLeft;
    if (songs.empty()) details.panel.SetActive(false);

    SettingsPanelParts settings = BuildMenuSettings(k, ui, menuObj);
    settings.close.onClick.AddListener(kit::Call(music, &MyMusicController::PlayEventBtnSound));
    // The back key closes the settings while they are shown.
    auto& back = menuObj.AddComponent<BackbutonPhone>();
    engine::Ref<BackbutonPhone> backRef = &back;
    engine::Ref<engine::Button> closeRef = &settings.close;
    settingsBtn.control.onClick.AddListener([screen = engine::Ref<Object>(&settings.screen), backRef, closeRef] {
        if (screen) screen->SetActive(true);
        if (backRef) backRef->SetButton(closeRef.get());
    });
    settings.close.onClick.AddListener(
        kit::Call(back, &BackbutonPhone::SetButton, static_cast<engine::Button*>(nullptr)));
    for (engine::Button* b : {&settingsBtn.control, &skinsBtn.control, &exitBtn.control, &details.play})
        b->onClick.AddListener(kit::Call(music, &MyMusicController::PlayEventBtnSound));

    Object& listObj = s.CreateObject("Songs Card Controller");
    auto& cards = listObj.AddComponent<SongsCardController>();
    cards.allSongs = songs;
    cards.songsCardsParent = &list.gameObject();
    cards.songCardPrefeb = SongCardTemplate(&details.play);
    cards.complete = &details.info;
    cards.controller = &cards;
    cards.emptyNotice = &empty.gameObject();

    BuildFinishNotice(k, ui, cards);

    // The games service: signs in at start, so that the records read for the cards
    // report their achievements; its notices draw over the menu; the song list builds
    // and applies the cloud saved game's text.
    auto& servicesFront = s.CreateObject("Games Services").AddComponent<GameServicesController>();
    servicesFront.silentSigin = true;
    servicesFront.allCards = &cards;
    engine::Ref<GamesServiceScreens> screensRef = &BuildGamesServiceScreens(k, ui);
    servicesFront.screens = [screensRef]() -> engine::services::ServiceScreens* { return screensRef.get(); };
    screensRef->onOpenLeaderboard = kit::Call(servicesFront, &GameServicesController::ShowEspecificLeaderboard);
    // The service's own screens, from two small buttons beside the title.
    Transform& serviceRow =
        k.Row(side.transform(), "Service buttons", Place::At(kit::kTopLeft, {540, -45}, {400, 70}, {0, 1}), 20)
            .transform();
    auto trophies = k.Button(serviceRow, "Achievements button", Place::Sized({190, 70}), Tr("Trophies", "Troféus"),
                             engine::Color::Clear(), k.style.labelSize);
    auto ranks = k.Button(serviceRow, "Leaderboards button", Place::Sized({190, 70}), Tr("Ranks", "Ranking"),
                          engine::Color::Clear(), k.style.labelSize);
    // Signed out (a server with no session kept), either button opens the sign-in panel
    // first: the player asked for something only a signed-in player has.
    engine::Ref<GameServicesController> frontRef = &servicesFront;
    auto signedInOr = [frontRef](void (GameServicesController::*show)()) {
        return [frontRef, show] {
            GameServicesController* f = frontRef.get();
            if (!f) return;
            if (GameServicesController::isSingedIn)
                (f->*show)();
            else
                f->BtnSignInOut();
        };
    };
    trophies.control.onClick.AddListener(signedInOr(&GameServicesController::ShowAchivementsUI));
    ranks.control.onClick.AddListener(signedInOr(&GameServicesController::ShowAllLeaderbordsUI));
    for (engine::Button* b : {&trophies.control, &ranks.control})
        b->onClick.AddListener(kit::Call(music, &MyMusicController::PlayEventBtnSound));
}
