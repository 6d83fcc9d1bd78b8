/*
 * Keeps a two-texel texture, rewrites both texels on each colour change and hands it to the image
 * and the camera, whichever are wired.
 */
#include "game/cosmetics/SkyGradient.h"

void SkyGradient::OnCreate() {
    backgroundTexture = std::make_shared<engine::Texture>(1, 2);
    backgroundTexture->name = "sky gradient";
    backgroundTexture->wrapMode = engine::WrapMode::Clamp;
    backgroundTexture->filterMode = engine::FilterMode::Bilinear;
}

void SkyGradient::SetColor(engine::Color c1, engine::Color c2) {
    color1 = c1;
    color2 = c2;
    if (!backgroundTexture) OnCreate();  // SetColor before the object was created
    backgroundTexture->SetPixel(0, 0, c1);
    backgroundTexture->SetPixel(0, 1, c2);
    backgroundTexture->Apply();
    // Assigned again on each call, so a target wired after the first colour change still gets the
    // texture.
    if (engine::RawImage* image = img.get()) image->texture = backgroundTexture;
    if (engine::Camera* cam = backgroundOf.get()) cam->backgroundTexture = backgroundTexture;
}
