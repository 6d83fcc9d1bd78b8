#include "game/menus/MenuAtlas.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "engine/render/Texture.h"

namespace {

struct Atlas {
    std::shared_ptr<engine::Texture> texture;
    std::map<std::string, engine::Sprite> sprites;
    int used = 0;
};

Atlas& Shared() {
    static Atlas atlas;
    return atlas;
}

// A gutter on both sides of each cell keeps neighbouring pictures two gutters apart, so filtering
// at an edge does not blend in the next picture.
constexpr int kStride = MenuAtlas::kCell + 2 * MenuAtlas::kGutter;

}  // namespace

engine::Sprite MenuAtlas::Add(const std::string& key, const std::shared_ptr<engine::Texture>& picture) {
    Atlas& a = Shared();
    if (auto it = a.sprites.find(key); it != a.sprites.end()) return it->second;
    engine::Sprite sprite;
    if (!picture || a.used >= kColumns * kRows) {
        sprite.texture = picture;
        return sprite;
    }
    // The picture grows a row of cells at a time, as they are taken: the menu fills two of
    // the four, and each row costs 1.9 MB here and as much again in the driver. Sprites
    // keep their pixel rectangles, which stay where they were.
    const int cell = a.used++;
    const int rowsNeeded = cell / kColumns + 1;
    if (!a.texture) {
        a.texture = std::make_shared<engine::Texture>(kColumns * kStride, rowsNeeded * kStride);
        a.texture->name = "menu atlas";
        a.texture->wrapMode = engine::WrapMode::Clamp;
    } else if (a.texture->height() < rowsNeeded * kStride) {
        a.texture->SetHeight(rowsNeeded * kStride);
    }
    const int x0 = (cell % kColumns) * kStride + kGutter, y0 = (cell / kColumns) * kStride + kGutter;
    // A picture keeps its size up to a cell; a larger one is scaled down, each target
    // pixel the mean of the source pixels it covers.
    const int w = std::min(picture->width(), kCell), h = std::min(picture->height(), kCell);
    const float sx = static_cast<float>(picture->width()) / static_cast<float>(w);
    const float sy = static_cast<float>(picture->height()) / static_cast<float>(h);
    if (w == picture->width() && h == picture->height()) {
        // It fits: its rows are copied as they are (the same bytes a pixel-by-pixel copy
        // would give), which at start-up is most of the menu's pictures.
        const std::size_t row = static_cast<std::size_t>(w) * 4,
                          stride = static_cast<std::size_t>(a.texture->width()) * 4;
        for (int y = 0; y < h; ++y)
            std::memcpy(
                a.texture->data() + static_cast<std::size_t>(y0 + y) * stride + static_cast<std::size_t>(x0) * 4,
                picture->data() + static_cast<std::size_t>(y) * row, row);
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int fx0 = static_cast<int>(x * sx), fx1 = std::max(fx0 + 1, static_cast<int>((x + 1) * sx));
                const int fy0 = static_cast<int>(y * sy), fy1 = std::max(fy0 + 1, static_cast<int>((y + 1) * sy));
                engine::Color sum{0, 0, 0, 0};
                for (int v = fy0; v < fy1; ++v)
                    for (int u = fx0; u < fx1; ++u) {
                        const engine::Color c = picture->GetPixel(u, v);
                        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
                    }
                const float n = static_cast<float>((fx1 - fx0) * (fy1 - fy0));
                a.texture->SetPixel(x0 + x, y0 + y, {sum.r / n, sum.g / n, sum.b / n, sum.a / n});
            }
    }
    a.texture->Apply();
    sprite.texture = a.texture;
    sprite.rect = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w), static_cast<float>(h)};
    a.sprites.emplace(key, sprite);
    return sprite;
}

// Forgets the keys and the cell count along with the texture, so the next Add starts a new one at
// cell 0.
void MenuAtlas::Clear() { Shared() = Atlas{}; }
