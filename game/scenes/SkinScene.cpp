#include "game/scenes/SkinScene.h"

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "game/cosmetics/CostumizeController.h"
#include "game/cosmetics/PreviewRoll.h"
#include "game/cosmetics/SkinList.h"
#include "game/player/CameraFollow1.h"
#include "game/scenes/SceneKit.h"
#include "game/scenes/SceneMaterials.h"

using engine::Color;
using engine::Object;
using engine::Transform;
using kit::Place;
using kit::Tr;

namespace {

// One skin button: the skin's picture or colour on a square face.
engine::Template SkinButtonTemplate() {
    return {"Skin button", [](Object& root) {
                auto& r = root.AddComponent<engine::UiRect>();
                r.sizeDelta = {104, 104};
                auto& face = root.AddComponent<engine::Image>();
                face.SetEnabled(false);  // setBUtton shows it with the skin's look
                auto& button = root.AddComponent<engine::Button>();
                auto& cosmetic = root.AddComponent<CosmeticButton>();
                button.onClick.AddListener(kit::Call(cosmetic, &CosmeticButton::ChangeSphere));
            }};
}

}  // namespace

void BuildSkinScene(engine::Scene& s) {
    // ---- the preview: a ball rolling down a lane, followed from behind ------------------
    Object& ball = s.CreateObject("Preview ball");
    ball.transform().SetPosition({0, 0.5f, 0});
    auto ballMaterial = scenes::Lit("preview ball", Color::White(), {0.35f, 0.35f, 0.5f, 1});
    ball.AddComponent<engine::MeshRenderer>(engine::meshes::Sphere(0.5f), ballMaterial);
    auto& trail = ball.AddComponent<engine::TrailRenderer>();
    trail.startWidth = 0.8f;
    trail.startColor = {0.8f, 0.9f, 1.0f, 0.8f};
    trail.endColor = {0.8f, 0.6f, 1.0f, 0};
    trail.time = 1.4f;
    trail.sharedMaterial = scenes::Glow("preview trail", Color::White());
    ball.AddComponent<PreviewRoll>();

    // The lane the ball rolls on: long pieces laid end to end up to the wrap at x 5000.
    auto lane = scenes::Lit("preview lane", {0.25f, 0.2f, 0.45f, 1});
    auto laneMesh = engine::meshes::LaneStrip(200, 2.5f);
    for (int i = 0; i < 26; ++i) {
        Object& piece = s.CreateObject("Lane piece " + std::to_string(i));
        piece.transform().SetPosition({-20.0f + 200.0f * static_cast<float>(i), 0, 0});
        piece.AddComponent<engine::MeshRenderer>(laneMesh, lane);
    }

    Object& camObj = s.CreateObject("Main Camera");
    // Beside the ball and a little behind it, turned to face it: it rolls to the right with
    // its trail streaming out to the left, a little above the middle of the screen.
    camObj.transform().SetEulerAngles({13, 166, 0});
    auto& cam = camObj.AddComponent<engine::Camera>();
    cam.fieldOfView = 50;
    cam.farClipPlane = 200;
    cam.backgroundColor = {0.08f, 0.05f, 0.18f, 1};
    auto& follow = camObj.AddComponent<CameraFollow1>();
    follow.player = &ball;
    follow.offSet = {-1.5f, 1.6f, 6.0f};
    Object& light = s.CreateObject("Directional Light");
    light.transform().SetEulerAngles({50, 60, 0});
    light.AddComponent<engine::Light>().intensity = 1.1f;

    // ---- the screen -------------------------------------------------------------------------
    kit::Kit k(s);
    const kit::Style& st = k.style;
    Transform& ui = k.Canvas();
    k.Label(ui, "Title", Place::At(kit::kTop, {0, -90}, {1200, 110}), Tr("Ball skins", "Aparência da bola"),
            st.titleSize);

    Object& controls = k.Full(ui, "Skin controls");
    k.Focusable(controls, /*takesFocus=*/true);
    Object& buttons = k.Row(controls.transform(), "Skin buttons", Place::At(kit::kBottom, {0, 300}, {1700, 104}), 14);

    Transform& bottom =
        k.Row(controls.transform(), "Screen buttons", Place::At(kit::kBottom, {0, 130}, {980, 100}), 40).transform();
    auto mirror = k.Button(bottom, "Mirror button", Place::Sized({460, 100}), Tr("Mirror", "Inverter cores"));
    auto back = k.Button(bottom, "Back button", Place::Sized({460, 100}), Tr("Back", "Voltar"), st.controlStrong);

    Object& controllerObj = s.CreateObject("Skins");
    auto& skins = controllerObj.AddComponent<CostumizeController>();
    skins.playerMat = ballMaterial;
    skins.trailMat = trail.sharedMaterial;
    skins.player = &ball;
    skins.invertButton = &mirror.control;
    skins.buttonParent = &buttons;
    skins.buttonPrefeb = SkinButtonTemplate();
    skins.allSpheres = SkinList::Shared()->skins;
    mirror.control.onClick.AddListener(kit::Call(skins, &CostumizeController::InverterCores));
    back.control.onClick.AddListener(kit::Call(skins, &CostumizeController::SaveAndExit));
}
