/*
 * Keeps a material's colours, textures and floats in one small list searched by name and kind, so
 * a setter overwrites the entry Find gives it or appends a new one, and a getter falls back to a
 * default when there is none. The constructor stores a white base colour first. Since the kind is
 * part of the match, one name can hold a colour and a texture at once.
 */
#include "engine/render/Material.h"

namespace engine {

Material::Material(std::string name_, ShaderKind shader_) : name(std::move(name_)), shader(shader_) {
    properties_.reserve(4);
    SetColor(kBaseColor, Color::White());
}

Material::Property* Material::Find(std::string_view property, Property::Kind kind) {
    for (Property& p : properties_)
        if (p.kind == kind && p.name == property) return &p;
    return nullptr;
}

const Material::Property* Material::Find(std::string_view property, Property::Kind kind) const {
    for (const Property& p : properties_)
        if (p.kind == kind && p.name == property) return &p;
    return nullptr;
}

void Material::SetColor(std::string_view property, Color c) {
    if (Property* p = Find(property, Property::Kind::Color)) {
        p->color = c;
        return;
    }
    properties_.push_back({std::string(property), Property::Kind::Color, c, nullptr, 0});
}

void Material::SetTexture(std::string_view property, std::shared_ptr<Texture> texture) {
    if (Property* p = Find(property, Property::Kind::Texture)) {
        p->texture = std::move(texture);
        return;
    }
    properties_.push_back({std::string(property), Property::Kind::Texture, {}, std::move(texture), 0});
}

void Material::SetFloat(std::string_view property, float v) {
    if (Property* p = Find(property, Property::Kind::Float)) {
        p->value = v;
        return;
    }
    properties_.push_back({std::string(property), Property::Kind::Float, {}, nullptr, v});
}

Color Material::GetColor(std::string_view property, Color fallback) const {
    const Property* p = Find(property, Property::Kind::Color);
    return p ? p->color : fallback;
}

// The reference points into the property list, or at a shared empty pointer when the name is
// absent. Copy it before setting a new property: growing the list can move the entries.
const std::shared_ptr<Texture>& Material::GetTexture(std::string_view property) const {
    static const std::shared_ptr<Texture> none;
    const Property* p = Find(property, Property::Kind::Texture);
    return p ? p->texture : none;
}

float Material::GetFloat(std::string_view property) const {
    const Property* p = Find(property, Property::Kind::Float);
    return p ? p->value : 0.0f;
}

// Matches by name alone, whatever the kind; a texture set to null still counts.
bool Material::HasProperty(std::string_view property) const {
    for (const Property& p : properties_)
        if (p.name == property) return true;
    return false;
}

}  // namespace engine
