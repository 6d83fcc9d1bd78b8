// engine/render Mat4: the 4x4 matrix of object, camera and projection transforms.
// Column-major (m[col*4+row]) so it uploads to shaders as it stands. The world is
// left-handed (see engine/core Math): a camera looks along its local +z.
#pragma once
#include "engine/core/Math.h"

namespace engine {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 Identity() { return {}; }
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4& o) const;
    Vec3 MultiplyPoint(Vec3 p) const;   // with the perspective divide
    Vec3 MultiplyVector(Vec3 v) const;  // no translation
    Mat4 Inverse() const;               // general inverse; identity when singular
    Mat4 Transposed() const;

    static Mat4 Translate(Vec3 t);
    static Mat4 Scale(Vec3 s);
    static Mat4 Rotate(Quat q);
    static Mat4 TRS(Vec3 t, Quat q, Vec3 s);
    // Left-handed perspective into the OpenGL clip cube (z from -1 at near to 1 at far).
    static Mat4 Perspective(float fovYDeg, float aspect, float nearZ, float farZ);
    // Pixel space to clip space, y down, for interface drawing.
    static Mat4 Ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
    // View matrix of a camera at `position` with rotation `rotation` (world to camera).
    static Mat4 View(Vec3 position, Quat rotation);
    static Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up);
};

}  // namespace engine
