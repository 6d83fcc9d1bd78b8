// engine/render TextLayout: rich text markup and the placing of glyphs in a rectangle.
// Markup: <color=name> or <color=#RRGGBB[AA]> ... </color>, <b>, <i>, <size=N>;
// blanks around a tag's value are forgiven ("<color= yellow>"). A tag that is not
// understood is shown as typed, so a mistake in a text is visible, not swallowed.
// Layout output is in pixels, origin at the rectangle's top-left, y down.
#pragma once
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Font.h"

namespace engine {

struct StyledChar {
    char32_t codepoint = 0;
    Color color;
    bool hasColor = false;  // false: the text's own colour
    float size = 0;         // 0: the text's own size
    bool bold = false;
    bool italic = false;
};

// Decodes UTF-8 (bad bytes read as U+FFFD) and, when `richText`, the markup.
// `out` is cleared first; reusing it keeps the frame loop free of allocation.
void ParseMarkup(std::string_view text, bool richText, std::vector<StyledChar>& out);
// The colour names the markup knows (red, green, aqua, yellow, orange, ...).
bool ColorFromName(std::string_view name, Color& out);

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct TextStyle {
    float fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool richText = true;
    float lineSpacing = 1;
    Color color = Color::Black();
};

struct LaidGlyph {
    float x0, y0, x1, y1;  // pixels, y down
    float u0, v0, u1, v1;
    Color color;
    bool bold;          // taken from the bold face's atlas
    float italicShear;  // pixels the top edge leans right
};

class TextLayout {
public:
    // Lays `text` out inside width x height. `bold` may be null (bold then uses the
    // regular face). Allocation happens only while the buffers grow.
    void Build(const Font& regular, const Font* bold, std::string_view text, const TextStyle& style, float width,
               float height);

    const std::vector<LaidGlyph>& glyphs() const { return glyphs_; }
    int lineCount() const { return lineCount_; }
    // The width of the longest line and the height of all lines, unwrapped width
    // being what the text would need on one line each.
    float preferredWidth() const { return preferredWidth_; }
    float preferredHeight() const { return preferredHeight_; }

private:
    struct Line {
        size_t first, last;  // [first, last) in chars_
        float width;
        float height;
        float ascent;
    };
    std::vector<StyledChar> chars_;
    std::vector<Line> lines_;
    std::vector<LaidGlyph> glyphs_;
    int lineCount_ = 0;
    float preferredWidth_ = 0, preferredHeight_ = 0;
};

}  // namespace engine
