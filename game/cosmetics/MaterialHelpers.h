// game/cosmetics material helpers for the scene data:
//   ChangeMaterial       swaps its renderer's material, or gives its trail one colour
//   SetNormalMap         makes its object's renderer cast and receive shadows
//   MaterialsController  holds the four track materials for the scene data
// Depends on engine/core and engine/render.
#pragma once
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"

class ChangeMaterial : public engine::Component {
public:
    engine::Ref<engine::MeshRenderer> r;
    engine::Ref<engine::TrailRenderer> trailRenderer;

    // The renderer draws with newMat from now on.
    void ChangeMaterial_(std::shared_ptr<engine::Material> newMat) {
        if (r) r->SetMaterial(std::move(newMat));
    }
    // Both ends of the trail take c, so the whole streak has one colour.
    void ChangeTrailColor(engine::Color c) {
        if (!trailRenderer) return;
        trailRenderer->startColor = c;
        trailRenderer->endColor = c;
    }
};

class SetNormalMap : public engine::Component {
public:
    std::shared_ptr<engine::Material> characterMaterial;  // carried for the scene data, not read
    void OnStart() override;
};

class MaterialsController : public engine::Component {
public:
    std::shared_ptr<engine::Material> laneRightMaterial;
    std::shared_ptr<engine::Material> laneMediumMaterial;
    std::shared_ptr<engine::Material> laneLeftMaterial;
    std::shared_ptr<engine::Material> spikesMaterial;
};
