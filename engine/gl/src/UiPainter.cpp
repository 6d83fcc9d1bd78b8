/*
 * Turns a scene's interface elements into two draw lists, one for behind the world and one for
 * over it. Paint notes which elements an animation scales or fades, collects the items, has
 * BatchByPicture reorder them to save draw calls, and hands them to PaintItem, which adds text,
 * image or glow to a list. The animated elements must be gathered first, since both later steps
 * read them. Textures and fonts are cached by name and text layouts by element, so an unchanged
 * interface loads and lays out nothing anew. Item rectangles arrive with y up, while the lists
 * take y down.
 */
#include "engine/gl/UiPainter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/Assets.h"
#include "engine/core/Sort.h"
#include "engine/render/Animator.h"
#include "engine/render/RenderWorld.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace engine::gl {

namespace {

// Finds the file for a name by trying ever more guesses. For "coin" with "textures" and ".png"
// these are coin as given, then coin, textures/coin and textures/coin.png under the asset root;
// the first that exists wins.
std::string Resolve(const std::string& name, const char* folder, const char* extension) {
    namespace fs = std::filesystem;
    // With an error code exists() does not throw: a path that can't be examined counts as absent
    // and the search goes on.
    std::error_code ec;
    if (fs::exists(name, ec)) return name;
    fs::path root = Assets::Root();
    for (fs::path candidate : {root / name, root / folder / name, root / folder / (name + extension)})
        if (fs::exists(candidate, ec)) return candidate.string();
    return (root / folder / name).string();  // does not exist: the loader names it
}

// Any type but Filled gets a default ImageFill, so the fill fields of such an image have no effect
// even when set.
ImageFill FillOf(const Image& img) {
    ImageFill f;
    if (img.type != Image::Type::Filled) return f;
    switch (img.fillMethod) {
        case Image::FillMethod::Horizontal: f.method = FillMethod::Horizontal; break;
        case Image::FillMethod::Vertical: f.method = FillMethod::Vertical; break;
        default: f.method = FillMethod::Radial360; break;  // the quarter and half sweeps read as full turns
    }
    f.origin = img.fillOrigin;
    f.amount = img.fillAmount;
    f.clockwise = img.fillClockwise;
    return f;
}

}  // namespace

// The cache key is the name as asked, not the path found. Two spellings of one file therefore make
// two textures, and items using them are not batched together.
std::shared_ptr<Texture> UiPainter::TextureNamed(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    auto t = Texture::LoadPng(Resolve(name, "textures", ".png"));
    textures_.emplace(name, t);
    return t;
}

// An empty name means the built-in fonts, which bypass the cache. Otherwise a file at the given
// path comes first, then the system's DejaVu folder, then the asset root's fonts folder.
std::shared_ptr<Font> UiPainter::FontNamed(const std::string& name, bool bold) {
    if (name.empty()) return bold ? Font::DefaultBold() : Font::Default();
    // The two weights of a name need separate entries: the added character keeps bold "Title" from
    // finding the regular "Title".
    std::string key = bold ? name + "\x01" : name;
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    std::string file = name;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        // For bold "DejaVuSans" this gives DejaVuSans-Bold.ttf. The weight enters the file name
        // only here; in the other places the name is looked up as it is.
        std::string dejavu = std::string("/usr/share/fonts/truetype/dejavu/") + name + (bold ? "-Bold" : "") + ".ttf";
        file = std::filesystem::exists(dejavu, ec) ? dejavu : Resolve(name, "fonts", ".ttf");
    }
    auto f = Font::Load(file);
    fonts_.emplace(key, f);
    return f;
}

// Keeps one layout per text element and rebuilds it when an input differs from the stored copy.
// The bold font is not compared: PaintItem takes both fonts from the same name, so the regular one
// stands for the pair. The reference points into the cache, so use it before the next call for the
// same text.
const TextLayout& UiPainter::LayoutFor(const Text& text, const Font& regular, const Font* bold, float px, float w,
                                       float h, Color color) {
    // Makes an empty entry on first sight. The key is an address, which a later Text may occupy
    // again, so the lifetime is compared as well. Colour belongs to the layout too: a fading text
    // is laid out anew whenever its alpha changes.
    CachedText& c = texts_[&text];
    bool same = c.owner == text.lifetime() && c.font == &regular && c.text == text.text && c.pixelSize == px &&
                c.width == w && c.height == h && c.alignment == int(text.alignment) && c.richText == text.richText &&
                c.color == color;
    // Stamped on a hit as well as on a rebuild, because Paint drops entries whose stamp is more
    // than 300 paints old.
    c.lastFrame = frame_;
    if (same) return c.layout;
    c.owner = text.lifetime();
    c.font = &regular;
    c.text = text.text;
    c.pixelSize = px;
    c.width = w;
    c.height = h;
    c.alignment = int(text.alignment);
    c.richText = text.richText;
    c.color = color;
    TextStyle style;
    style.fontSize = px;
    // The alignment goes over as a number, so a value must mean the same anchor on both sides.
    style.alignment = TextAnchor(int(text.alignment));
    style.richText = text.richText;
    style.color = color;
    c.layout.Build(regular, bold, text.text, style, w, h);
    return c.layout;
}

