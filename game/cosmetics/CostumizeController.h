// game/cosmetics CostumizeController and CosmeticButton: ball skins applied to the
// ball's and the trail's shared materials, stored under "sphereStyle" (and the
// mirrored state under "colorInverted"), restored wherever a controller starts. On
// the skin screen the controller also makes one CosmeticButton per skin, drives the
// mirror button and wraps the preview ball back to x 0 past x 5000.
// Depends on engine/core, engine/render, engine/ui and the skin definitions.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/ui/Selectable.h"
#include "game/cosmetics/CostumizableSphere.h"

class CostumizeController : public engine::Component {
public:
    static constexpr const char* kSphereKey = "sphereStyle";
    static constexpr float kPreviewWrapX = 5000;  // preview ball goes back to x 0 past here

    std::shared_ptr<CostumizableSphere> selectedSphere;
    std::shared_ptr<engine::Material> playerMat;
    std::shared_ptr<engine::Material> trailMat;
    engine::Ref<engine::Object> player;        // the preview ball, skin screen only
    engine::Ref<engine::Button> invertButton;  // the mirror button, skin screen only
    static inline engine::Ref<CostumizeController> instance;
    engine::Template buttonPrefeb;             // carries a CosmeticButton and an Image
    engine::Ref<engine::Object> buttonParent;  // unset where the skin is only restored
    std::vector<std::shared_ptr<CostumizableSphere>> allSpheres;

    void OnStart() override;
    void OnUpdate() override;

    void SetSphere(const std::shared_ptr<CostumizableSphere>& sphere);
    static bool IsTheSphere(const CostumizableSphere& a);
    void LoadSpheres();
    void InstantiateButtons();
    void InverterCores();  // the mirror button
    void SaveAndExit();    // the exit button: back to the main menu
};

class CosmeticButton : public engine::Component {
public:
    std::shared_ptr<CostumizableSphere> sphere;

    void OnStart() override;
    void ChangeSphere();  // the button's click
    void SetSphere(std::shared_ptr<CostumizableSphere> s);
    void setBUtton();
};
