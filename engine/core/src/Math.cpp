/*
 * Converts rotations between axis and angle, Euler degrees and quaternions, and reads hex colours.
 * Euler and EulerAngles depend on the same y, x, z product order, so a change to one needs the
 * same change in the other.
 */
#include "engine/core/Math.h"

#include <cstring>

namespace engine {

// A quaternion holds half the angle: 90 degrees about the y axis gives y and w of about 0.7071.
// The axis may have any length.
Quat Quat::AngleAxis(float deg, Vec3 axis) {
    Vec3 n = axis.Normalized();
    float h = deg * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // z first, then x, then y: q = qy * qx * qz
    return AngleAxis(yDeg, Vec3::Up()) * AngleAxis(xDeg, Vec3::Right()) * AngleAxis(zDeg, Vec3::Forward());
}

Vec3 Quat::EulerAngles() const {
    // Rotation matrix entries of R = Ry * Rx * Rz.
    float m02 = 2 * (x * z + w * y), m22 = 1 - 2 * (x * x + y * y);
    float m10 = 2 * (x * y + w * z), m11 = 1 - 2 * (x * x + z * z);
    float m12 = 2 * (y * z - w * x);
    // Rounding can push the entry just past 1, where asin gives NaN. The result lies within 90
    // degrees of zero, and wrap then turns -30 into 330.
    float ax = std::asin(std::clamp(-m12, -1.0f, 1.0f));
    float ay = std::atan2(m02, m22);
    float az = std::atan2(m10, m11);
    auto wrap = [](float rad) {
        float d = rad * kRad2Deg;
        while (d < 0) d += 360.0f;
        while (d >= 360.0f) d -= 360.0f;
        return d;
    };
    return {wrap(ax), wrap(ay), wrap(az)};
}

// Six digits leave alpha at 255. "#FF8000" reads as 255, 128, 0, so out becomes about (1, 0.502,
// 0, 1); out is untouched on failure.
bool Color::ParseHex(const char* text, Color& out) {
    if (!text || text[0] != '#') return false;
    size_t n = std::strlen(text + 1);
    if (n != 6 && n != 8) return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < n / 2; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[1 + i * 2 + k];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            byte = byte * 16 + d;
        }
        v[i] = byte;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

}  // namespace engine