// Adds one item to the list. screenH must be the height the item was placed for, as it flips y: on
// a screen 600 high, a rectangle with y 100 and height 50 becomes 450 to 500, top to bottom.
void UiPainter::PaintItem(const UiDrawItem& item, int screenH, UiDrawList& out) {
    const Graphic& g = *item.graphic;
    Color color = item.color;
    // Screen rectangle, y down.
    DrawRect r{item.screenRect.x, screenH - item.screenRect.yMax(), item.screenRect.xMax(),
               screenH - item.screenRect.y};
    Vec2 pivot{item.pivot.x, screenH - item.pivot.y};
    // Just the turn about z is used. The transform moves the pivot to the origin, turns, and moves
    // back, so the pivot stays put; a tiny angle skips this.
    float angle = item.rotation.EulerAngles().z;
    Affine2 toScreen;
    if (std::fabs(angle) > 1e-3f)
        toScreen =
            Affine2::Translate(pivot.x, pivot.y) * Affine2::Rotate(angle) * Affine2::Translate(-pivot.x, -pivot.y);

    // The nearest animated element at or above this one scales about its pivot;
    // every animated one's opacity multiplies in.
    bool scaled = false;
    // Walks from the element up to the root. Opacities multiply, so 0.5 on a panel and 0.5 on its
    // label leave the label at 0.25.
    for (const Transform* t = &g.transform(); t; t = t->parent())
        for (const AnimatedRoot& a : animated_)
            if (a.object == &t->gameObject()) {
                color.a *= a.opacity;
                if (!scaled && a.scale != 1) {
                    // Multiplied on the left, so the scale acts after the element's own turn. The
                    // animated pivot is already y down, flipped in Paint.
                    toScreen = Affine2::Translate(a.pivot.x, a.pivot.y) * Affine2::Scale(a.scale, a.scale) *
                               Affine2::Translate(-a.pivot.x, -a.pivot.y) * toScreen;
                    scaled = true;
                }
            }
    // Checked after the walk, since a parent's opacity may have brought alpha to zero. A text
    // skipped here does not renew its cache stamp.
    if (color.a <= 0) return;

    if (auto* text = dynamic_cast<const Text*>(&g)) {
        UiPlacement place = UiLayout::Place(text->gameObject());
        // Font size goes from interface units to pixels: 20 units at 1.5 pixels a unit is 30. An
        // animation's scale is left to the transform, so scaling a text does not rebuild its
        // layout.
        float px = text->fontSize * place.unitsToPixels.y;
        if (px <= 0.5f || text->text.empty()) return;
        auto regular = FontNamed(text->font, false);
        auto bold = FontNamed(text->font, true);
        const TextLayout& layout = LayoutFor(*text, *regular, bold.get(), px, r.width(), r.height(), color);
        // The layout is moved to the rectangle's top left corner first, then turned and scaled
        // with it.
        out.AddText(layout, toScreen * Affine2::Translate(r.x0, r.y0), *regular, bold.get(), 1);
        return;
    }
    if (auto* raw = dynamic_cast<const RawImage*>(&g)) {
        // A texture set directly wins over a name; PictureOf makes the same choice.
        std::shared_ptr<Texture> tex = raw->texture;
        if (!tex && !raw->textureName.empty()) tex = TextureNamed(raw->textureName);
        DrawRect uv{raw->uvRect.x, raw->uvRect.y, raw->uvRect.xMax(), raw->uvRect.yMax()};
        out.AddImage(r, toScreen, tex.get(), color, {}, uv);
        return;
    }
    if (auto* glow = dynamic_cast<const EdgeGlow*>(&g)) {
        UiPlacement place = UiLayout::Place(glow->gameObject());
        out.AddEdgeGlow(r, toScreen, color, glow->depth * place.unitsToPixels.y);
        return;
    }
    if (auto* img = dynamic_cast<const Image*>(&g)) {
        std::shared_ptr<Texture> tex = img->sprite.texture;
        if (!tex && !img->sprite.textureName.empty()) tex = TextureNamed(img->sprite.textureName);
        DrawRect uv{0, 0, 1, 1};
        // A sprite rectangle in texels becomes fractions of the texture: x 64 and width 32 in a
        // picture 256 wide give 0.25 to 0.375. Without a size the whole picture is used.
        if (tex && img->sprite.rect.width > 0 && img->sprite.rect.height > 0) {
            const Rect& s = img->sprite.rect;
            uv = {s.x / tex->width(), s.y / tex->height(), s.xMax() / tex->width(), s.yMax() / tex->height()};
        }
        const float* b = img->sprite.border;
        // A sliced image without a texture or a border falls through to the plain drawing below.
        if (img->type == Image::Type::Sliced && tex && b[0] + b[1] + b[2] + b[3] > 0) {
            // Border texels to screen pixels: a sprite of 100 texels a unit shows one
            // texel per interface unit.
            UiPlacement place = UiLayout::Place(img->gameObject());
            float ppu = img->sprite.pixelsPerUnit > 0 ? img->sprite.pixelsPerUnit : 100.0f;
            // With a border of 12 texels, 200 texels a unit and 2 pixels per interface unit, the
            // edge is 12 x 2 x 100 / 200 = 12 pixels.
            float kx = place.unitsToPixels.x * 100.0f / ppu, ky = place.unitsToPixels.y * 100.0f / ppu;
            // The border runs left, bottom, right, top. On the y down screen the top comes first,
            // hence b[3] before b[1]; the texture rectangle below has its bottom first.
            DrawRect edges{b[0] * kx, b[3] * ky, b[2] * kx, b[1] * ky};
            float tw = float(tex->width()), th = float(tex->height());
            DrawRect inner{uv.x0 + b[0] / tw, uv.y0 + b[1] / th, uv.x1 - b[2] / tw, uv.y1 - b[3] / th};
            out.AddSliced(r, toScreen, tex.get(), color, edges, uv, inner, img->fillCenter);
            return;
        }
        if (img->preserveAspect && tex) {
            float pw = (uv.x1 - uv.x0) * tex->width(), ph = (uv.y1 - uv.y0) * tex->height();
            if (pw > 0 && ph > 0) {
                // The smaller ratio makes the picture fit both ways: 200 x 100 in a 300 x 300
                // rectangle gives min(1.5, 3), so it is drawn 300 x 150 about the centre.
                float s = std::min(r.width() / pw, r.height() / ph);
                float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
                r = {cx - pw * s * 0.5f, cy - ph * s * 0.5f, cx + pw * s * 0.5f, cy + ph * s * 0.5f};
            }
        }
        out.AddImage(r, toScreen, tex.get(), color, FillOf(*img), uv);
    }
}

