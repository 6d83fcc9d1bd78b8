#include "game/scenes/GameScene.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/TrailRenderer.h"
#include "engine/ui/Ui.h"
#include "game/audio/AudioSettings.h"
#include "game/audio/MyMusicController.h"
#include "game/audio/VibrateSettings.h"
#include "game/autoplay/Autoplay.h"
#include "game/chart/SongRegistry.h"
#include "game/core/GameController.h"
#include "game/cosmetics/ChangeSkybox.h"
#include "game/cosmetics/CostumizeController.h"
#include "game/cosmetics/MaterialHelpers.h"
#include "game/cosmetics/MeshList.h"
#include "game/cosmetics/SkinList.h"
#include "game/cosmetics/SkyGradient.h"
#include "game/cosmetics/SkyThemes.h"
#include "game/effects/BlinkMaterial.h"
#include "game/effects/GrowUp.h"
#include "game/flow/LoadingController.h"
#include "game/menus/GameOverScreen.h"
#include "game/menus/PauseMenu.h"
#include "game/menus/ResumeCountdown.h"
#include "game/menus/Tutorial.h"
#include "game/player/CameraFollow1.h"
#include "game/player/CharacetMoviment.h"
#include "game/player/MapCorrection.h"
#include "game/player/TouchInput.h"
#include "game/scenes/SceneKit.h"
#include "game/scenes/SceneMaterials.h"
#include "game/scenes/ServiceScreens.h"
#include "game/scenes/SettingsPanel.h"
#include "game/scenes/SyncPanel.h"
#include "game/scoring/PointsController.h"
#include "game/scoring/PointsMenssage.h"
#include "game/services/GameServicesController.h"
#include "game/track/CheckPoint.h"
#include "game/track/Life.h"
#include "game/track/MyNote.h"
#include "game/track/PlayerBackTrigger.h"
#include "game/track/RemoveWhenPassed.h"
#include "game/track/SpawnNotes.h"
#include "game/track/Spikes.h"
#include "game/ui/CanvasGroupLerp.h"
#include "game/ui/ChangeText.h"
#include "game/ui/RandomText.h"
#include "game/ui/SettingsInfo.h"
#include "game/ui/VideoSettings.h"
#include "game/values/GameVariables.h"
#include "game/values/RunTuning.h"
#include "game/values/SceneNames.h"

using engine::Color;
using engine::Object;
using engine::Scene;
using engine::Transform;
using engine::Vec2;
using engine::Vec3;
using kit::Place;
using kit::Tr;

