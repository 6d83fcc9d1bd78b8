#include "game/scenes/MenuArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/render/Texture.h"

namespace menu_art {
namespace {

// 64 pixels across is crisp at the sizes the menu shows these (up to about 90 pixels).
constexpr int kSize = 64;
// Four samples a pixel smooth the edges.
constexpr int kSamples = 2;

// `inside` takes a point of the unit square (y up) and says whether the shape covers it.
std::shared_ptr<engine::Texture> Shape(const char* name, const std::function<bool(float, float)>& inside) {
    auto t = std::make_shared<engine::Texture>(kSize, kSize);
    t->name = name;
    t->wrapMode = engine::WrapMode::Clamp;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside((x + (sx + 0.5f) / kSamples) / kSize, (y + (sy + 0.5f) / kSamples) / kSize);
            if (hits) t->SetPixel(x, y, {1, 1, 1, static_cast<float>(hits) / (kSamples * kSamples)});
        }
    t->Apply();
    return t;
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    const float k = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(px - (ax + k * vx), py - (ay + k * vy));
}

}  // namespace

std::shared_ptr<engine::Texture> Trophy() {
    static const auto t = Shape("trophy", [](float u, float v) {
        const float du = u - 0.5f;
        // The bowl: the lower half of an ellipse under the rim at 0.88.
        const bool bowl =
            v <= 0.88f && (du / 0.27f) * (du / 0.27f) + ((v - 0.88f) / 0.42f) * ((v - 0.88f) / 0.42f) <= 1;
        // Handles: rings beside the bowl's upper half.
        const float h = std::hypot(std::fabs(du) - 0.27f, v - 0.72f);
        const bool handle = std::fabs(du) > 0.2f && h >= 0.07f && h <= 0.12f;
        const bool stem = std::fabs(du) <= 0.05f && v >= 0.24f && v <= 0.5f;
        const bool base = std::fabs(du) <= 0.2f && v >= 0.1f && v <= 0.24f;
        return bowl || handle || stem || base;
    });
    return t;
}

std::shared_ptr<engine::Texture> PlayIcon() {
    static const auto t = Shape("play", [](float u, float v) {
        // A ring, and inside it a triangle pointing right: (0.38, 0.27)-(0.38, 0.73) to (0.74, 0.5).
        const float d = std::hypot(u - 0.5f, v - 0.5f);
        const bool ring = d >= 0.42f && d <= 0.48f;
        const bool triangle = u >= 0.38f && std::fabs(v - 0.5f) <= 0.23f * (0.74f - u) / 0.36f;
        return ring || triangle;
    });
    return t;
}

std::shared_ptr<engine::Texture> Check() {
    static const auto t = Shape("check", [](float u, float v) {
        return SegmentDistance(u, v, 0.18f, 0.5f, 0.42f, 0.26f) <= 0.08f ||
               SegmentDistance(u, v, 0.42f, 0.26f, 0.82f, 0.74f) <= 0.08f;
    });
    return t;
}

std::shared_ptr<engine::Texture> Diamond() {
    static const auto t =
        Shape("diamond", [](float u, float v) { return std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.45f; });
    return t;
}

std::shared_ptr<engine::Texture> CardBack() {
    static const auto t = [] {
        auto tex = std::make_shared<engine::Texture>(kSize, kSize);
        tex->name = "card back";
        for (int y = 0; y < kSize; ++y) {
            const float k = static_cast<float>(y) / (kSize - 1);
            for (int x = 0; x < kSize; ++x)
                tex->SetPixel(x, y, {0.12f + 0.1f * k, 0.08f + 0.07f * k, 0.24f + 0.16f * k, 0.92f});
        }
        tex->Apply();
        return tex;
    }();
    return t;
}

}  // namespace menu_art
