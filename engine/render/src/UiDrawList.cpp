/*
 * Collects the interface's shapes as one vertex list, one index list and a run of draw commands,
 * each command covering a stretch of indices with one texture and one clip rectangle. The Add
 * methods cut or split their shape, map its corners to the screen and end in Polygon or
 * ShadedTriangle, which append the geometry. Both ask CommandFor for the command to extend, so
 * neighbouring shapes with equal texture and clip are merged while the drawing order is kept. The
 * top of the clip stack at the time of the call is what a shape is recorded with.
 */
#include "engine/render/UiDrawList.h"

#include <algorithm>
#include <cmath>

namespace engine {

Affine2 Affine2::Rotate(float degrees) {
    // Screen y points down, so a counter-clockwise turn on screen is a negative angle here.
    float r = -degrees * kDeg2Rad;
    // A turn of 90 degrees gives cs = 0 and sn = -1, so the coefficients are 0, -1, 1, 0 with no
    // translation.
    float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

// Resets the geometry and the clip stack but keeps the solid texture, which need not be set again.
void UiDrawList::Clear() {
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    clips_.clear();
}

void UiDrawList::SetSolidTexture(const Texture* texture) {
    // A negative whiteTexel.x marks a texture without a white spot; such a texture counts as none.
    solid_ = texture && texture->whiteTexel.x >= 0 ? texture : nullptr;
}

// Each entry is already the intersection with the ones beneath it, so only the top one matters
// when drawing. With 0 to 100 on the stack, pushing 50 to 150 stores 50 to 100. A push that misses
// entirely is stored as an empty rectangle, never an inverted one, and still needs its PopClip.
void UiDrawList::PushClip(const DrawRect& r) {
    DrawRect c = r;
    if (!clips_.empty()) {
        const DrawRect& o = clips_.back();
        c = {std::max(c.x0, o.x0), std::max(c.y0, o.y0), std::min(c.x1, o.x1), std::min(c.y1, o.y1)};
        if (c.x1 < c.x0) c.x1 = c.x0;
        if (c.y1 < c.y0) c.y1 = c.y0;
    }
    clips_.push_back(c);
}

void UiDrawList::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
}

// Only the last command may be extended; reaching further back would change which shape covers
// which. A new command begins at the current end of the indices with a count of zero, so the
// caller must append its indices straight away and add them to indexCount. The reference lasts
// only until the next command is added.
UiDrawCommand& UiDrawList::CommandFor(const Texture* texture) {
    bool clipped = !clips_.empty();
    DrawRect clip = clipped ? clips_.back() : DrawRect{};
    if (!commands_.empty()) {
        UiDrawCommand& last = commands_.back();
        bool sameClip = last.clipped == clipped && (!clipped || (last.clip.x0 == clip.x0 && last.clip.y0 == clip.y0 &&
                                                                 last.clip.x1 == clip.x1 && last.clip.y1 == clip.y1));
        if (last.texture == texture && sameClip) return last;
    }
    commands_.push_back({texture, uint32_t(indices_.size()), 0, clipped, clip});
    return commands_.back();
}

// Draws a convex polygon as a fan around its first point: four points give the triangles 0 1 2 and
// 0 2 3. Fewer than three points, which a cut can leave, draw nothing and open no command.
void UiDrawList::Polygon(const Vec2* p, const Vec2* uv, int count, uint32_t color, const Texture* texture) {
    if (count < 3) return;
    UiDrawCommand& cmd = CommandFor(texture);
    uint32_t base = uint32_t(vertices_.size());
    for (int k = 0; k < count; ++k) vertices_.push_back({p[k].x, p[k].y, uv[k].x, uv[k].y, color});
    for (int k = 1; k + 1 < count; ++k) {
        indices_.push_back(base);
        indices_.push_back(base + k);
        indices_.push_back(base + k + 1);
    }
    cmd.indexCount += uint32_t(count - 2) * 3;
}

void UiDrawList::Quad(const Vec2 p[4], const Vec2 uv[4], uint32_t color, const Texture* texture) {
    Polygon(p, uv, 4, color, texture);
}

namespace {

// Cuts the convex polygon (p, uv) to the half-plane n . q >= d.
int ClipPolygon(const Vec2* p, const Vec2* uv, int count, Vec2 n, float d, Vec2* outP, Vec2* outUv) {
    // Walks the edges, keeping each corner inside and adding a point wherever an edge crosses the
    // line. The output must not overlap the input, which is still being read. One cut of a convex
    // polygon adds at most one corner, so the output needs room for count + 1.
    int out = 0;
    for (int k = 0; k < count; ++k) {
        int j = (k + 1) % count;
        float dk = n.x * p[k].x + n.y * p[k].y - d;
        float dj = n.x * p[j].x + n.y * p[j].y - d;
        if (dk >= 0) {
            outP[out] = p[k];
            outUv[out] = uv[k];
            ++out;
        }
        if ((dk >= 0) != (dj >= 0)) {
            // The two distances lie on different sides, so the divisor is not zero. With dk = 0.25
            // and dj = -0.75, t is 0.25, a quarter of the way along the edge. Texture coordinates
            // use the same t and stay matched to the picture.
            float t = dk / (dk - dj);
            outP[out] = p[k] + (p[j] - p[k]) * t;
            outUv[out] = uv[k] + (uv[j] - uv[k]) * t;
            ++out;
        }
    }
    return out;
}

}  // namespace

// Draws a rectangle, whole or partly filled, with the uv range stretched over its full size, so a
// partial fill uncovers the picture rather than squeezing it.
void UiDrawList::AddImage(const DrawRect& rect, const Affine2& toScreen, const Texture* texture, Color color,
                          const ImageFill& fill, DrawRect uv) {
    if (color.a <= 0 || rect.width() <= 0 || rect.height() <= 0) return;
    float amount = std::clamp(fill.amount, 0.0f, 1.0f);
    if (fill.method != FillMethod::None && amount <= 0) return;
    const uint32_t packed = PackRgba(color);
    // A plain colour borrows the white spot of the solid texture. All corners get the same uv, and
    // the shape can join a command that already uses that texture.
    if (!texture && solid_) {
        texture = solid_;
        uv = {solid_->whiteTexel.x, solid_->whiteTexel.y, solid_->whiteTexel.x, solid_->whiteTexel.y};
    }

    // Work in the unit square of the rectangle (0,0 bottom-left), cut by the fill,
    // then map to the element rectangle (y down) and on to the screen.
    Vec2 poly[12], polyUv[12];
    int count = 4;
    Vec2 unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        poly[k] = unit[k];
        polyUv[k] = unit[k];
    }
    Vec2 tmpP[12], tmpUv[12];
    // Cuts into the temporary arrays and copies back, because ClipPolygon cannot work in place.
    auto cut = [&](Vec2 n, float d) {
        count = ClipPolygon(poly, polyUv, count, n, d, tmpP, tmpUv);
        std::copy(tmpP, tmpP + count, poly);
        std::copy(tmpUv, tmpUv + count, polyUv);
    };