// Names the picture an item will be drawn with, as an identity to compare. It must agree with the
// branches of PaintItem, or grouping no longer saves draw calls. Items without a texture count as
// the default font's atlas, which Paint sets as the solid texture, so plain panels can join that
// font's text.
const void* UiPainter::PictureOf(const UiDrawItem& item) {
    const Graphic& g = *item.graphic;
    const void* solid = Font::Default()->atlas().get();
    if (auto* text = dynamic_cast<const Text*>(&g)) return FontNamed(text->font, false)->atlas().get();
    if (auto* raw = dynamic_cast<const RawImage*>(&g)) {
        const Texture* tex = raw->texture               ? raw->texture.get()
                             : raw->textureName.empty() ? nullptr
                                                        : TextureNamed(raw->textureName).get();
        return tex ? tex : solid;
    }
    if (dynamic_cast<const EdgeGlow*>(&g)) return &g;  // drawn its own way: joins nothing
    if (auto* img = dynamic_cast<const Image*>(&g)) {
        const Texture* tex = img->sprite.texture               ? img->sprite.texture.get()
                             : img->sprite.textureName.empty() ? nullptr
                                                               : TextureNamed(img->sprite.textureName).get();
        return tex ? tex : solid;
    }
    // PaintItem has no branch for other types and adds nothing for them; their own address keeps
    // them apart.
    return &g;
}

