// engine/render Camera: a perspective view from its object's transform, looking along
// the object's +z. An Animator on the same object may add an offset (the "zoom" and
// "col" clips); the offset is applied on top of the transform when drawing, so the
// camera is always back at the follow position once a clip ends.
#pragma once
#include <memory>

#include "engine/core/Object.h"
#include "engine/render/Mat4.h"
#include "engine/render/Texture.h"

namespace engine {

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    // The least horizontal field of view, degrees (0: none). On a screen so narrow that
    // fieldOfView would show less across, the view widens to this (an animation's
    // field-of-view offset still adds on top), so a tall phone sees what a wide one does.
    float minHorizontalFieldOfView = 0;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.1f, 0.1f, 0.15f, 1};
    // Stretched over the whole view behind everything when set (a sky gradient).
    std::shared_ptr<Texture> backgroundTexture;
    // Cameras draw in rising depth; the first drawn clears the screen.
    float depth = 0;

    // The view this camera shows this frame, animation included.
    Vec3 ViewPosition() const;
    Quat ViewRotation() const;
    float ViewFieldOfView() const;
    // The vertical field of view drawn on a screen of this aspect (width / height).
    float ViewFieldOfView(float aspect) const;
    Mat4 ViewMatrix() const { return Mat4::View(ViewPosition(), ViewRotation()); }
    Mat4 ProjectionMatrix(float aspect) const;

    // Pixel position (origin top-left) of a world point on a screen of width x height;
    // z is the distance along the view, negative behind the camera.
    Vec3 WorldToScreenPoint(Vec3 world, int width, int height) const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
