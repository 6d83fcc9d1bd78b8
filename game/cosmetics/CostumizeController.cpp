/*
 * Applies a ball skin to the ball and trail materials, remembers the choice in the prefs, and
 * fills a panel with one button per skin. At scene start the stored skin is put on first and the
 * buttons are built after it, because the button matching the worn skin becomes the first focused
 * one. Button presses, restoring and mirroring all end in the controller's `SetSphere`, which
 * keeps materials, invert button and stored name in step. Buttons reach the controller through its
 * static `instance`.
 */
#include "game/cosmetics/CostumizeController.h"

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/ui/Focus.h"
#include "engine/ui/Graphic.h"
#include "game/flow/LoadingController.h"
#include "game/values/SceneNames.h"

void CostumizeController::OnStart() {
    if (!playerMat) engine::Log::Error("PLAYER MAT NOT DEFINED");
    if (!trailMat) engine::Log::Error("TRAIL MAT NOT DEFINED");
    instance = this;
    if (!allSpheres.empty()) LoadSpheres();
    if (buttonParent) InstantiateButtons();
}

// Sends the preview ball back to x = 0 once it passes the wrap limit, keeping its height and
// depth.
void CostumizeController::OnUpdate() {
    if (!player) return;
    engine::Vec3 p = player->transform().position();
    if (p.x > kPreviewWrapX) player->transform().SetPosition({0, p.y, p.z});
}

void CostumizeController::SetSphere(const std::shared_ptr<CostumizableSphere>& sphere) {
    if (!sphere) return;
    selectedSphere = sphere;
    if (playerMat) {
        playerMat->SetTexture(engine::Material::kBaseMap, nullptr);
        // With the base map cleared, the ball shows one flat colour. For a strip it depends on the
        // mirrored state, so this must run again after each flip.
        playerMat->color(sphere->GetFirstColorOfSprite());
    }
    if (trailMat) {
        if (sphere->trailTexture) {
            trailMat->SetTexture(engine::Material::kBaseMap, sphere->GetTexture());
            // White keeps the tint of a previously worn plain skin off the strip.
            trailMat->color(engine::Color::White());
        } else {
            trailMat->SetTexture(engine::Material::kBaseMap, nullptr);
            trailMat->color(sphere->color);
        }
    }
    if (invertButton) invertButton->interactable = sphere->canInvert;
    engine::Prefs::SetString(kSphereKey, sphere->nameSphere);
}

bool CostumizeController::IsTheSphere(const CostumizableSphere& a) {
    if (!engine::Prefs::HasKey(kSphereKey)) return false;
    return a.nameSphere == engine::Prefs::GetString(kSphereKey);
}

// Needs a non-empty list, since both fallbacks take its front; `OnStart` checks that.
void CostumizeController::LoadSpheres() {
    if (!engine::Prefs::HasKey(kSphereKey)) {
        SetSphere(allSpheres.front());
        return;
    }
    for (const auto& sphere : allSpheres) {
        if (!sphere || !IsTheSphere(*sphere)) continue;
        // The skin definitions outlive scenes; the stored mirrored state is restored by
        // a toggle, so it must start from the unmirrored look or a second scene would
        // undo (and store the undoing of) what the first restored.
        sphere->inverted = false;
        SetSphere(sphere);
        // The skin must be selected before this call, which flips `selectedSphere`. With 1 stored,
        // `inverted` goes from false to true and the mirrored look is applied.
        if (CostumizableSphere::GetColorInverted()) InverterCores();
        return;
    }
    // A stored skin that is no longer in the list: the ball still wears a skin.
    engine::Log::Warning("stored ball skin \"" + engine::Prefs::GetString(kSphereKey) +
                         "\" is not in the skin list; using the first skin");
    SetSphere(allSpheres.front());
}

void CostumizeController::InstantiateButtons() {
    for (const auto& sphere : allSpheres) {
        engine::Object* o = scene().Instantiate(buttonPrefeb, &buttonParent->transform());
        if (!o) continue;
        if (auto* b = o->GetComponentInChildren<CosmeticButton>(true)) b->SetSphere(sphere);
        // The keys start from the skin the ball wears.
        if (sphere == selectedSphere)
            if (auto* control = o->GetComponentInChildren<engine::Selectable>(true))
                if (auto* group = buttonParent->GetComponentInParent<engine::FocusGroup>())
                    group->firstSelected = control;
    }
}

void CostumizeController::InverterCores() {
    if (!selectedSphere) return;
    selectedSphere->FlipTexture();
    // Flipping changes only the skin's data; setting it again brings the new strip and ball colour
    // to the materials.
    SetSphere(selectedSphere);
}

void CostumizeController::SaveAndExit() { LoadingController::LoadSceneStatic(SceneNames::kMainMenu); }

void CosmeticButton::OnStart() {
    engine::Log::Info("Cosmect button aki ");
    // Only the button whose skin name is stored reapplies its skin; a mirrored look survives, as
    // that state lives in the shared skin.
    if (sphere && CostumizeController::IsTheSphere(*sphere)) ChangeSphere();
}

void CosmeticButton::ChangeSphere() {
    if (auto* c = CostumizeController::instance.get()) c->SetSphere(sphere);
}

void CosmeticButton::SetSphere(std::shared_ptr<CostumizableSphere> s) {
    sphere = std::move(s);
    setBUtton();
}

void CosmeticButton::setBUtton() {
    if (!sphere) return;
    gameObject().name = "btn sphere " + sphere->nameSphere;
    auto* image = gameObject().GetComponentInChildren<engine::Image>(true);
    if (!image) return;
    image->SetEnabled(true);
    if (!sphere->trailTexture) {
        // Clearing the sprite leaves a plain swatch tinted with the skin's colour.
        image->sprite = {};
        image->color = sphere->color;
    } else {
        image->sprite = sphere->GetSprite();
        image->color = engine::Color::White();
    }
}