    auto emit = [&](const Vec2* p, const Vec2* puv, int n) {
        Vec2 screen[12], tex[12];
        for (int k = 0; k < n; ++k) {
            // The unit square has y up and the rectangle has y down, so unit y = 0 lands on
            // rect.y1, the bottom edge.
            Vec2 local{rect.x0 + p[k].x * rect.width(), rect.y1 - p[k].y * rect.height()};
            screen[k] = toScreen.Apply(local);
            tex[k] = {uv.x0 + puv[k].x * (uv.x1 - uv.x0), uv.y0 + puv[k].y * (uv.y1 - uv.y0)};
        }
        Polygon(screen, tex, n, packed, texture);
    };

    if (fill.method == FillMethod::Horizontal && amount < 1) {
        if (fill.origin == 0)
            cut({-1, 0}, -amount);  // x <= amount
        else
            cut({1, 0}, 1 - amount);  // x >= 1 - amount
    } else if (fill.method == FillMethod::Vertical && amount < 1) {
        // Origin 0 fills from the bottom and keeps y <= amount; any other origin fills from the
        // top and keeps y >= 1 - amount.
        if (fill.origin == 0)
            cut({0, -1}, -amount);
        else
            cut({0, 1}, 1 - amount);
    } else if (fill.method == FillMethod::Radial360 && amount < 1) {
        // A sweep around the centre starting at the origin's side, in slices of at
        // most 90 degrees so every piece stays convex.
        const float startAngles[4] = {-90, 0, 90, 180};  // bottom, right, top, left (y up)
        float start = startAngles[std::clamp(fill.origin, 0, 3)];
        float sweep = amount * 360.0f;
        float dir = fill.clockwise ? -1.0f : 1.0f;
        // An amount of 0.4 sweeps 144 degrees: one slice of 90 and one of 54. Clockwise from the
        // top these run from 90 to 0 and from 0 to -54. The small tolerance avoids a last sliver
        // caused by rounding.
        for (float done = 0; done < sweep - 1e-4f; done += 90.0f) {
            float a0 = (start + dir * done) * kDeg2Rad;
            float a1 = (start + dir * std::min(sweep, done + 90.0f)) * kDeg2Rad;
            if (dir < 0) std::swap(a0, a1);  // keep a0 -> a1 counter-clockwise
            Vec2 c{0.5f, 0.5f};
            // A slice is the square cut by two half-planes through the centre, one per ray. The
            // normals assume that a1 lies counter-clockwise of a0, hence the swap above.
            Vec2 n0{-std::sin(a0), std::cos(a0)};  // left of the ray at a0
            Vec2 n1{std::sin(a1), -std::cos(a1)};  // right of the ray at a1
            Vec2 sp[12], suv[12];
            int sc = 4;
            for (int k = 0; k < 4; ++k) sp[k] = suv[k] = unit[k];
            Vec2 tp[12], tuv[12];
            sc = ClipPolygon(sp, suv, sc, n0, n0.x * c.x + n0.y * c.y, tp, tuv);
            // The second cut writes back into sp and suv, which the first one has finished
            // reading.
            sc = ClipPolygon(tp, tuv, sc, n1, n1.x * c.x + n1.y * c.y, sp, suv);
            emit(sp, suv, sc);
        }
        return;
    }
    emit(poly, polyUv, count);
}

