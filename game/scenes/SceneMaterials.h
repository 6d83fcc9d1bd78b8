// game/scenes SceneMaterials: the two kinds of material the scenes author: lit solids
// (with an optional glow of their own) and additive glows for trails and sparks.
// Depends on engine/render.
#pragma once
#include <memory>

#include "engine/render/Material.h"

namespace scenes {

inline std::shared_ptr<engine::Material> Lit(const char* name, engine::Color base,
                                             engine::Color emission = engine::Color::Clear()) {
    auto m = std::make_shared<engine::Material>(name, engine::ShaderKind::Lit);
    m->SetColor(engine::Material::kBaseColor, base);
    if (emission.a > 0) m->SetColor(engine::Material::kEmissionColor, emission);
    return m;
}

inline std::shared_ptr<engine::Material> Glow(const char* name, engine::Color c) {
    auto m = std::make_shared<engine::Material>(name, engine::ShaderKind::Particle);
    m->blend = engine::BlendMode::Additive;
    m->SetColor(engine::Material::kBaseColor, c);
    return m;
}

}  // namespace scenes