// Each change of picture costs a draw call, and a software renderer pays dearly for
// each. An item may be drawn earlier, with an earlier group of items of its picture,
// when nothing drawn after that group overlaps it: the screen shows the same, and a
// list of cards (picture, texts, picture, texts...) takes a few draw calls instead of
// a few per card.
void UiPainter::BatchByPicture() {
    constexpr float kEverywhere = 1e9f;
    groups_.clear();
    // These arrays run parallel to items_. Values left from the last frame do no harm, as the loop
    // reads just the entries before i, which it has already written.
    groupOf_.resize(items_.size());
    order_.resize(items_.size());
    rects_.resize(items_.size());
    // Strict comparisons: neighbours that merely share an edge don't overlap and stay free to be
    // regrouped.
    auto overlaps = [](const Rect& a, const Rect& b) {
        return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
    };
    for (size_t i = 0; i < items_.size(); ++i) {
        const UiDrawItem& item = items_[i];
        order_[i] = static_cast<int>(i);
        const void* picture = PictureOf(item);
        const bool behind = item.sortingOrder < 0;
        Rect r = item.screenRect;
        // A word too long for its line runs past the rectangle's sides, by about a letter;
        // a turned element covers the circle its corners sweep.
        if (auto* text = dynamic_cast<const Text*>(item.graphic)) {
            const float pad = text->fontSize * UiLayout::Place(text->gameObject()).unitsToPixels.y;
            r = {r.x - pad, r.y, r.width + 2 * pad, r.height};
        }
        if (std::fabs(item.rotation.EulerAngles().z) > 1e-3f) {
            // The distance from the pivot to the farthest corner. A 40 x 50 rectangle with its
            // pivot 10 in from both low sides gives hypot(30, 40) = 50, so a square of side 100
            // about the pivot.
            const float reach = std::hypot(std::max(item.pivot.x - r.x, r.xMax() - item.pivot.x),
                                           std::max(item.pivot.y - r.y, r.yMax() - item.pivot.y));
            r = {item.pivot.x - reach, item.pivot.y - reach, 2 * reach, 2 * reach};
        }
        // Scaled by an animation: where it lands is the painter's to work out, so it is
        // taken to cover the whole screen.
        for (const Transform* t = &item.graphic->transform(); t; t = t->parent())
            for (const AnimatedRoot& a : animated_)
                if (a.object == &t->gameObject() && a.scale != 1)
                    r = {-kEverywhere, -kEverywhere, 2 * kEverywhere, 2 * kEverywhere};
        rects_[i] = r;
        // The latest group holding something this item covers: it must be drawn after it.
        int after = 0;
        // Items behind and over the world go to separate lists, so they never hold each other
        // back. Joining the found group itself is allowed, because order within a group is kept.
        for (size_t j = 0; j < i; ++j)
            if ((items_[j].sortingOrder < 0) == behind && groupOf_[j] > after && overlaps(rects_[j], r))
                after = groupOf_[j];
        int target = -1;
        // Two separate cards, each a picture with text on it, show the effect: the first makes
        // groups 0 and 1, the second picture covers nothing and joins 0, and its text, held back
        // just by 0, joins 1.
        for (int g = after; g < static_cast<int>(groups_.size()); ++g)
            if (groups_[static_cast<size_t>(g)].picture == picture &&
                groups_[static_cast<size_t>(g)].behind == behind) {
                target = g;
                break;
            }
        if (target < 0) {
            groups_.push_back({picture, behind});
            target = static_cast<int>(groups_.size()) - 1;
        }
        groupOf_[i] = target;
    }
    // Items of one group may overlap, so they must keep their collected order: the sort has to be
    // stable.
    InsertionSort(order_.begin(), order_.end(),
                  [&](int a, int b) { return groupOf_[static_cast<size_t>(a)] < groupOf_[static_cast<size_t>(b)]; });
}

// Both lists are cleared before the size check, so a minimized window yields empty lists and not
// the last frame's.
void UiPainter::Paint(Scene& scene, int width, int height, UiDrawList& behind, UiDrawList& over) {
    behind.Clear();
    over.Clear();
    // Panels and the default font's text share one draw call.
    const Texture* solid = Font::Default()->atlas().get();
    behind.SetSolidTexture(solid);
    over.SetSolidTexture(solid);
    ++frame_;
    if (width <= 0 || height <= 0) return;

    animated_.clear();
    if (const RenderWorld* world = scene.FindSystem<RenderWorld>())
        for (const Animator* a : world->animators()) {
            const AnimatedPose& p = a->pose();
            // An animator at rest changes nothing, and leaving it out shortens the searches made
            // per item and ancestor.
            if (p.scale == 1 && p.opacity == 1) continue;
            const engine::UiRect* rect = a->gameObject().GetComponent<engine::UiRect>();
            if (!rect) continue;
            UiPlacement place = UiLayout::Place(a->gameObject());
            // The pivot is a fraction of the rectangle: 0.5 across one at x 100 and 200 wide is x
            // 200. Its y is flipped when stored, to match PaintItem.
            Vec2 pv{place.rect.x + place.rect.width * rect->pivot.x, place.rect.y + place.rect.height * rect->pivot.y};
            animated_.push_back({&a->gameObject(), {pv.x, height - pv.y}, p.scale, p.opacity});
        }

    UiLayout::CollectDrawList(scene, items_);
    // Needs items_ and animated_ from above, and fills the order_ that the loop below follows.
    BatchByPicture();
    for (int i : order_) {
        const UiDrawItem& item = items_[static_cast<size_t>(i)];
        PaintItem(item, height, item.sortingOrder < 0 ? behind : over);
    }

    // Forget texts not drawn for a while (their objects are gone or hidden).
    if (frame_ % 300 == 0)
        for (auto it = texts_.begin(); it != texts_.end();)
            it = (frame_ - it->second.lastFrame > 300) ? texts_.erase(it) : std::next(it);
}

}  // namespace engine::gl