// Draws up to nine quads: the corners keep the size of the edges, while the sides and the middle
// stretch. Edges hold thicknesses, whereas uv and inner hold the outer and inner bounds in the
// texture.
void UiDrawList::AddSliced(const DrawRect& rect, const Affine2& toScreen, const Texture* texture, Color color,
                           const DrawRect& edges, const DrawRect& uv, const DrawRect& inner, bool fillCenter) {
    if (color.a <= 0 || rect.width() <= 0 || rect.height() <= 0) return;
    // Edges wider than the rectangle shrink in proportion, as a picture would.
    float sx = std::min(1.0f, rect.width() / std::max(1e-6f, edges.x0 + edges.x1));
    // Two edges of 10 in a height of 15 give 0.75, so each shrinks to 7.5 and the middle row
    // vanishes. The lower bound on the divisor covers edges of zero.
    float sy = std::min(1.0f, rect.height() / std::max(1e-6f, edges.y0 + edges.y1));
    // Screen columns and rows (y down), and the matching uv (v up: the top row is v1).
    const float xs[4] = {rect.x0, rect.x0 + edges.x0 * sx, rect.x1 - edges.x1 * sx, rect.x1};
    const float ys[4] = {rect.y0, rect.y0 + edges.y0 * sy, rect.y1 - edges.y1 * sy, rect.y1};
    // These do not shrink with the edges, so a squeezed border still shows its whole picture.
    const float us[4] = {uv.x0, inner.x0, inner.x1, uv.x1};
    const float vs[4] = {uv.y1, inner.y1, inner.y0, uv.y0};
    const uint32_t packed = PackRgba(color);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !fillCenter) continue;
            // Skips collapsed cells, such as those of an edge with zero thickness.
            if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
            Vec2 p[4] = {toScreen.Apply({xs[col], ys[row + 1]}), toScreen.Apply({xs[col + 1], ys[row + 1]}),
                         toScreen.Apply({xs[col + 1], ys[row]}), toScreen.Apply({xs[col], ys[row]})};
            Vec2 t[4] = {
                {us[col], vs[row + 1]}, {us[col + 1], vs[row + 1]}, {us[col + 1], vs[row]}, {us[col], vs[row]}};
            Quad(p, t, packed, texture);
        }
}

// Gives each corner its own colour, which the fades need. It always uses a null texture, not the
// solid one, so a textured shape before it means a new command.
void UiDrawList::ShadedTriangle(Vec2 a, Vec2 b, Vec2 c, uint32_t ca, uint32_t cb, uint32_t cc) {
    UiDrawCommand& cmd = CommandFor(nullptr);
    uint32_t base = uint32_t(vertices_.size());
    vertices_.push_back({a.x, a.y, 0, 0, ca});
    vertices_.push_back({b.x, b.y, 0, 0, cb});
    vertices_.push_back({c.x, c.y, 0, 0, cc});
    for (uint32_t k = 0; k < 3; ++k) indices_.push_back(base + k);
    cmd.indexCount += 3;
}

