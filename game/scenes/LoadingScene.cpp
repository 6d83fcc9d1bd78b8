#include "game/scenes/LoadingScene.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "engine/ui/Ui.h"
#include "game/core/GameVariables.h"
#include "game/menus/LoadingController.h"
#include "game/ui/RandomText.h"

using engine::Color;
using engine::Object;
using engine::Vec2;

namespace {

const char* Tr(const char* english, const char* portuguese) {
    return GameVariables::lang == GameVariables::Language::PORTUGUESE ? portuguese : english;
}

Object& Element(engine::Scene& s, const char* name, engine::Transform& parent, Vec2 anchor, Vec2 position, Vec2 size) {
    Object& o = s.CreateObject(name, &parent);
    auto& r = o.AddComponent<engine::UiRect>();
    r.Anchor(anchor, size);
    r.SetAnchoredPosition(position);
    return o;
}

engine::Text& Label(Object& o, const std::string& text, float size, Color color) {
    auto& t = o.AddComponent<engine::Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    return t;
}

}  // namespace

std::shared_ptr<engine::Texture> LoadingRingTexture() {
    // 128 pixels across; eight dots on a ring of radius 44, each 11 across, the
    // leading one full and the others fading behind it (clockwise is the way it turns).
    constexpr int kSize = 128, kDots = 8;
    constexpr float kRing = 44, kDot = 11, kPi = 3.14159265f;
    auto tex = std::make_shared<engine::Texture>(kSize, kSize);
    tex->name = "loading ring";
    tex->wrapMode = engine::WrapMode::Clamp;
    for (int i = 0; i < kDots; ++i) {
        // Dot 0 at the top, the rest counter-clockwise behind it.
        const float angle = kPi / 2 + 2 * kPi * static_cast<float>(i) / kDots;
        const float cx = kSize / 2.0f + kRing * std::cos(angle), cy = kSize / 2.0f + kRing * std::sin(angle);
        const float alpha = 1.0f - 0.85f * static_cast<float>(i) / kDots;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                // One pixel of soft edge.
                const float cover = std::clamp(kDot / 2 - d + 0.5f, 0.0f, 1.0f);
                if (cover > 0) tex->SetPixel(x, y, {1, 1, 1, alpha * cover});
            }
    }
    tex->Apply();
    return tex;
}

void BuildLoadingScene(engine::Scene& s) {
    Object& canvasObj = s.CreateObject("Canvas");
    canvasObj.AddComponent<engine::UiRect>().Stretch();
    canvasObj.AddComponent<engine::Canvas>();
    engine::Transform& ui = canvasObj.transform();

    Object& back = s.CreateObject("Background", &ui);
    back.AddComponent<engine::UiRect>().Stretch();
    back.AddComponent<engine::Image>().color = {0.06f, 0.04f, 0.14f, 1};

    Object& ring = Element(s, "Loading note", ui, {0.5f, 0.5f}, {0, 90}, {160, 160});
    auto& ringImage = ring.AddComponent<engine::Image>();
    ringImage.sprite.texture = LoadingRingTexture();
    ringImage.color = {0.75f, 0.65f, 1.0f, 1};
    ringImage.raycastTarget = false;

    Object& tipObj = Element(s, "Tip", ui, {0.5f, 0.5f}, {0, -120}, {1400, 160});
    auto& tip = Label(tipObj, "", 44, Color::White());

    Object& prompt = Element(s, "Touch to continue", ui, {0.5f, 0.5f}, {0, 90}, {1200, 90});
    Label(prompt, Tr("Tap to continue", "Toque para continuar"), 56, {1.0f, 0.85f, 0.4f, 1});

    Object& controllerObj = s.CreateObject("Loading Controller");
    auto& loading = controllerObj.AddComponent<LoadingController>();
    loading.isThisALoadScene = true;
    loading.loadingNote = &ringImage;
    loading.tipsText = &tip;
    auto tips = RandomText::Load("loadingTips");
    loading.tipsEnglish = tips->palavrasEnglish;
    loading.tipsPortuguese = tips->palavrasPortguese;
    loading.clickToContinue = LoadingSceneData::clickToContinue;
    loading.waitTimeAferClick = LoadingSceneData::kWaitAfterClick;
    loading.txtClickToConitnue = &prompt;
    loading.doNotClickToContinueAt = {LoadingController::kMainMenu};
}
