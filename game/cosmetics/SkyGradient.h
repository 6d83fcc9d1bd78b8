// game/cosmetics SkyGradient: the background sky, a full-screen raw-texture image
// showing a 1x2 texture (color1 bottom, color2 top) stretched with bilinear filtering
// and clamped edges, so the two colours blend into a smooth vertical gradient.
// Depends on engine/core, engine/render (Texture, Camera) and engine/ui (RawImage).
//
// Scene data sets: `img` (the full-screen sky image) and, so that the 3D view draws
// the sky behind the track, `backgroundOf` (the main camera; optional).
#pragma once
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

class SkyGradient : public engine::Component {
public:
    engine::Ref<engine::RawImage> img;
    engine::Color color1 = engine::Color::White();  // texture row 0, the bottom
    engine::Color color2 = engine::Color::White();  // texture row 1, the top
    engine::Ref<engine::Camera> backgroundOf;

    // Shows the two colours at once (nothing is blended here) and keeps them as the
    // start of the next theme change.
    void SetColor(engine::Color c1, engine::Color c2);

    void OnCreate() override;
    const std::shared_ptr<engine::Texture>& texture() const { return backgroundTexture; }

private:
    std::shared_ptr<engine::Texture> backgroundTexture;
};