void UiDrawList::AddEdgeGlow(const DrawRect& r, const Affine2& toScreen, Color color, float depth) {
    if (color.a <= 0 || r.width() <= 0 || r.height() <= 0 || depth <= 0) return;
    // Capped at half the shorter side so that opposite edges meet at most in the middle: a 100 by
    // 40 rectangle with depth 30 uses 20.
    const float d = std::min({depth, r.width() * 0.5f, r.height() * 0.5f});
    auto at = [&](float x, float y) { return toScreen.Apply({x, y}); };
    auto tint = [&](float alpha) { return PackRgba({color.r, color.g, color.b, color.a * alpha}); };
    // A ring between the rectangle shrunk by `from` and by `to` pixels, with the opacity
    // going straight from `a0` to `a1` across it.
    auto ring = [&](float from, float to, float a0, float a1) {
        const uint32_t c0 = tint(a0), c1 = tint(a1);
        const float ox[2] = {r.x0 + from, r.x1 - from}, oy[2] = {r.y0 + from, r.y1 - from};
        const float ix[2] = {r.x0 + to, r.x1 - to}, iy[2] = {r.y0 + to, r.y1 - to};
        for (int k = 0; k < 2; ++k) {  // the sides between the corners
            // k = 0 is the top side and k = 1 the bottom; the second half of the loop does the
            // same for left and right. The points run from the outer edge to the inner one, so the
            // first two take c0 and the others c1.
            Vec2 a = at(ix[0], oy[k]), b = at(ix[1], oy[k]), c = at(ix[1], iy[k]), e = at(ix[0], iy[k]);
            ShadedTriangle(a, b, c, c0, c0, c1);
            ShadedTriangle(a, c, e, c0, c1, c1);
            a = at(ox[k], iy[0]), b = at(ox[k], iy[1]), c = at(ix[k], iy[1]), e = at(ix[k], iy[0]);
            ShadedTriangle(a, b, c, c0, c0, c1);
            ShadedTriangle(a, c, e, c0, c1, c1);
        }
        // Corners, cut along the diagonal from the outer to the inner corner: each half
        // fades towards one side, so every point takes its nearest edge.
        for (int kx = 0; kx < 2; ++kx)
            for (int ky = 0; ky < 2; ++ky) {
                // Both triangles share the diagonal, and each has its two outer points at c0 and
                // only the inner corner at c1.
                Vec2 outer = at(ox[kx], oy[ky]), inner = at(ix[kx], iy[ky]);
                ShadedTriangle(outer, at(ix[kx], oy[ky]), inner, c0, c0, c1);
                ShadedTriangle(outer, inner, at(ox[kx], iy[ky]), c0, c1, c0);
            }
    };
    // Two straight pieces follow (1 - t)^2, so the glow has no hard inner rim.
    ring(0, d * 0.5f, 1, 0.25f);
    // With t as the share of the depth, (1 - t)^2 is 0.25 halfway and 0 at the end. Both rings use
    // 0.25 where they meet, so there is no step between them.
    ring(d * 0.5f, d, 0.25f, 0);
}

// The left and right bars stop short of the top and bottom ones, so no corner is painted twice and
// a translucent frame keeps an even tone. With 0 to 100 and t = 2 they run from 2 to 98.
void UiDrawList::AddFrame(const DrawRect& r, const Affine2& toScreen, float t, Color color) {
    AddImage({r.x0, r.y0, r.x1, r.y0 + t}, toScreen, nullptr, color);
    AddImage({r.x0, r.y1 - t, r.x1, r.y1}, toScreen, nullptr, color);
    AddImage({r.x0, r.y0 + t, r.x0 + t, r.y1 - t}, toScreen, nullptr, color);
    AddImage({r.x1 - t, r.y0 + t, r.x1, r.y1 - t}, toScreen, nullptr, color);
}

// The fonts must be the ones the layout was built with, since the glyphs' texture coordinates
// point into those fonts' atlases.
void UiDrawList::AddText(const TextLayout& layout, const Affine2& toScreen, const Font& regular, const Font* bold,
                         float alpha) {
    for (const LaidGlyph& g : layout.glyphs()) {
        Color c = g.color;
        c.a *= alpha;
        if (c.a <= 0) continue;
        const Font& face = (g.bold && bold) ? *bold : regular;
        // Points start at the bottom left, where y1 pairs with v0, because y runs down and v runs
        // up. Only the two top points take the italic shear, so the glyph leans without leaving
        // its place.
        Vec2 p[4] = {toScreen.Apply({g.x0, g.y1}), toScreen.Apply({g.x1, g.y1}),
                     toScreen.Apply({g.x1 + g.italicShear, g.y0}), toScreen.Apply({g.x0 + g.italicShear, g.y0})};
        Vec2 uv[4] = {{g.u0, g.v0}, {g.u1, g.v0}, {g.u1, g.v1}, {g.u0, g.v1}};
        // Passes a plain pointer that owns nothing, so the atlas has to outlive the use of the
        // recorded commands. Letters in a row from one face share a command.
        Quad(p, uv, PackRgba(c), face.atlas().get());
    }
}

}  // namespace engine
