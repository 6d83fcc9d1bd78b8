// engine/render Font: a TrueType face baked once into a glyph atlas (stb_truetype).
// The atlas is an ordinary Texture (white, coverage in alpha), so text draws with the
// same shader and batches as images. Baked: printable ASCII, Latin-1 (every letter of
// the Portuguese texts: á à â ã ç é ê í ó ô õ ú ü and capitals, ª º), typographic
// quotes and dashes, the ellipsis, bullets, arrows, a dropdown's triangle, the sharp sign
// and the euro.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

struct Glyph {
    // Quad relative to the pen on the baseline, in pixels at the bake size, y down.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Atlas coordinates, v = 0 at the atlas' bottom row.
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float advance = 0;
    char32_t codepoint = 0;
};

class Font {
public:
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kDefaultBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    // A missing or broken file is named in one error line and gives a placeholder font
    // whose every glyph is a visible hollow box; never null.
    static std::shared_ptr<Font> Load(const std::string& path, float bakePixelHeight = 48.0f);
    // The game's face (DejaVu Sans) and its bold cut, loaded once and shared.
    static std::shared_ptr<Font> Default();
    static std::shared_ptr<Font> DefaultBold();

    // A glyph the font lacks reads as the replacement box.
    const Glyph& GetGlyph(char32_t codepoint) const;
    bool HasGlyph(char32_t codepoint) const;

    float bakeSize() const { return bakeSize_; }
    float ascent() const { return ascent_; }    // pixels above the baseline at the bake size
    float descent() const { return descent_; }  // pixels below (positive)
    float lineGap() const { return lineGap_; }
    float LineHeight() const { return ascent_ + descent_ + lineGap_; }
    const std::shared_ptr<Texture>& atlas() const { return atlas_; }
    const std::string& path() const { return path_; }
    bool isPlaceholder() const { return placeholder_; }

private:
    static std::shared_ptr<Font> MakePlaceholder(const std::string& path, float bakeSize);

    std::string path_;
    float bakeSize_ = 48;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;
    bool placeholder_ = false;
    std::shared_ptr<Texture> atlas_;
    Glyph latin_[256];  // direct lookup for the common case
    bool hasLatin_[256] = {};
    std::vector<Glyph> extra_;  // sorted by codepoint
    Glyph missing_;
};

}  // namespace engine
