// engine/render MeshRenderer: draws a mesh with a material at its object's transform.
// `sharedMaterial` is the material many objects use (the lane materials of the notes);
// material() gives this object its own copy on first use, so changing it changes this
// object only, as scene code expects of a per-object material.
#pragma once
#include <memory>

#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat)
        : mesh(std::move(m)), sharedMaterial(std::move(mat)) {}

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> sharedMaterial;

    // This object's own material: copied from sharedMaterial the first time it is asked for.
    Material& material();
    void SetMaterial(std::shared_ptr<Material> m) {
        sharedMaterial = std::move(m);
        ownsCopy_ = false;
    }
    bool hasOwnMaterial() const { return ownsCopy_; }

    // Carried for scene data; this renderer draws no shadows and uses no probes.
    bool castShadows = false;
    bool receiveShadows = false;

    void OnEnable() override;
    void OnDisable() override;

private:
    bool ownsCopy_ = false;
};

}  // namespace engine
