// engine/gl UiPainter: turns a scene's interface (engine/ui) into draw lists. Images
// (colour, picture, fill amount), raw-texture images, texts with colour markup, and
// through them buttons, toggles, sliders and open dropdown lists; group opacity is
// in each element's colour; an Animator on an element (or above it) adds its clip's
// scale and opacity (the prize panel's "show"). Layout is engine/ui's: anchors at the
// canvas's reference resolution, scaled to the window.
//
// Root canvases with a negative sortingOrder are drawn behind the 3D world (the sky
// gradient's raw image lives on one); all others are drawn over it.
//
// Pictures named by text are read once from the asset folder (or as a path) and
// kept; fonts likewise (empty name: DejaVu Sans). A missing file is named in one error
// line and drawn as a placeholder. No OpenGL here: the lists can be checked headless.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/UiDrawList.h"
#include "engine/ui/UiLayout.h"

namespace engine {
class Text;
}

namespace engine::gl {

class UiPainter {
public:
    // Fills `behind` and `over` (both cleared first) for a width x height screen.
    void Paint(Scene& scene, int width, int height, UiDrawList& behind, UiDrawList& over);

    std::shared_ptr<Texture> TextureNamed(const std::string& name);
    std::shared_ptr<Font> FontNamed(const std::string& name, bool bold);

private:
    struct CachedText {
        std::shared_ptr<Lifetime> owner;
        std::string text;
        float pixelSize = 0, width = 0, height = 0;
        int alignment = 0;
        bool richText = true;
        Color color;
        const Font* font = nullptr;
        TextLayout layout;
        int64_t lastFrame = 0;
    };
    struct AnimatedRoot {
        const Object* object;
        Vec2 pivot;  // screen pixels, y down
        float scale;
        float opacity;
    };
    const TextLayout& LayoutFor(const Text& text, const Font& regular, const Font* bold, float pixelSize, float w,
                                float h, Color color);
    void PaintItem(const UiDrawItem& item, int height, UiDrawList& out);
    // The picture an item is drawn with (the font's atlas for texts and plain colours).
    const void* PictureOf(const UiDrawItem& item);
    // Fills order_: the items grouped by picture where no overlap forbids it.
    void BatchByPicture();

    struct Group {
        const void* picture;
        bool behind;
    };
    std::vector<Group> groups_;
    std::vector<int> groupOf_;  // per item
    std::vector<Rect> rects_;   // per item: what it may cover, screen pixels
    std::vector<int> order_;    // the items in the order they are painted

    std::vector<UiDrawItem> items_;
    std::vector<AnimatedRoot> animated_;
    std::unordered_map<const Text*, CachedText> texts_;
    std::unordered_map<std::string, std::shared_ptr<Texture>> textures_;
    std::unordered_map<std::string, std::shared_ptr<Font>> fonts_;
    int64_t frame_ = 0;
};

}  // namespace engine::gl
