/*
 * Draws the loading image in code and assembles the loading screen around it. The builder turns
 * the generated texture into a sprite, creates the tip and prompt labels, then hands all three to
 * one LoadingController together with both languages' tips and the waiting settings.
 */
#include "game/scenes/LoadingScene.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "engine/ui/Ui.h"
#include "game/flow/LoadingController.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/RandomText.h"

using kit::Place;
using kit::Tr;

std::shared_ptr<engine::Texture> LoadingRingTexture() {
    // 128 pixels across; eight dots on a ring of radius 44, each 11 across, the
    // leading one full and the others fading behind it (clockwise is the way it turns).
    constexpr int kSize = 128, kDots = 8;
    // The ring's outer edge lies 44 + 5.5 + 0.5 = 50 pixels from the centre, inside the 64
    // available, so no dot is cut off.
    constexpr float kRing = 44, kDot = 11, kPi = 3.14159265f;
    auto tex = std::make_shared<engine::Texture>(kSize, kSize);
    tex->name = "loading ring";
    tex->wrapMode = engine::WrapMode::Clamp;
    for (int i = 0; i < kDots; ++i) {
        // Dot 0 at the top, the rest counter-clockwise behind it.
        const float angle = kPi / 2 + 2 * kPi * static_cast<float>(i) / kDots;
        // For i = 2 the angle is pi, which puts the dot's centre at (20, 64).
        const float cx = kSize / 2.0f + kRing * std::cos(angle), cy = kSize / 2.0f + kRing * std::sin(angle);
        // Dot 0 has alpha 1, dot 4 has 0.575 and dot 7 about 0.26, so even the last stays visible.
        const float alpha = 1.0f - 0.85f * static_cast<float>(i) / kDots;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // The added 0.5 measures from the pixel's centre. Cover is 1 up to a distance of
                // 5, 0.5 at 5.5 and 0 from 6 on.
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                // One pixel of soft edge.
                const float cover = std::clamp(kDot / 2 - d + 0.5f, 0.0f, 1.0f);
                if (cover > 0) tex->SetPixel(x, y, {1, 1, 1, alpha * cover});
            }
    }
    tex->Apply();
    return tex;
}

// The prompt shares the ring's centre, {0, 90}. LoadingSceneData::clickToContinue is read during
// this build, so the host has to set it beforehand.
void BuildLoadingScene(engine::Scene& s) {
    kit::Kit k(s);
    const kit::Style& st = k.style;
    engine::Transform& ui = k.Canvas();
    k.Panel(ui, "Background", Place::Fill(), {0.06f, 0.04f, 0.14f, 1}, true);

    engine::Sprite ring;
    ring.texture = LoadingRingTexture();
    auto& ringImage = k.Picture(ui, "Loading note", Place::Center({0, 90}, {160, 160}), ring);
    ringImage.color = {0.75f, 0.65f, 1.0f, 1};
    auto& tip = k.Label(ui, "Tip", Place::Center({0, -120}, {1400, 160}), "", 44);
    auto& prompt = k.Label(ui, "Touch to continue", Place::Center({0, 90}, {1200, 90}),
                           Tr("Tap or press a key to continue", "Toque ou aperte uma tecla para continuar"),
                           st.headingSize, st.accent);

    auto& loading = s.CreateObject("Loading Controller").AddComponent<LoadingController>();
    loading.isThisALoadScene = true;
    loading.loadingNote = &ringImage;
    loading.tipsText = &tip;
    auto tips = RandomText::Load("loadingTips");
    loading.tipsEnglish = tips->palavrasEnglish;
    loading.tipsPortuguese = tips->palavrasPortguese;
    loading.clickToContinue = LoadingSceneData::clickToContinue;
    loading.waitTimeAferClick = LoadingSceneData::kWaitAfterClick;
    loading.txtClickToConitnue = &prompt.gameObject();
    loading.doNotClickToContinueAt = {LoadingController::kMainMenu};
}