namespace {

// The track's surface: where the ball (at its height, with its radius) touches it.
constexpr float kTrackY = -6.15f - GameSceneData::kBallRadius;

// ---- materials and effects ------------------------------------------------------------------

using scenes::Glow;
using scenes::Lit;

engine::Template BurstTemplate(const char* name, Color color, int count, float speed) {
    return {name, [name, color, count, speed](Object& root) {
                auto& p = root.AddComponent<engine::ParticleSystem>();
                p.looping = false;
                p.duration = 0.6f;
                p.rateOverTime = 0;
                p.bursts = {{0.0f, count}};
                p.startLifetime = {0.35f, 0.7f};
                p.startSpeed = {speed * 0.5f, speed};
                p.startSize = {0.12f, 0.25f};
                p.startColor = color;
                p.endColor = {color.r, color.g, color.b, 0};
                p.maxParticles = count;
                p.stopAction = engine::ParticleStopAction::Destroy;
                p.material = Glow(name, color);
            }};
}

// The track under the ball: three lane floors and the corridor lines between them,
// long enough for the song and the finish that follows it. Each is laid in pieces of
// one shared mesh, so the renderer leaves out the pieces behind the camera and past
// its far plane instead of shading the whole length every frame.
void BuildTrack(Scene& s, float length, const std::shared_ptr<engine::Material>& corridor) {
    constexpr float kPiece = 200.0f;
    const int pieces = std::max(1, static_cast<int>(std::ceil(length / kPiece)));
    Object& track = s.CreateObject("Track");
    track.transform().SetPosition({GameSceneData::kStartX - 60.0f, kTrackY, 0});
    // One strip of the track along +x from `origin`, laid piece after piece.
    auto strip = [&](const std::string& name, Vec3 origin, const std::shared_ptr<engine::Mesh>& mesh,
                     const std::shared_ptr<engine::Material>& material) {
        Object& line = s.CreateObject(name, &track.transform());
        line.transform().SetLocalPosition(origin);
        for (int i = 0; i < pieces; ++i) {
            Object& piece = s.CreateObject(name + " piece", &line.transform());
            piece.transform().SetLocalPosition({kPiece * static_cast<float>(i), 0, 0});
            piece.AddComponent<engine::MeshRenderer>(mesh, material).receiveShadows = true;
        }
    };
    const Color laneColors[3] = {{0.18f, 0.12f, 0.32f, 1}, {0.14f, 0.1f, 0.26f, 1}, {0.18f, 0.12f, 0.32f, 1}};
    auto laneMesh = engine::meshes::LaneStrip(kPiece, 2.5f);
    for (int layer = 1; layer <= 3; ++layer)
        strip("Lane " + std::to_string(layer), {0, 0, GameVariables::GetLayerPos(layer)}, laneMesh,
              Lit("lane", laneColors[layer - 1]));
    const float edges[4] = {3.75f, 1.25f, -1.25f, -3.75f};
    auto lineMesh = engine::meshes::CorridorLine(kPiece, 0.08f);
    for (int e = 0; e < 4; ++e) strip("Corridor line " + std::to_string(e), {0, 0.02f, edges[e]}, lineMesh, corridor);
}

// ---- templates of the spawner ------------------------------------------------------------

// The note shapes, one list shared by every run (a data asset).
std::shared_ptr<MeshList> NoteMeshes() {
    static const auto list = [] {
        auto l = std::make_shared<MeshList>();
        l->meshes = engine::meshes::NoteShapes();
        return l;
    }();
    return list;
}

engine::Template NoteTemplate(std::shared_ptr<engine::Material> fallback) {
    return {
        "Note", [fallback](Object& root) {
            auto& note = root.AddComponent<MyNote>();
            note.colisionParticles = BurstTemplate("Note burst", {1.0f, 0.9f, 0.5f, 1}, 24, 5);
            auto& c = root.AddComponent<engine::BoxCollider>();
            c.isTrigger = true;
            c.size = {GameSceneData::kNoteCatchAcross, GameSceneData::kNoteCatchHeight, GameSceneData::kNoteCatchAlong};
            // The note's yaw of -90 degrees turns its own -z along the track's +x.
            c.center = {0, 0, -GameSceneData::kNoteCatchPast};
            c.SetEnabled(false);  // the spawner switches it and the shape on once the note stands in place
            // The shape grows up out of the track as the ball approaches. It hangs half its
            // height below the note's centre, so that grown it stands centred where the ball
            // meets the note. 40 units is 2.7 s ahead at the run's speed of 15, just inside
            // the 45 units at which the spawner places notes.
            engine::Object& shape = root.scene().CreateObject("Note shape", &root.transform());
            shape.transform().SetLocalScale({0.9f, 0.9f, 0.9f});
            shape.transform().SetLocalPosition({0, -0.45f, 0});
            auto& look = shape.AddComponent<engine::MeshRenderer>(engine::meshes::NoteGem(), fallback);
            look.castShadows = true;
            look.SetEnabled(false);
            auto& grow = shape.AddComponent<GrowUp>();
            grow.minPlayerDistance = 40;
            grow.growTime = 0.5f;
        }};
}

engine::Template ObstacleTemplate(engine::Ref<Object> ball) {
    auto mesh = engine::meshes::Spikes(3, 0.6f, 1.0f);
    auto material = Lit("spikes", {0.85f, 0.2f, 0.25f, 1}, {0.5f, 0.05f, 0.08f, 1});
    return {"Spikes", [mesh, material, ball](Object& root) {
                root.tag = "Obstacule";
                root.AddComponent<Spikes>();
                // Placed at the height of the notes, the points stand on the track itself,
                // where the ball rolls.
                engine::Object& points = root.scene().CreateObject("Spike points", &root.transform());
                points.transform().SetLocalPosition({0, kTrackY + 6.0f, 0});
                points.AddComponent<engine::MeshRenderer>(mesh, material).castShadows = true;
                auto& c = root.AddComponent<engine::BoxCollider>();
                // The three points span one lane (1.8 of its 2.5 across) and stand 1 high.
                c.size = {0.8f, 1.0f, 1.8f};
                c.center = {0, kTrackY + 6.5f, 0};
                // Spikes the ball runs past stay on the track; they go once well behind it.
                root.AddComponent<RemoveWhenPassed>().player = ball;
            }};
}

// ---- the interface, one builder per panel ----------------------------------------------------

// Hearts, the streak, the progress and sound bars, the points with their multiplier, the
// pause button and the endless speed shown at the start of a repeat. The HUD waits for
// the tutorial overlay to go; the pause button stands beside it, so a run pauses from
// its first frame.
struct Hud {
    Object& hud;
    engine::Button& pauseBtn;
};

Hud BuildHud(kit::Kit& k, Transform& ui, GameController& gc, PointsController& points) {
    const kit::Style& st = k.style;
    Object& hudObj = k.Full(ui, "HUD");
    Transform& hud = hudObj.transform();
    for (int i = 0; i < 3; ++i)
        gc.hearts.push_back(&k.Panel(hud, "Heart " + std::to_string(i),
                                     Place::At(kit::kTopLeft, {60.0f + 90.0f * static_cast<float>(i), -60}, {72, 72}),
                                     {1.0f, 0.25f, 0.4f, 1}));
    // Dark pills behind the numbers keep them readable on a light sky.
    k.Panel(hud, "Streak back", Place::At(kit::kTop, {0, -95}, {300, 150}), st.pill);
    k.Panel(hud, "Points back", Place::At(kit::kTopRight, {-230, -70}, {360, 90}), st.pill);
    gc.streakText = &k.Label(hud, "Streak", Place::At(kit::kTop, {0, -70}, {400, 90}), "0", 72);
    k.Label(hud, "Streak label", Place::At(kit::kTop, {0, -135}, {400, 40}), Tr("streak", "sequência"), st.labelSize,
            st.textDim);
    gc.progressBar = &k.Bar(hud, "Progress", Place::At(kit::kTop, {0, -20}, {900, 14}), {0.6f, 0.9f, 1.0f, 1},
                            engine::Image::FillMethod::Horizontal);
    gc.soundBar = &k.Bar(hud, "Sound bar", Place::At(kit::kLeft, {40, 0}, {22, 420}), {1.0f, 0.8f, 0.4f, 1},
                         engine::Image::FillMethod::Vertical);

    points.pointsTxt = &k.Label(hud, "Points text", Place::At(kit::kTopRight, {-230, -70}, {360, 80}), "0", 64);
    Object& multBg = k.Element(hud, "Multiplier background", Place::At(kit::kTopRight, {-230, -150}, {160, 70}));
    points.multiplierTxtBG = &k.PanelOn(multBg, {1.0f, 0.55f, 0.2f, 0.85f});
    points.multiplierTxt = &k.LabelOn(k.Full(multBg.transform(), "Multiplier text"), "x1", 40);
    points.maxSize = 64;
    gc.pointsController = &points;

    engine::Button& pauseBtn =
        k.Button(ui, "Pause button", Place::At(kit::kTopRight, {-60, -220}, {90, 90}), kit::Same("II")).control;
    gc.pauseBtn = &pauseBtn;

    Object& endlessPanel = k.Element(hud, "Endless panel", Place::Center({0, 250}, {600, 150}));
    gc.endlessTxtLabelStart = &k.Label(endlessPanel.transform(), "Endless label start",
                                       Place::Center({0, 40}, {600, 60}), Tr("Endless mode", "Modo infinito"), 40);
    gc.endlessTxtStart = &k.Label(endlessPanel.transform(), "Endless speed start", Place::Center({0, -30}, {600, 80}),
                                  "", 64, st.accent);
    gc.endlessPanelGO = &endlessPanel;
    endlessPanel.SetActive(false);
    // It fades in as the tutorial overlay fades out.
    hudObj.AddComponent<CanvasGroupLerp>().lerpTime = Tutorial::kFadeOut;
    hudObj.SetActive(false);
    return {hudObj, pauseBtn};
}

// The prize message for a whole group of notes.
PointsMenssage& BuildPrizeMessage(kit::Kit& k, Transform& ui, ChangeSkybox& sky) {
    Object& prize = k.Element(ui, "mensagem p jogador - EVENT", Place::Center({0, 120}, {800, 160}));
    prize.AddComponent<engine::GroupOpacity>();
    auto& prizeAnim = prize.AddComponent<engine::Animator>();
    prizeAnim.AddClip("show", engine::clips::PanelShow());
    prizeAnim.restPose.opacity = 0;  // out of sight until a group is completed
    Object& prizeTextObj = k.Full(prize.transform(), "Text mensagem p jogador - EVENT");
    auto& prizeText = k.LabelOn(prizeTextObj, "", 80, {1.0f, 0.9f, 0.5f, 1});
    auto& changeText = prizeTextObj.AddComponent<ChangeText>();
    changeText.txt = &prizeText;
    auto& message = prize.AddComponent<PointsMenssage>();
    message.mensagemAnimator = &prizeAnim;
    message.text = &changeText;
    message.sky = &sky;
    message.goodWords = RandomText::Load("goodWords");
    return message;
}

// Tutorial overlay: the song's name and how to play over the start of the run, then it
// fades into the HUD. It keeps the track in sight (dim pills behind its lines only) and
// lets touches through, since its hint asks for them.
void BuildTutorial(kit::Kit& k, Transform& ui, GameController& gc, Object& hud) {
    const kit::Style& st = k.style;
    Object& tutorial = k.Full(ui, "Tutorial");
    Transform& t = tutorial.transform();
    k.Panel(t, "Tutorial song back", Place::Center({0, 200}, {1240, 100}), st.pill);
    gc.tutorialSongName = &k.Label(t, "Tutorial song name", Place::Center({0, 200}, {1200, 80}), "", 56);
    k.Panel(t, "Tutorial hint back", Place::Center({0, 0}, {1240, 90}), st.pill);
    k.Label(t, "Tutorial hint", Place::Center({0, 0}, {1200, 80}),
            Tr("Tap left or right to change lane", "Toque à esquerda ou à direita para mudar de pista"), 44);
    tutorial.AddComponent<CanvasGroupLerp>().lerpTime = Tutorial::kFadeOut;
    tutorial.AddComponent<Tutorial>().gameUI = &hud;
    gc.tutorialPanel = &tutorial;
}

struct PausePanel {
    Object& panel;
    PauseMenu& menu;
    engine::Button& resume;
    engine::Button& restart;
    engine::Button& exit;
    SettingsControls settings;
    SyncControls sync;
    engine::Toggle& countdown;
};

// The title lines at the top; below them two blocks, the buttons over the note sync and
// the settings, side by side on a wide screen and one above the other on a tall one (a
// flow keeps them on screen).
PausePanel BuildPausePanel(kit::Kit& k, Transform& ui, GameController& gc, AudioSettings& audio, MapCorrection& map) {
    const kit::Style& st = k.style;
    Object& panel = k.Screen(ui, "Pause panel", {0.05f, 0.03f, 0.12f, 0.85f});
    auto& menu = panel.AddComponent<PauseMenu>();
    Transform& p = panel.transform();
    k.Label(p, "Paused", Place::At(kit::kTop, {0, -80}, {800, 100}), Tr("Paused", "Jogo pausado"), st.titleSize);
    gc.pauseMusicNameText = &k.Label(p, "Pause song name", Place::At(kit::kTop, {0, -170}, {1200, 70}), "", 44);
    gc.endlessTxtLabelMenu =
        &k.Label(p, "Endless label menu", Place::At(kit::kTop, {-120, -235}, {400, 60}), Tr("Speed", "Velocidade"), 36);
    gc.endlessTxtMenu =
        &k.Label(p, "Endless speed menu", Place::At(kit::kTop, {120, -235}, {300, 60}), "", 36, st.accent);
    // The body: the panel below its 280 units of title lines.
    Object& body = k.Element(p, "Pause body", Place::Fill());
    auto& bodyRect = *body.GetComponent<engine::UiRect>();
    bodyRect.pivot = {0.5f, 0};
    bodyRect.sizeDelta = {0, -280};
    Transform& flow = k.Element(body.transform(), "Pause blocks", Place::Sized({10, 10})).transform();
    flow.gameObject().AddComponent<engine::FlowLayout>();
    // The buttons (340 high) over the note sync (160), 20 apart.
    Transform& main = k.Column(flow, "Pause main", Place::Sized({640, 520})).transform();
    Transform& buttons = k.Column(main, "Pause buttons", Place::Sized({460, 340})).transform();
    auto& resume = k.Button(buttons, "Resume button", Place::Sized({460, 100}), Tr("Resume", "Continuar")).control;
    auto& restart = k.Button(buttons, "Restart button", Place::Sized({460, 100}), Tr("Restart", "Reiniciar")).control;
    auto& exit = k.Button(buttons, "Exit button", Place::Sized({460, 100}), Tr("Menu", "Menu")).control;
    gc.restartButton = &restart;
    // Eight rows of 70, 20 apart: the shared settings and the resume countdown.
    SettingsControls settings = BuildSettings(k, flow, Place::Sized({640, 700}), audio);
    auto countdown = k.Toggle(settings.column, "Resume countdown", Place::Sized({640, 70}),
                              Tr("Resume countdown", "Contagem ao continuar"));
    SyncControls sync = BuildSyncSettings(k, main, Place::Sized({640, 160}), map);
    return {panel, menu, resume, restart, exit, settings, sync, countdown.control};
}

struct ResultButtons {
    engine::Button& restart;
    engine::Button& exit;
};

// Restart and menu side by side, the way every result screen ends.
ResultButtons BuildResultButtons(kit::Kit& k, Transform& screen, float y, const char* restartEnglish,
                                 const char* restartPortuguese, const std::string& prefix) {
    Transform& row = k.Row(screen, prefix + " buttons", Place::Center({0, y}, {960, 100}), 40).transform();
    auto restart = k.Button(row, "Restart " + prefix, Place::Sized({460, 100}), Tr(restartEnglish, restartPortuguese));
    auto exit = k.Button(row, "Menu " + prefix, Place::Sized({460, 100}), Tr("Menu", "Menu"));
    return {restart.control, exit.control};
}

struct FinishScreen {
    engine::Button& continueBtn;
    ResultButtons buttons;
};

FinishScreen BuildFinishScreen(kit::Kit& k, Transform& ui, GameController& gc, PointsController& points) {
    const kit::Style& st = k.style;
    Object& finish = k.Screen(ui, "Finish screen", st.screen);
    finish.AddComponent<CanvasGroupLerp>().lerpTime = 0.4f;  // fades in over the run each time it shows
    Transform& f = finish.transform();
    auto& finishScreen = finish.AddComponent<GameOverScreen>();
    k.Label(f, "Finished", Place::Center({0, 420}, {1000, 90}), Tr("Song complete!", "Música concluída!"), 72);
    finishScreen.LevelName = &k.Label(f, "Finish song", Place::Center({0, 345}, {1200, 60}), "", 48);
    finishScreen.songArtist = &k.Label(f, "Finish artist", Place::Center({0, 295}, {1200, 44}), "", 32, st.textDim);
    finishScreen.LevelDifficult =
        &k.Label(f, "Finish difficulty", Place::Center({0, 250}, {600, 44}), "", 32, st.accent);
    // Four results in a row: label above, the number counting up below, the record label under it.
    Transform& results = k.Row(f, "Finish results", Place::Center({0, 135}, {1280, 150}), 0).transform();
    auto result = [&](const char* name, const char* english, const char* portuguese, engine::Ref<engine::Text>& number,
                      engine::Ref<engine::Text>* record) -> Transform& {
        Transform& col = k.Column(results, name, Place::Sized({320, 150}), 0).transform();
        k.Label(col, std::string(name) + " label", Place::Sized({320, 40}), Tr(english, portuguese), st.labelSize,
                st.textDim);
        number = &k.Label(col, name, Place::Sized({320, 70}), "0", 60);
        if (record) {
            *record = &k.Label(col, std::string(name) + " new record", Place::Sized({320, 36}),
                               Tr("New record!", "Novo recorde!"), st.smallSize, st.accent);
            (*record)->SetEnabled(false);
        }
        return col;
    };
    Transform& notes = result("Finish notes", "Notes", "Notas", finishScreen.notesCatch_GO, nullptr);
    // "of 12" under the notes caught: the word ends where the total starts.
    Transform& outOf = k.Row(notes, "Finish notes of", Place::Sized({320, 36}), 10).transform();
    k.Label(outOf, "Finish notes of word", Place::Sized({155, 36}), Tr("of", "de"), st.smallSize, st.textDim)
        .alignment = engine::Text::Alignment::MiddleRight;
    finishScreen.notesTotal_GO =
        &k.Label(outOf, "Finish notes total", Place::Sized({155, 36}), "", st.smallSize, st.textDim);
    finishScreen.notesTotal_GO->alignment = engine::Text::Alignment::MiddleLeft;
    result("Finish streak", "Best streak", "Maior sequência", finishScreen.bestStreak_GO,
           &finishScreen.newRecordStreak);
    result("Finish share", "Caught", "Acertos", finishScreen.percentageCatch_GO, &finishScreen.newRecordPercentage);
    result("Finish points", "Points", "Pontos", finishScreen.pointsText_GO, &finishScreen.newRecordPoints);
    gc.endlessTxtLabelGO = &k.Label(f, "Endless label finish", Place::Center({0, 60}, {500, 40}),
                                    Tr("Endless mode", "Modo infinito"), st.labelSize, st.accent);
    Transform& speed = k.Row(f, "Finish speed", Place::Center({0, 15}, {620, 50}), 20).transform();
    k.Label(speed, "Speed caption", Place::Sized({300, 50}), Tr("Speed", "Velocidade"), 34, st.textDim).alignment =
        engine::Text::Alignment::MiddleRight;
    gc.endlessSpeedMenuGO = &k.Label(speed, "Speed of this run", Place::Sized({300, 50}), "1x", 34);
    gc.endlessSpeedMenuGO->alignment = engine::Text::Alignment::MiddleLeft;
    points.gameOverPointsText = &k.Label(f, "Finish endless points", Place::Center({0, -30}, {800, 50}), "", 36);
    auto [continueBtn, continueText] =
        k.Button(f, "Continue button", Place::Center({0, -130}, {600, 110}), "", st.controlStrong);
    points.speedUpText = &continueText;
    gc.continueBtn = &continueBtn;
    ResultButtons buttons = BuildResultButtons(k, f, -270, "Play again", "Jogar de novo", "finish");
    // On the line of the record labels, which it stands in for.
    finishScreen.recordNotStored =
        &k.Label(f, "Finish record not stored", Place::Center({0, 84}, {1280, 36}), "", st.smallSize, st.warning);
    finishScreen.recordNotStored->gameObject().SetActive(false);
    gc.gameOver = &finishScreen;
    return {continueBtn, buttons};
}

ResultButtons BuildFailScreen(kit::Kit& k, Transform& ui, GameController& gc) {
    const kit::Style& st = k.style;
    Object& fail = k.Screen(ui, "Fail screen", {0.12f, 0.02f, 0.05f, 0.9f});
    fail.AddComponent<CanvasGroupLerp>().lerpTime = 0.4f;
    Transform& f = fail.transform();
    auto& failScreen = fail.AddComponent<GameOverScreenFail>();
    k.Label(f, "Failed", Place::Center({0, 300}, {1000, 100}), Tr("Out of lives", "Sem vidas"), st.titleSize);
    k.Label(f, "Fail share label", Place::Center({0, 220}, {800, 50}), Tr("of the song played", "da música tocada"), 36,
            st.textDim);
    failScreen.percentageNumber = &k.Label(f, "Fail percentage", Place::Center({0, 130}, {600, 120}), "0%", 96);
    gc.gameOverFail = &failScreen;
    return BuildResultButtons(k, f, -100, "Try again", "Tentar de novo", "fail");
}

// A run that cannot start: why, and the way back.
engine::Button& BuildCannotStartScreen(kit::Kit& k, Transform& ui, GameController& gc) {
    const kit::Style& st = k.style;
    Object& cannot = k.Screen(ui, "Cannot start", st.screen);
    Transform& c = cannot.transform();
    k.Label(c, "Cannot start title", Place::Center({0, 200}, {1200, 100}),
            Tr("This song cannot be played", "Esta música não pode ser tocada"), st.titleSize);
    gc.cannotStartText =
        &k.Label(c, "Cannot start reason", Place::Center({0, 60}, {1800, 80}), "", st.smallSize, st.accent);
    gc.cannotStartPanel = &cannot;
    return k.Button(c, "Back cannot start", Place::Center({0, -120}, {460, 100}), Tr("Back", "Voltar")).control;
}

// ---- the world of the run, one builder per part ------------------------------------------

// What the parts of the run hand to each other as the scene is built.
struct RunParts {
    MyMusicController* music = nullptr;
    GameController* gc = nullptr;
    GameVariables* vars = nullptr;
    ChangeSkybox* skyChanger = nullptr;
    AudioSettings* audio = nullptr;
    GameServicesController* services = nullptr;
    Object* ball = nullptr;
    CharacetMoviment* move = nullptr;
    Object* start = nullptr;
    engine::Camera* cam = nullptr;
    engine::PostProcessVolume* postVolume = nullptr;
    std::shared_ptr<engine::Material> corridor;
    PointsController* points = nullptr;
    MapCorrection* syncMap = nullptr;
    PointsMenssage* groupPrize = nullptr;
    SpawnNotes* spawner = nullptr;
};

MyMusicController& BuildMusic(Scene& s) {
    auto& music = s.CreateObject("Music").AddComponent<MyMusicController>();
    music.melodyParamRef = "melody";
    music.colWithSpikes = "event:/sfx/spikes";
    music.lostStreak = "event:/sfx/lostStreak";
    music.playerWhoosh = "event:/sfx/whoosh";
    music.buttonSound = "event:/sfx/button";
    return music;
}

// The run controller's object also carries the lane materials and meshes, the sky
// changer and the sound settings.
void BuildRunController(Scene& s, RunParts& run, const std::shared_ptr<SongInfo>& defaultSong) {
    Object& gcObj = s.CreateObject("Game Controller");
    auto& gc = gcObj.AddComponent<GameController>();
    gc.defaultSong = defaultSong;
    gc.myMusic = run.music;
    gc.startLifes = 3;
    gc.correction = 1;
    // The glow stays faint for a modest score and swells as the score fills.
    gc.borderImageCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    auto& vars = gcObj.AddComponent<GameVariables>();
    vars.leftLaneMat = Lit("note layer 1", {0.25f, 0.85f, 1.0f, 1}, {0.1f, 0.45f, 0.6f, 1});
    vars.middleLaneMat = Lit("note layer 2", {1.0f, 0.85f, 0.25f, 1}, {0.6f, 0.45f, 0.05f, 1});
    vars.NotesMeshs = NoteMeshes();
    vars.rightLaneMat = Lit("note layer 3", {1.0f, 0.35f, 0.75f, 1}, {0.6f, 0.12f, 0.4f, 1});
    auto& skyChanger = gcObj.AddComponent<ChangeSkybox>();
    auto themes = SkyThemes::Shared();
    skyChanger.randomListLight = themes->List(SkyThemes::kLightList);
    skyChanger.randomListDark = themes->List(SkyThemes::kDarkList);
    skyChanger.blackBox = themes->Theme(SkyThemes::kBlackTheme);
    auto& audioSettings = gcObj.AddComponent<AudioSettings>();
    audioSettings.sfxTestRef = "event:/sfx/test";
    gc.audio = &audioSettings;
    run.gc = &gc;
    run.vars = &vars;
    run.skyChanger = &skyChanger;
    run.audio = &audioSettings;
}

// The ball: its body, movement, obstacle reaction, shape, trail, skin, sparks, and the
// back trigger that rides behind it.
void BuildBall(Scene& s, RunParts& run) {
    GameController& gc = *run.gc;
    Object& ball = s.CreateObject("Player");
    ball.tag = "Player";
    ball.transform().SetPosition({GameSceneData::kStartX - 20.0f, GameVariables::playerY, 0});
    ball.transform().SetLocalScale({GameSceneData::kBallXScale, 1, 1});
    // What the ball shows stands on a child that undoes the long x scale.
    Object& ballShape = s.CreateObject("Ball shape", &ball.transform());
    ballShape.transform().SetLocalScale({1 / GameSceneData::kBallXScale, 1, 1});
    auto& body = ball.AddComponent<engine::RigidBody>();
    body.useGravity = false;
    // A sphere takes the largest axis of its object's scale.
    ball.AddComponent<engine::SphereCollider>().radius = GameSceneData::kBallRadius / GameSceneData::kBallXScale;
    auto& move = ball.AddComponent<CharacetMoviment>();
    move.corpo = &body;
    move.music = run.music;
    move.controller = &gc;
    move.horizontalSpeed = GameSceneData::kBallSpeed;
    move.layer = 2;  // a run starts in the middle lane
    move.changeLayerTime = GameSceneData::kLayerChangeTime;
    auto& life = ball.AddComponent<Life>();
    life.colisionParticles = BurstTemplate("Hit sparks", {1.0f, 0.3f, 0.2f, 1}, 40, 7);
    life.DestroyParticles = BurstTemplate("Ball burst", {1.0f, 1.0f, 1.0f, 1}, 60, 9);
    auto ballMaterial = Lit("ball", {0.95f, 0.95f, 1.0f, 1}, {0.35f, 0.35f, 0.5f, 1});
    ballShape.AddComponent<engine::MeshRenderer>(engine::meshes::Sphere(GameSceneData::kBallRadius), ballMaterial);
    ballShape.AddComponent<SetNormalMap>();  // the ball casts its shadow on the track
    auto& trail = ball.AddComponent<engine::TrailRenderer>();
    trail.startWidth = 0.8f;
    trail.startColor = {0.8f, 0.9f, 1.0f, 0.8f};
    trail.endColor = {0.8f, 0.6f, 1.0f, 0};
    trail.sharedMaterial = Glow("trail", Color::White());
    gc.playerTrail = &trail;
    // The ball and its trail wear the stored skin.
    auto& skins = ball.AddComponent<CostumizeController>();
    skins.playerMat = ballMaterial;
    skins.trailMat = trail.sharedMaterial;
    skins.allSpheres = SkinList::Shared()->skins;
    gc.player = &move;
    auto& ballParticles = ballShape.AddComponent<engine::ParticleSystem>();
    ballParticles.rateOverTime = 0;
    ballParticles.startLifetime = {0.4f, 0.9f};
    ballParticles.startSpeed = {0.5f, 1.5f};
    ballParticles.startColor = {1.0f, 0.85f, 0.5f, 1};
    ballParticles.material = Glow("ball sparks", {1.0f, 0.85f, 0.5f, 1});
    gc.playerParticles = &ballParticles;
    // The back trigger rides behind the ball with a kinematic body of its own, so what
    // enters it is reported to it alone.
    Object& back = s.CreateObject("Back trigger", &ballShape.transform());
    back.transform().SetLocalPosition({-2.5f, 0, 0});
    back.AddComponent<engine::RigidBody>().isKinematic = true;
    auto& backVolume = back.AddComponent<engine::BoxCollider>();
    backVolume.isTrigger = true;
    backVolume.size = {0.5f, 2.0f, 8.0f};
    back.AddComponent<PlayerBackTrigger>().controller = &gc;
    run.ball = &ball;
    run.move = &move;
}

void BuildStartingPoint(Scene& s, RunParts& run) {
    Object& start = s.CreateObject("Starting point");
    start.transform().SetPosition({GameSceneData::kStartX, GameVariables::playerY, 0});
    // A line across the track where the music starts; it flashes as the ball crosses it.
    // The pass check looks every 0.1 s, when the ball has run 1.5 units: a window of a
    // unit each side cannot be missed.
    Object& startLine = s.CreateObject("Start line");
    startLine.transform().SetPosition({GameSceneData::kStartX - 0.2f, kTrackY + 0.03f, 0});
    startLine.AddComponent<engine::MeshRenderer>(engine::meshes::LaneStrip(0.4f, 7.5f),
                                                 Lit("start line", {0.9f, 0.8f, 1.0f, 1}, {0.5f, 0.4f, 0.7f, 1}));
    auto& flash = startLine.AddComponent<BlinkMaterial>();
    flash.player = run.ball;
    flash.playerMinDistance = 1.0f;
    auto& checkPoint = start.AddComponent<CheckPoint>();
    checkPoint.music = run.music;
    checkPoint.controller = run.gc;
    checkPoint.player = run.ball;
    run.gc->startPoint = &checkPoint;
    run.start = &start;
}

// The camera that follows the ball, with its zoom and hit clips and the particles around
// it, and the light.
void BuildCameraAndLight(Scene& s, RunParts& run) {
    GameController& gc = *run.gc;
    Object& camObj = s.CreateObject("Main Camera");
    camObj.transform().SetEulerAngles({14, 90, 0});  // down the track (+x), a little from above
    auto& cam = camObj.AddComponent<engine::Camera>();
    cam.fieldOfView = 62;
    // At least 60 degrees across: the lane edges (3.75 either side) stay in view at the
    // ball, 8.6 units ahead, on a 9:16 phone; a 16:9 screen sees 94 degrees anyway.
    cam.minHorizontalFieldOfView = 60;
    cam.farClipPlane = 400;
    auto& follow = camObj.AddComponent<CameraFollow1>();
    follow.player = run.ball;
    follow.offSet = {-8, 3.5f, 0};
    auto& camAnim = camObj.AddComponent<engine::Animator>();
    camAnim.AddClip("zoom", engine::clips::CameraZoom());
    camAnim.AddClip("col", engine::clips::CameraCol());
    run.move->camAnimator = &camAnim;
    gc.mainCam = &cam;
    run.postVolume = &camObj.AddComponent<engine::PostProcessVolume>();
    Object& camFx = s.CreateObject("Camera particles", &camObj.transform());
    camFx.transform().SetLocalPosition({0, 0, 6});
    auto& camParticles = camFx.AddComponent<engine::ParticleSystem>();
    camParticles.rateOverTime = 0;
    camParticles.shape = engine::ParticleShape::Box;
    camParticles.boxSize = {14, 8, 4};
    camParticles.startSpeed = {0.2f, 0.8f};
    camParticles.startLifetime = {1.0f, 2.0f};
    camParticles.startColor = {0.8f, 0.7f, 1.0f, 0.8f};
    camParticles.worldSpace = false;
    camParticles.material = Glow("air sparks", {0.8f, 0.7f, 1.0f, 1});
    gc.camParticles = &camParticles;
    run.cam = &cam;

    Object& light = s.CreateObject("Directional Light");
    light.transform().SetEulerAngles({50, 60, 0});
    light.AddComponent<engine::Light>().intensity = 1.1f;
    auto& settings = light.AddComponent<engine::RenderSettings>();
    settings.fog = true;
    settings.fogColor = {0.35f, 0.25f, 0.5f, 1};
    settings.fogStartDistance = 60;
    settings.fogEndDistance = 160;
}

// The sky shows behind the 3D view; its image is kept off the interface canvas.
void BuildSky(Scene& s, RunParts& run) {
    Object& skyObj = s.CreateObject("Sky");
    skyObj.AddComponent<engine::UiRect>().Stretch();
    auto& skyImage = skyObj.AddComponent<engine::RawImage>();
    auto& sky = skyObj.AddComponent<SkyGradient>();
    sky.img = &skyImage;
    sky.backgroundOf = run.cam;
    run.skyChanger->sky = &sky;
}

PointsController& BuildScoring(Scene& s, RunParts& run) {
    auto& points = s.CreateObject("Points").AddComponent<PointsController>();
    points.corridorLineMaterial = run.corridor;
    points.corridorLineMaterialStartColor = {0.1f, 0.1f, 0.2f, 1};
    points.corridorLineMaterialSFinishColor = {1.0f, 0.85f, 0.4f, 1};
    run.gc->pointsController = &points;
    run.points = &points;
    return points;
}

// The spawner rides on the sync map object: the note-sync amount shifts everything it
// places.
void BuildSpawner(Scene& s, RunParts& run) {
    Object& spawnObj = s.CreateObject("Spawner", &run.syncMap->transform());
    auto& spawner = spawnObj.AddComponent<SpawnNotes>();
    spawner.player = run.ball;
    spawner.startGamePoint = run.start;
    spawner.music = run.music;
    spawner.controller = run.gc;
    spawner.groupPrize = run.groupPrize;
    spawner.myNotePrefeb = NoteTemplate(run.vars->middleLaneMat);
    spawner.myObstaculePrefeb = ObstacleTemplate(run.ball);
    spawner.tempoDePrevisao = 3;
    spawner.tempoParaEndGame = 1;
    spawner.tempoOffset = GameSceneData::kTempoOffset;
    run.spawner = &spawner;
}

// The hooks of the run that the world answers, with or without an interface: the ball
// takes its run speed as each run starts and stops when the run cannot start; death
// stops the run where it stands (the ball, its lane changes, the music and the
// spawner).
void BindRunHooks(RunParts& run) {
    GameController& gc = *run.gc;
    gc.onStart.AddListener(kit::Call(*run.move, &CharacetMoviment::EVENT_StartRunSpeed));
    gc.onCannotStart.AddListener(kit::Call(*run.move, &CharacetMoviment::EVENT_StopRun));
    engine::Ref<CharacetMoviment> mv = run.move;
    engine::Ref<MyMusicController> m = run.music;
    engine::Ref<SpawnNotes> sp = run.spawner;
    gc.onDead.AddListener([mv, m, sp] {
        if (mv) {
            mv->SetSpeedX(0);
            mv->SetCanChanceLayers(false);
        }
        if (m) m->StopMusic();
        if (sp) sp->SetEnabled(false);
    });
}

// The host's autoplay and sync meter, last: they read what the spawner placed in the
// same frame.
void BuildHostTools(Scene& s, RunParts& run) {
    if (!Autoplay::enabled && !NoteSyncMeter::enabled) return;
    Object& tools = s.CreateObject("Autoplay");
    if (Autoplay::enabled) {
        auto& autoplay = tools.AddComponent<Autoplay>();
        autoplay.ball = run.move;
        autoplay.spawner = run.spawner;
    }
    if (NoteSyncMeter::enabled) {
        auto& meter = tools.AddComponent<NoteSyncMeter>();
        meter.ball = run.ball;
        meter.spawner = run.spawner;
        meter.music = run.music;
    }
}

// ---- the interface of the run ----------------------------------------------------------------

// The on-screen log, shown and hidden with F3.
void BuildDebugLog(kit::Kit& k, Transform& ui, GameController& gc) {
    Object& logOverlay = k.Element(ui, "Debug log", Place::At(kit::kTopLeft, {30, -130}, {1120, 720}, {0, 1}));
    k.Panel(logOverlay.transform(), "Debug log back", Place::Fill(), {0, 0, 0, 0.55f});
    Object& logLines = k.Element(logOverlay.transform(), "Debug log lines", Place::Center({0, 0}, {1080, 690}));
    auto& logText = logLines.AddComponent<engine::Text>();
    logText.fontSize = k.style.smallSize;
    logText.alignment = engine::Text::Alignment::UpperLeft;
    logText.raycastTarget = false;
    logLines.AddComponent<DebugLogScreen>();
    logOverlay.SetActive(false);
    gc.gameObject().AddComponent<DebugLogToggle>().overlay = &logOverlay;
}

// The games service's own screens and its unlock notice, over everything above; the
// finish screen opens the achievements and the song's leaderboard, and saves and loads
// the cloud saved game of all songs' records.
void BuildServiceButtons(kit::Kit& k, Transform& ui, GameController& gc, GameServicesController& servicesFront,
                         Transform& finishPanel) {
    GamesServiceScreens& serviceScreens = BuildGamesServiceScreens(k, ui);
    engine::Ref<GamesServiceScreens> screensRef = &serviceScreens;
    servicesFront.screens = [screensRef]() -> engine::services::ServiceScreens* { return screensRef.get(); };
    serviceScreens.onOpenLeaderboard = kit::Call(servicesFront, &GameServicesController::ShowEspecificLeaderboard);
    auto achievementsBtn = k.Button(finishPanel, "Achievements button", Place::Center({-330, -400}, {600, 90}),
                                    Tr("Achievements", "Conquistas"));
    achievementsBtn.control.onClick.AddListener(kit::Call(servicesFront, &GameServicesController::ShowAchivementsUI));
    auto boardBtn = k.Button(finishPanel, "Leaderboard button", Place::Center({330, -400}, {600, 90}),
                             Tr("Leaderboard", "Classificação"));
    boardBtn.control.onClick.AddListener(
        [front = engine::Ref<GameServicesController>(&servicesFront), run = engine::Ref<GameController>(&gc)] {
            if (front && run && run->song)
                front->ShowEspecificLeaderboard(
                    GameServicesController::LeaderboardId(*run->song, GameVariables::dIFFICULT));
        });
    auto saveBtn = k.Button(finishPanel, "Save to cloud button", Place::Center({-330, -495}, {600, 70}),
                            Tr("Save to cloud", "Salvar na nuvem"), kit::Color::Clear(), k.style.bodySize);
    saveBtn.control.onClick.AddListener(
        kit::Call(servicesFront, static_cast<void (GameServicesController::*)()>(&GameServicesController::SaveGame)));
    auto loadBtn = k.Button(finishPanel, "Load saved game button", Place::Center({330, -495}, {600, 70}),
                            Tr("Load saved game", "Carregar jogo salvo"), kit::Color::Clear(), k.style.bodySize);
    loadBtn.control.onClick.AddListener(kit::Call(servicesFront, &GameServicesController::ShowSavedGameUI));
    // The outcome of a save, over the button that made it for three seconds.
    Object& savedNote =
        k.Panel(finishPanel, "Saved note", Place::Center({-330, -495}, {600, 70}), k.style.panel).gameObject();
    k.LabelOn(savedNote, Tr("Saved to the cloud", "Salvo na nuvem"), k.style.bodySize, k.style.accent);
    Object& errorNote =
        k.Panel(finishPanel, "Not saved note", Place::Center({-330, -495}, {600, 70}), k.style.panel).gameObject();
    k.LabelOn(errorNote, Tr("Not saved, try again", "Não salvo, tente de novo"), k.style.bodySize);
    for (Object* note : {&savedNote, &errorNote}) {
        note->AddComponent<TimedNotice>();
        note->SetActive(false);
    }
    servicesFront.GameSavedSucefullPanel = &savedNote;
    servicesFront.GameSavedErroPanel = &errorNote;
}

// The screens of the run and the bindings of their buttons and of the run's hooks to
// them: the HUD, the prize message, the tutorial, the pause panel with its settings,
// the tap test and about screens, the debug log, the finish, fail and cannot-start
// screens, the resume countdown and the games service's screens.
struct RunInterface {
    PausePanel pause;
};

RunInterface BuildInterface(Scene& s, RunParts& run) {
    GameController& gc = *run.gc;
    MyMusicController& music = *run.music;
    kit::Kit k(s);
    Transform& ui = k.Canvas();

    // The glow along the screen's border, 120 units deep; the middle of the screen stays clear.
    auto& borderImage = k.Full(ui, "Border glow").AddComponent<engine::EdgeGlow>();
    borderImage.color = {1.0f, 0.75f, 0.35f, 0};
    borderImage.depth = 120;
    borderImage.raycastTarget = false;
    gc.borderImage = &borderImage;

    auto [hud, pauseBtn] = BuildHud(k, ui, gc, *run.points);
    run.groupPrize = &BuildPrizeMessage(k, ui, *run.skyChanger);
    BuildTutorial(k, ui, gc, hud);
    PausePanel pause = BuildPausePanel(k, ui, gc, *run.audio, *run.syncMap);
    BuildTapTestScreen(k, ui, pause.sync);
    BuildAboutScreen(k, ui, pause.sync);
    BuildDebugLog(k, ui, gc);
    pause.settings.video.postProcessingGO = run.postVolume;
    // The stored video choice (or, with none, the device's tier) applies as each run starts.
    gc.onStart.AddListener(kit::Call(pause.settings.video, &VideoSettings::CheckVideoEffects));
    FinishScreen finish = BuildFinishScreen(k, ui, gc, *run.points);
    ResultButtons fail = BuildFailScreen(k, ui, gc);
    engine::Button& cannotBackBtn = BuildCannotStartScreen(k, ui, gc);
    // The resume countdown's 3, 2, 1, over everything but the open pause panel.
    auto& countdown = k.Element(ui, "Resume countdown", Place::Fill()).AddComponent<ResumeCountdown>();
    countdown.music = &music;
    countdown.toggle = &pause.countdown;
    countdown.countText = &k.Label(ui, "Resume count", Place::Center({0, 60}, {400, 300}), "", 220, k.style.accent);
    pause.countdown.onValueChanged.AddListener(kit::Call(countdown, &ResumeCountdown::SetCountdown));
    if (run.services) BuildServiceButtons(k, ui, gc, *run.services, *finish.continueBtn.transform().parent());

    // ---- bindings of buttons and hooks ------------------------------------------------------------
    engine::Ref<GameController> g = &gc;
    engine::Ref<Object> pauseBtnObj = &pauseBtn.gameObject();
    auto clickSound = kit::Call(music, &MyMusicController::PlayEventBtnSound);
    // The pause button and Resume only show and hide the pause panel; its hooks pause and
    // resume the run (after the resume countdown, when the player turned it on). The
    // pause button is gone while the panel is up, so the back key cannot pause twice.
    pauseBtn.onClick.AddListener(kit::SetActive(pause.panel, true));
    pause.resume.onClick.AddListener(kit::SetActive(pause.panel, false));
    pause.menu.OnGamePause.AddListener(kit::Call(countdown, &ResumeCountdown::Cancel));
    pause.menu.OnGamePause.AddListener(kit::Call(gc, &GameController::EVENT_Pause));
    pause.menu.OnGamePause.AddListener(kit::SetActive(pauseBtn.gameObject(), false));
    pause.menu.OnGameUnpause.AddListener(kit::SetActive(pauseBtn.gameObject(), true));
    pause.menu.OnGameUnpause.AddListener(kit::Call(countdown, &ResumeCountdown::Resume));
    countdown.onResume.AddListener(kit::Call(gc, &GameController::EVENT_Unpause));
    auto restart = [g] {
        if (g) g->EVENT_Restart();
        engine::Time::timeScale = 1;
        LoadingController::RestartSceneStatic();
    };
    auto exit = [g] {
        if (g) g->EVENT_Exit();
        engine::Time::timeScale = 1;
        LoadingController::LoadSceneStatic(SceneNames::kMainMenu);
    };
    for (engine::Button* b : {&pause.resume, &pause.restart, &pause.exit, &finish.continueBtn, &finish.buttons.restart,
                              &finish.buttons.exit, &fail.restart, &fail.exit, &pauseBtn})
        b->onClick.AddListener(clickSound);
    for (engine::Button* b : {&pause.restart, &finish.buttons.restart, &fail.restart}) b->onClick.AddListener(restart);
    for (engine::Button* b : {&pause.exit, &finish.buttons.exit, &fail.exit}) b->onClick.AddListener(exit);
    finish.continueBtn.onClick.AddListener(kit::Call(gc, &GameController::SpeedUpButtonClick));
    cannotBackBtn.onClick.AddListener(kit::Call(gc, &GameController::LeaveRunThatCannotStart));
    // The results screens show the run's result; the finish screen stores its records.
    gc.onRunFinished.AddListener(
        kit::Call(*gc.gameOver, static_cast<void (GameOverScreen::*)(const RunResult&)>(&GameOverScreen::SetInfo)));
    gc.onRunFailed.AddListener(kit::Call(*gc.gameOverFail, &GameOverScreenFail::Show));
    // Death and the finish cover the track; the pause button has nothing left to pause.
    gc.onDead.AddListener([pauseBtnObj] {
        if (pauseBtnObj) pauseBtnObj->SetActive(false);
    });
    gc.onShowGameOver.AddListener([pauseBtnObj] {
        if (pauseBtnObj) pauseBtnObj->SetActive(false);
    });
    return {pause};
}

}  // namespace

