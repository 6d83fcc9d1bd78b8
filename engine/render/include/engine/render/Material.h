// engine/render Material: how a surface is drawn: a shader kind, a blend mode and
// named properties. The names the game writes are "baseMap" (the main texture) and
// "baseColor" (the main tint); "emissionColor" adds light of its own (it feeds the
// glow). Materials are shared between objects; MeshRenderer::material() makes the
// per-object copy when one object must differ from the rest.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

enum class ShaderKind {
    Lit,      // one directional light, ambient light and distance fog
    Unlit,    // colour and texture only, still fogged
    Particle  // camera-facing sprites and trails, no light, no fog
};

enum class BlendMode { Opaque, Alpha, Additive };

class Material {
public:
    static constexpr std::string_view kBaseMap = "baseMap";
    static constexpr std::string_view kBaseColor = "baseColor";
    static constexpr std::string_view kEmissionColor = "emissionColor";

    explicit Material(std::string name = "Material", ShaderKind shader = ShaderKind::Lit);

    std::string name;
    ShaderKind shader = ShaderKind::Lit;
    BlendMode blend = BlendMode::Opaque;
    bool fog = true;
    bool doubleSided = false;
    // Drawn in rising order within its blend group; ties keep scene order.
    int renderQueue = 0;

    // Setting a property that exists never allocates (the frame loop writes colours).
    void SetColor(std::string_view property, Color c);
    void SetTexture(std::string_view property, std::shared_ptr<Texture> texture);
    void SetFloat(std::string_view property, float v);
    // Absent properties read as the fallback, none and 0.
    Color GetColor(std::string_view property, Color fallback = Color::White()) const;
    const std::shared_ptr<Texture>& GetTexture(std::string_view property) const;
    float GetFloat(std::string_view property) const;
    bool HasProperty(std::string_view property) const;

    // Shorthands for the two properties every shader reads.
    Color color() const { return GetColor(kBaseColor); }
    void color(Color c) { SetColor(kBaseColor, c); }
    const std::shared_ptr<Texture>& mainTexture() const { return GetTexture(kBaseMap); }

    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

private:
    struct Property {
        std::string name;
        enum class Kind { Color, Texture, Float } kind;
        Color color;
        std::shared_ptr<Texture> texture;
        float value = 0;
    };
    Property* Find(std::string_view property, Property::Kind kind);
    const Property* Find(std::string_view property, Property::Kind kind) const;
    std::vector<Property> properties_;
};

}  // namespace engine
