// Registration of the simple render components with their scene's RenderWorld, and
// the camera's view maths.
#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RenderWorld.h"

namespace engine {

// The first call swaps the shared material for a private clone, or a new one if there was none, so
// edits do not reach other renderers. Later calls return the same copy. RenderFrame compares
// material settings, not material pointers, so clones that stay alike can still share a batch.
Material& MeshRenderer::material() {
    if (!ownsCopy_) {
        sharedMaterial = sharedMaterial ? sharedMaterial->Clone() : std::make_shared<Material>();
        sharedMaterial->name += " (Instance)";
        ownsCopy_ = true;
    }
    return *sharedMaterial;
}

// The pairs below keep RenderWorld's lists to enabled components; RenderFrame takes the front
// light, settings and volume from them.
void MeshRenderer::OnEnable() { scene().System<RenderWorld>().Add(this); }
void MeshRenderer::OnDisable() { scene().System<RenderWorld>().Remove(this); }
void Camera::OnEnable() { scene().System<RenderWorld>().Add(this); }
void Camera::OnDisable() { scene().System<RenderWorld>().Remove(this); }
void Light::OnEnable() { scene().System<RenderWorld>().Add(this); }
void Light::OnDisable() { scene().System<RenderWorld>().Remove(this); }
void RenderSettings::OnEnable() { scene().System<RenderWorld>().Add(this); }
void RenderSettings::OnDisable() { scene().System<RenderWorld>().Remove(this); }
void PostProcessVolume::OnEnable() { scene().System<RenderWorld>().Add(this); }
void PostProcessVolume::OnDisable() { scene().System<RenderWorld>().Remove(this); }

namespace {
// Null for a missing or inactive Animator, in which case the callers use the plain camera values.
const Animator* CameraAnimator(const Camera& c) {
    const Animator* a = c.gameObject().GetComponent<Animator>();
    return (a && a->isActiveAndEnabled()) ? a : nullptr;
}
}  // namespace

Vec3 Camera::ViewPosition() const {
    const Transform& t = transform();
    Vec3 p = t.position();
    // The offset is turned by the camera's rotation, so it moves along the camera's own axes.
    if (const Animator* a = CameraAnimator(*this)) p += t.rotation() * a->pose().offset;
    return p;
}

Quat Camera::ViewRotation() const {
    Quat q = transform().rotation();
    // Multiplying on the right applies the animated turn in the camera's local frame.
    if (const Animator* a = CameraAnimator(*this); a && !(a->pose().euler == Vec3{}))
        q = q * Quat::Euler(a->pose().euler);
    return q;
}

float Camera::ViewFieldOfView() const {
    float fov = fieldOfView;
    if (const Animator* a = CameraAnimator(*this)) fov += a->pose().fieldOfView;
    return std::clamp(fov, 1.0f, 179.0f);
}

float Camera::ViewFieldOfView(float aspect) const {
    float fov = ViewFieldOfView();
    if (minHorizontalFieldOfView > 0 && aspect > 0) {
        const float toRad = 3.14159265f / 180.0f;
        // Finds the vertical angle that shows the wanted width. For 90 degrees at aspect 0.5,
        // tan(45) / 0.5 is 2, which gives about 126.9 degrees; at 16:9 it is about 58.7.
        const float needed = 2.0f * std::atan(std::tan(minHorizontalFieldOfView * 0.5f * toRad) / aspect) / toRad;
        // Compared with the plain fieldOfView, so the animated change already in fov stays on top
        // of the widening.
        fov += std::max(0.0f, needed - fieldOfView);
    }
    return std::clamp(fov, 1.0f, 179.0f);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
    return Mat4::Perspective(ViewFieldOfView(aspect), aspect, nearClipPlane, farClipPlane);
}

// Returns pixels with y growing downwards, plus the view depth in z. A point behind the camera
// still gets an x and y, so callers must check that z is positive.
Vec3 Camera::WorldToScreenPoint(Vec3 world, int width, int height) const {
    Vec3 viewPos = ViewMatrix().MultiplyPoint(world);
    Mat4 proj = ProjectionMatrix(height > 0 ? float(width) / float(height) : 1.0f);
    float x = proj.at(0, 0) * viewPos.x, y = proj.at(1, 1) * viewPos.y, w = viewPos.z;
    // Avoids dividing by zero for points level with the eye.
    if (std::fabs(w) < 1e-6f) w = 1e-6f;
    float nx = x / w, ny = y / w;
    return {(nx * 0.5f + 0.5f) * width, (0.5f - ny * 0.5f) * height, viewPos.z};
}

}  // namespace engine