std::shared_ptr<SongInfo> DefaultGameSong() {
    const auto& songs = SongRegistry::Songs();
    return songs.empty() ? nullptr : songs.front();
}

void BuildGameScene(Scene& s) { BuildGameSceneWith(s, GameSceneOptions{}); }

void BuildGameSceneWith(Scene& s, const GameSceneOptions& options) {
    const std::shared_ptr<SongInfo> defaultSong = DefaultGameSong();
    const std::shared_ptr<SongInfo> runSong = GameVariables::songToLoad ? GameVariables::songToLoad : defaultSong;
    const float ballRunSpeed = GameSceneData::kBallSpeed * RunTuning::kRunSpeedUp;
    const float songSeconds = runSong ? runSong->songDuration : 180.0f;
    // Room for the lead-in, the song, the finish screen's music and a long endless pause.
    const float trackLength = ballRunSpeed * (songSeconds + 60.0f) + 200.0f;

    RunParts run;
    run.music = &BuildMusic(s);
    BuildRunController(s, run, defaultSong);
    if (options.withInterface) {
        // The finish screen reports the run's achievement and points through this front;
        // the run has no sign-in button, so its sign-in is the silent one.
        run.services = &s.CreateObject("Games Services").AddComponent<GameServicesController>();
        run.services->silentSigin = true;
    }
    BuildBall(s, run);
    BuildStartingPoint(s, run);
    BuildCameraAndLight(s, run);
    if (options.withInterface) BuildSky(s, run);
    run.corridor = Lit("corridor lines", Color::Black(), {0.3f, 0.3f, 0.3f, 1});
    BuildTrack(s, trackLength, run.corridor);

    BuildScoring(s, run);
    run.syncMap = &BuildSyncMap(s);
    std::optional<RunInterface> view;
    if (options.withInterface) view.emplace(BuildInterface(s, run));

    // Touches and keys ask the ball to change lane; with an interface the control mode
    // comes from its dropdown.
    auto& touch = s.CreateObject("Touch Input").AddComponent<TouchInput>();
    touch.player = run.move;
    touch.controller = run.gc;
    if (view) BindControlMode(view->pause.settings.controlMode, touch);
    BuildSpawner(s, run);

    BindRunHooks(run);
    BuildHostTools(s, run);
}
