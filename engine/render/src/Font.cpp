#include "engine/render/Font.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include "engine/core/Log.h"

namespace engine {

namespace {

// A run of consecutive code points: {0x2018, 6} covers 0x2018 to 0x201D.
struct Range {
    char32_t first;
    int count;
};

// What the game's texts can hold; see the header.
constexpr Range kRanges[] = {
    {0x20, 95},   // ASCII
    {0xA0, 96},   // Latin-1
    {0x2013, 2},  // en and em dash
    {0x2018, 6},  // quotes
    {0x2022, 1},  // bullet
    {0x2026, 1},  // ellipsis
    {0x20AC, 1},  // euro
    {0x2190, 4},  // arrows
    {0x25BC, 1},  // the down-pointing triangle of a dropdown
    {0x266F, 1},  // sharp sign
    {0xFFFD, 1},  // replacement, used for anything else
};

constexpr int kAtlasSize = 1024;
// Taken off the height given to the packer, 1024 - 4 = 1020 rows, so no glyph can land on the
// white corner.
constexpr int kWhiteRows = 4;

}  // namespace

const Glyph& Font::GetGlyph(char32_t cp) const {
    if (cp < 256) return hasLatin_[cp] ? latin_[cp] : missing_;
    auto it =
        std::lower_bound(extra_.begin(), extra_.end(), cp, [](const Glyph& g, char32_t c) { return g.codepoint < c; });
    return (it != extra_.end() && it->codepoint == cp) ? *it : missing_;
}

// Compares addresses, since only the fallback returns missing_ itself. U+FFFD is stored as
// missing_, so it needs its own test.
bool Font::HasGlyph(char32_t cp) const { return &GetGlyph(cp) != &missing_ || cp == 0xFFFD; }

std::shared_ptr<Font> Font::MakePlaceholder(const std::string& path, float bakeSize) {
    auto f = std::make_shared<Font>();
    f->path_ = path;
    f->placeholder_ = true;
    f->bakeSize_ = bakeSize;
    f->ascent_ = bakeSize * 0.8f;
    f->descent_ = bakeSize * 0.2f;
    f->lineGap_ = 0;
    // A hollow box, two pixels thick, in a 16 x 16 atlas.
    auto atlas = std::make_shared<Texture>(16, 16, Color(1, 1, 1, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x < 2 || y < 2 || x > 13 || y > 13) atlas->SetPixel(x, y, Color::White());
    atlas->filterMode = FilterMode::Bilinear;
    atlas->wrapMode = WrapMode::Clamp;
    atlas->name = "placeholder font";
    f->atlas_ = atlas;
    Glyph box;
    box.x0 = bakeSize * 0.05f;
    box.x1 = bakeSize * 0.55f;
    box.y0 = -bakeSize * 0.7f;
    box.y1 = 0;
    box.u0 = 0, box.v0 = 0, box.u1 = 1, box.v1 = 1;
    box.advance = bakeSize * 0.6f;
    f->missing_ = box;
    // Spaces stay spaces, so the layout of the text still reads.
    Glyph space = box;
    space.x0 = space.x1 = space.y0 = space.y1 = 0;
    space.codepoint = ' ';
    f->latin_[static_cast<unsigned char>(' ')] = space;
    f->hasLatin_[static_cast<unsigned char>(' ')] = true;
    return f;
}

std::shared_ptr<Font> Font::Load(const std::string& path, float bakeSize) {
    // Read whole: a character at a time, a font of 700 KB took a few milliseconds of every start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> ttf;
    if (in) {
        const std::streamoff size = in.tellg();
        in.seekg(0);
        if (size > 0) ttf.resize(static_cast<std::size_t>(size));
        if (!ttf.empty() && !in.read(reinterpret_cast<char*>(ttf.data()), size)) ttf.clear();
    }
    stbtt_fontinfo info;
    if (ttf.empty() || stbtt_GetFontOffsetForIndex(ttf.data(), 0) < 0 ||
        !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        Log::Error("Font \"" + path + "\" could not be read; text shows as boxes");
        return MakePlaceholder(path, bakeSize);
    }

    std::vector<unsigned char> coverage(size_t(kAtlasSize) * kAtlasSize);
    stbtt_pack_context pack;
    std::vector<stbtt_pack_range> ranges;
    std::vector<std::vector<stbtt_packedchar>> packed;
    for (const Range& r : kRanges) packed.emplace_back(r.count);
    for (size_t i = 0; i < std::size(kRanges); ++i) {
        stbtt_pack_range pr{};
        pr.font_size = bakeSize;
        pr.first_unicode_codepoint_in_range = int(kRanges[i].first);
        pr.num_chars = kRanges[i].count;
        pr.chardata_for_range = packed[i].data();
        ranges.push_back(pr);
    }
    // Glyphs go above the last kWhiteRows rows, whose corner is kept plain white.
    bool ok = stbtt_PackBegin(&pack, coverage.data(), kAtlasSize, kAtlasSize - kWhiteRows, kAtlasSize, 1, nullptr) != 0;
    if (ok) {
        stbtt_PackSetOversampling(&pack, 1, 1);
        ok = stbtt_PackFontRanges(&pack, ttf.data(), 0, ranges.data(), int(ranges.size())) != 0;
        stbtt_PackEnd(&pack);
    }
    if (!ok) {
        Log::Error("Font \"" + path + "\" could not be baked; text shows as boxes");
        return MakePlaceholder(path, bakeSize);
    }

    auto f = std::make_shared<Font>();
    f->path_ = path;
    f->bakeSize_ = bakeSize;
    float scale = stbtt_ScaleForPixelHeight(&info, bakeSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    f->ascent_ = asc * scale;
    f->descent_ = -desc * scale;
    f->lineGap_ = gap * scale;

    // The texture is only as tall as the glyphs packed into it (with a row of the
    // packer's padding under them) and the white rows: the glyphs fill about a third of
    // the packing area, and every row costs 4 KiB here, as much again in the driver and a
    // third more for the mipmaps.
    int glyphRows = 0;
    for (const auto& range : packed)
        for (const stbtt_packedchar& pc : range) glyphRows = std::max(glyphRows, int(pc.y1));
    // Cut by whole 128-row steps, so that the mipmaps down to 8 x 8 texels average the same
    // rows together as the full atlas's do and small text looks the same.
    constexpr int kCutStep = 128;
    const int spare = std::max(0, kAtlasSize - (glyphRows + 1 + kWhiteRows));
    const int height = kAtlasSize - spare / kCutStep * kCutStep;
    // Coverage rows come top first; the texture's row 0 is the bottom, white in its corner.
    auto atlas = std::make_shared<Texture>(kAtlasSize, height, Color(1, 1, 1, 0));
    uint8_t* px = atlas->data();
    for (int y = 0; y < height - kWhiteRows; ++y) {
        const unsigned char* row = &coverage[size_t(y) * kAtlasSize];
        uint8_t* out = &px[size_t(height - 1 - y) * kAtlasSize * 4];
        for (int x = 0; x < kAtlasSize; ++x) out[size_t(x) * 4 + 3] = row[x];
    }
    for (int y = 0; y < kWhiteRows; ++y)
        for (int x = 0; x < kWhiteRows; ++x) px[(size_t(y) * kAtlasSize + x) * 4 + 3] = 255;
    atlas->whiteTexel = {0.5f * kWhiteRows / kAtlasSize, 0.5f * kWhiteRows / float(height)};
    atlas->filterMode = FilterMode::Bilinear;
    atlas->wrapMode = WrapMode::Clamp;
    atlas->mipmaps = true;  // text is drawn well below the bake size too
    atlas->name = path;
    f->atlas_ = atlas;

    const float inv = 1.0f / kAtlasSize, invHeight = 1.0f / float(height);
    for (size_t i = 0; i < std::size(kRanges); ++i)
        for (int k = 0; k < kRanges[i].count; ++k) {
            const stbtt_packedchar& pc = packed[i][k];
            Glyph g;
            g.codepoint = kRanges[i].first + k;
            g.x0 = pc.xoff;
            g.y0 = pc.yoff;
            g.x1 = pc.xoff2;
            g.y1 = pc.yoff2;
            g.u0 = pc.x0 * inv;
            g.u1 = pc.x1 * inv;
            g.v0 = 1.0f - pc.y1 * invHeight;
            g.v1 = 1.0f - pc.y0 * invHeight;
            g.advance = pc.xadvance;
            bool present = stbtt_FindGlyphIndex(&info, int(g.codepoint)) != 0 || g.codepoint == ' ';
            if (g.codepoint == 0xFFFD) {
                f->missing_ = g;
            } else if (!present) {
                continue;
            } else if (g.codepoint < 256) {
                f->latin_[g.codepoint] = g;
                f->hasLatin_[g.codepoint] = true;
            } else {
                f->extra_.push_back(g);
            }
        }
    std::sort(f->extra_.begin(), f->extra_.end(),
              [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; });
    return f;
}

// Loaded at the first call and shared from then on; a failed load is kept too, so its boxes stay
// until the program ends.
std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> font = Load(kDefaultPath);
    return font;
}

std::shared_ptr<Font> Font::DefaultBold() {
    static std::shared_ptr<Font> font = Load(kDefaultBoldPath);
    return font;
}

}  // namespace engine
