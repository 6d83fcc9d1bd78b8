// game/cosmetics MeshList: a shared list of note shapes; each note takes one at random
// when its material is set. The list must hold at least one shape.
// Depends on engine/core (random) and engine/render (meshes).
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "engine/render/Mesh.h"

class MeshList {
public:
    std::vector<std::shared_ptr<engine::Mesh>> meshes;

    // One entry picked uniformly among all; throws on an empty list (a data error).
    const std::shared_ptr<engine::Mesh>& GetRandomMesh() const { return engine::Random::Pick(meshes); }
};
