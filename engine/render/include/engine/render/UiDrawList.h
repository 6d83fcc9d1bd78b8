// engine/render UiDrawList: the interface of one frame as textured, coloured
// triangles in window pixels (origin top-left, y down), grouped into commands by
// texture and clip rectangle. Interface code fills it; the back end only uploads and
// draws, so everything about how controls look can be tested without a window.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture.h"

namespace engine {

struct UiVertex {
    float x, y, u, v;
    uint32_t color;  // RGBA8, see PackRgba
};

struct DrawRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool Contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A 2D affine map: p' = (a x + c y + tx, b x + d y + ty).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine2 operator*(const Affine2& o) const {  // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    static Affine2 Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine2 Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Positive degrees turn counter-clockwise as seen on screen.
    static Affine2 Rotate(float degrees);
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };
// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom,
// 1 right, 2 top, 3 left (where the sweep starts).
struct ImageFill {
    FillMethod method = FillMethod::None;
    int origin = 0;
    float amount = 1;
    bool clockwise = true;
};

struct UiDrawCommand {
    const Texture* texture;  // null: plain colour
    uint32_t firstIndex;
    uint32_t indexCount;
    bool clipped;
    DrawRect clip;
};

class UiDrawList {
public:
    void Clear();

    // Plain-colour quads are drawn with `texture` at its white texel (see
    // Texture::whiteTexel), so that they join its draw call, the text of that font
    // say. Null, or a texture without a white texel: plain quads are untextured.
    void SetSolidTexture(const Texture* texture);

    // Everything added until PopClip is cut to `r` (intersected with any outer clip).
    void PushClip(const DrawRect& r);
    void PopClip();

    // `rect` in the element's own space, placed on screen by `toScreen`. `uv` spans
    // the picture (v = 0 bottom). Fill amount 0 draws nothing.
    void AddImage(const DrawRect& rect, const Affine2& toScreen, const Texture* texture, Color color,
                  const ImageFill& fill = {}, DrawRect uv = {0, 0, 1, 1});
    void AddRect(const DrawRect& rect, Color color) { AddImage(rect, {}, nullptr, color); }
    // A nine-part image: the corners keep their size, the edges stretch one way, the
    // middle both ways (or is left out). `edges` are the screen widths of the left,
    // top, right and bottom edges (x0, y0, x1, y1), shrunk evenly when the rectangle
    // is smaller; `inner` is the middle part's uv inside `uv`.
    void AddSliced(const DrawRect& rect, const Affine2& toScreen, const Texture* texture, Color color,
                   const DrawRect& edges, const DrawRect& uv, const DrawRect& inner, bool fillCenter);
    // A glow along the inside of `rect`: `color` at the edges, fading to clear `depth`
    // pixels in (each point takes its nearest edge); the middle is left out. Untextured.
    void AddEdgeGlow(const DrawRect& rect, const Affine2& toScreen, Color color, float depth);
    // A border `thickness` pixels wide inside `rect`.
    void AddFrame(const DrawRect& rect, const Affine2& toScreen, float thickness, Color color);
    // Glyphs of a finished layout, the layout's origin at (0, 0) of `toScreen`.
    // `alpha` multiplies every glyph (group opacity).
    void AddText(const TextLayout& layout, const Affine2& toScreen, const Font& regular, const Font* bold,
                 float alpha = 1);

    const std::vector<UiVertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<UiDrawCommand>& commands() const { return commands_; }

private:
    void Quad(const Vec2 p[4], const Vec2 uv[4], uint32_t color, const Texture* texture);
    // One untextured triangle with a colour at each corner.
    void ShadedTriangle(Vec2 a, Vec2 b, Vec2 c, uint32_t ca, uint32_t cb, uint32_t cc);
    void Polygon(const Vec2* p, const Vec2* uv, int count, uint32_t color, const Texture* texture);
    UiDrawCommand& CommandFor(const Texture* texture);

    std::vector<UiVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<UiDrawCommand> commands_;
    std::vector<DrawRect> clips_;
    const Texture* solid_ = nullptr;
};

}  // namespace engine
