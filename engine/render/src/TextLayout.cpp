/*
 * Turns a string with optional inline tags into positioned glyph quads inside a box. ParseMarkup
 * first flattens the text into one styled character per code point, keeping nested tags on a small
 * style stack. Build then measures those characters with the font's advances, splits them into
 * lines, and walks the lines once more to place each visible glyph by the alignment. Lines refer
 * to characters by index, so the character list must stay unchanged between breaking and placing.
 * Coordinates are in the box's space with y pointing down.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/core/TextLines.h"

namespace engine {

namespace {

// Reads one code point at i, which must be below s.size(), and moves i forward by at least one
// byte, so a caller's loop always ends. The lead byte's top bits give the number of continuation
// bytes, each adding six bits. For the bytes C3 A9, extra is 1, cp starts as 3 and becomes (3 <<
// 6) | 0x29 = 0xE9.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // A sequence cut off by the end of the string gives one replacement character per byte, and
    // the loop below can index i + k without a check.
    if (extra > 0 && i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 0x2) {
            // Stop on the byte that broke the sequence rather than after it, since it may start a
            // valid character or a tag of its own.
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    return cp;
}

using engine::text::Trim;

// Folds case byte by byte. The casts matter because tolower is undefined for negative char values,
// which bytes above 0x7F can be.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ParseColorValue(std::string_view v, Color& out) {
    v = Trim(v);
    // The length test keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = Trim(v.substr(1, v.size() - 2));
    if (!v.empty() && v[0] == '#') {
        char buf[16];
        // ParseHex gets a terminated string, which a string_view does not promise, so the value is
        // copied. At most 15 characters fit beside the terminator; longer ones are refused.
        if (v.size() >= sizeof(buf)) return false;
        std::copy(v.begin(), v.end(), buf);
        buf[v.size()] = 0;
        return Color::ParseHex(buf, out);
    }
    return ColorFromName(v, out);
}

struct Style {
    Color color;
    bool hasColor = false;
    // Zero means that no size tag applies, and Build then uses the font size of the TextStyle.
    float size = 0;
    bool bold = false;
    bool italic = false;
};

// A small fixed stack: nesting deeper than this is not something texts do.
struct StyleStack {
    // Slot 0 holds the default style and is never popped, so top() is valid at any time. On a full
    // stack a push replaces the last slot and count stays 16.
    Style items[16];
    int count = 1;
    Style& top() { return items[count - 1]; }
    void push(const Style& s) {
        if (count < 16)
            items[count++] = s;
        else
            items[15] = s;
    }
    void pop() {
        if (count > 1) --count;
    }
};

}  // namespace

// Matches the whole name, ignoring case, and leaves out untouched when nothing fits. Named colours
// are opaque: "orange", 0xffa500, becomes 1, 165/255 (about 0.647), 0, with alpha 1.
bool ColorFromName(std::string_view name, Color& out) {
    struct Named {
        const char* name;
        uint32_t rgb;
    };
    static constexpr Named kNames[] = {
        {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
        {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
        {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
        {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
        {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
        {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
    };
    for (const Named& n : kNames)
        if (EqualsIgnoreCase(name, n.name)) {
            out = {((n.rgb >> 16) & 0xff) / 255.0f, ((n.rgb >> 8) & 0xff) / 255.0f, (n.rgb & 0xff) / 255.0f, 1};
            return true;
        }
    return false;
}

// Replaces the contents of out. A tag that is understood yields no character and only changes the
// stack; anything else that starts with '<' falls through to the decoder, so its text appears as
// written, bracket included.
void ParseMarkup(std::string_view text, bool richText, std::vector<StyledChar>& out) {
    out.clear();
    StyleStack stack;
    size_t i = 0;
    while (i < text.size()) {
        if (richText && text[i] == '<') {
            size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                bool ending = !tag.empty() && tag[0] == '/';
                // "a < b" is a comparison, not a tag: a tag's name follows the bracket at once.
                std::string_view name = ending ? tag.substr(1) : tag;
                // Emptying the tag makes the branches below skip it, so "< b>", "<>" and "</>"
                // stay visible text.
                if (name.empty() || std::isspace(static_cast<unsigned char>(name[0]))) tag = {};
                std::string_view body = Trim(ending ? tag.substr(1) : tag);
                size_t eq = body.find('=');
                std::string_view key = Trim(eq == std::string_view::npos ? body : body.substr(0, eq));
                std::string_view value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
                bool understood = false;
                if (tag.empty()) {
                } else if (ending) {
                    // A closing tag with nothing open is shown as written.
                    if (stack.count > 1 && (EqualsIgnoreCase(key, "color") || EqualsIgnoreCase(key, "b") ||
                                            EqualsIgnoreCase(key, "i") || EqualsIgnoreCase(key, "size"))) {
                        // Closing pops the innermost style without comparing names, so the tags
                        // are expected to nest.
                        stack.pop();
                        understood = true;
                    }
                } else if (EqualsIgnoreCase(key, "color") && eq != std::string_view::npos) {
                    Color c;
                    if (ParseColorValue(value, c)) {
                        // Each push is a full copy of the current style with one field changed.
                        // That is how a colour inside bold stays bold, and why a single pop
                        // restores everything.
                        Style s = stack.top();
                        s.color = c;
                        s.hasColor = true;
                        stack.push(s);
                        understood = true;
                    }
                } else if (EqualsIgnoreCase(key, "size") && eq != std::string_view::npos) {
                    std::string_view v = Trim(value);
                    char buf[32];
                    if (!v.empty() && v.size() < sizeof(buf)) {
                        std::copy(v.begin(), v.end(), buf);
                        buf[v.size()] = 0;
                        char* end = nullptr;
                        float size = std::strtof(buf, &end);
                        // strtof stops at the first character it cannot use, so "12px" gives 12.
                        // Sizes of zero or less are refused, as zero already stands for an unset
                        // size.
                        if (end != buf && size > 0) {
                            Style s = stack.top();
                            s.size = size;
                            stack.push(s);
                            understood = true;
                        }
                    }
                } else if (eq == std::string_view::npos && (EqualsIgnoreCase(key, "b") || EqualsIgnoreCase(key, "i"))) {
                    Style s = stack.top();
                    (EqualsIgnoreCase(key, "b") ? s.bold : s.italic) = true;
                    stack.push(s);
                    understood = true;
                }
                if (understood) {
                    i = close + 1;
                    continue;
                }
            }
        }
        char32_t cp = DecodeUtf8(text, i);
        const Style& s = stack.top();
        out.push_back({cp, s.color, s.hasColor, s.size, s.bold, s.italic});
    }
}

// Rebuilds everything from scratch: characters, lines, glyphs, preferred size and line count. A
// null bold font is allowed, and bold characters are then measured and drawn with the regular
// face.
void TextLayout::Build(const Font& regular, const Font* bold, std::string_view text, const TextStyle& style,
                       float width, float height) {
    ParseMarkup(text, style.richText, chars_);
    lines_.clear();
    glyphs_.clear();

    const Font& boldFace = bold ? *bold : regular;
    auto faceOf = [&](const StyledChar& c) -> const Font& { return c.bold ? boldFace : regular; };
    auto sizeOf = [&](const StyledChar& c) { return c.size > 0 ? c.size : style.fontSize; };
    auto advanceOf = [&](const StyledChar& c) {
        const Font& f = faceOf(c);
        // Glyph metrics are in pixels at the font's bake size, so they scale by wanted size over
        // bake size. An advance of 16 baked at 32 becomes 8 at size 16.
        return f.GetGlyph(c.codepoint).advance * sizeOf(c) / f.bakeSize();
    };

    // Break into lines: at '\n', and at the last blank before the width runs out.
    size_t lineStart = 0;
    float lineWidth = 0;
    size_t lastBreak = SIZE_MAX;  // index of the blank to break at
    float widthAtBreak = 0;
    // Closes the half-open range [lineStart, end); the caller moves lineStart on afterwards. The
    // largest character sets the height, always with the regular face's metrics, so bold text does
    // not shift the line spacing. An empty line takes the style's font size and keeps its height.
    auto closeLine = [&](size_t end, float w) {
        Line l{lineStart, end, w, 0, 0};
        float maxSize = 0;
        for (size_t k = lineStart; k < end; ++k) maxSize = std::max(maxSize, sizeOf(chars_[k]));
        if (maxSize == 0) maxSize = style.fontSize;
        l.height = regular.LineHeight() * maxSize / regular.bakeSize() * style.lineSpacing;
        l.ascent = regular.ascent() * maxSize / regular.bakeSize();
        lines_.push_back(l);
    };
    for (size_t k = 0; k < chars_.size(); ++k) {
        char32_t cp = chars_[k].codepoint;
        if (cp == '\n') {
            closeLine(k, lineWidth);
            lineStart = k + 1;
            lineWidth = 0;
            lastBreak = SIZE_MAX;
            continue;
        }
        float adv = advanceOf(chars_[k]);
        // k > lineStart leaves at least one character on each wrapped line, even in a box narrower
        // than a glyph. Blanks never trigger a break; they may hang over the edge. With advances
        // of 10 and width 35, "ab cd" reaches 30 after the blank, and 'c' would make 40, so the
        // line closes at the blank with width 20 and the next one starts at 'c'.
        if (style.wrap && width > 0 && lineWidth + adv > width && k > lineStart && cp != ' ') {
            if (lastBreak != SIZE_MAX) {
                closeLine(lastBreak, widthAtBreak);
                // The blank broken at belongs to neither line. The characters after it, already
                // counted on the old line, are measured again for the new one; the current
                // character is added at the end of the loop.
                lineStart = lastBreak + 1;
                lineWidth = 0;
                for (size_t j = lineStart; j < k; ++j) lineWidth += advanceOf(chars_[j]);
            } else {
                closeLine(k, lineWidth);  // one word wider than the box: cut it
                lineStart = k;
                lineWidth = 0;
            }
            lastBreak = SIZE_MAX;
        }
        if (cp == ' ') {
            lastBreak = k;
            widthAtBreak = lineWidth;
        }
        lineWidth += adv;
    }
    // The last line has no break of its own. Empty text therefore still gives one line, and a
    // final '\n' gives an empty last line.
    closeLine(chars_.size(), lineWidth);
    // Trailing blanks do not count towards a line's width when aligning.
    for (Line& l : lines_) {
        // Only the width shrinks; the range keeps its blanks, which do no harm when placed because
        // they come last.
        size_t e = l.last;
        while (e > l.first && chars_[e - 1].codepoint == ' ') {
            l.width -= advanceOf(chars_[e - 1]);
            --e;
        }
    }

    float total = 0;
    preferredWidth_ = 0;
    for (const Line& l : lines_) {
        total += l.height;
        preferredWidth_ = std::max(preferredWidth_, l.width);
    }
    preferredHeight_ = total;
    lineCount_ = int(lines_.size());

    // Alignment values run row by row: the remainder by 3 picks left, centre or right, the
    // quotient picks top, middle or bottom. Value 5 gives column 2 and row 1, the right side at
    // middle height.
    int col = int(style.alignment) % 3, row = int(style.alignment) / 3;
    // Text taller than the box makes y negative, so middle alignment overflows equally at both
    // ends and bottom alignment only at the top.
    float y = row == 0 ? 0 : row == 1 ? (height - total) * 0.5f : height - total;
    for (const Line& l : lines_) {
        float x = col == 0 ? 0 : col == 1 ? (width - l.width) * 0.5f : width - l.width;
        float baseline = y + l.ascent;
        for (size_t k = l.first; k < l.last; ++k) {
            const StyledChar& c = chars_[k];
            const Font& f = faceOf(c);
            float s = sizeOf(c) / f.bakeSize();
            const Glyph& g = f.GetGlyph(c.codepoint);
            // Glyphs with an empty box get no quad but still move the pen below.
            if (g.x1 > g.x0 && g.y1 > g.y0) {
                LaidGlyph lg;
                lg.x0 = x + g.x0 * s;
                lg.x1 = x + g.x1 * s;
                lg.y0 = baseline + g.y0 * s;
                lg.y1 = baseline + g.y1 * s;
                lg.u0 = g.u0, lg.v0 = g.v0, lg.u1 = g.u1, lg.v1 = g.v1;
                // A tag's colour replaces the style's colour, but its alpha is multiplied by the
                // style's, so fading the whole text fades tagged parts too.
                lg.color = c.hasColor ? Color(c.color.r, c.color.g, c.color.b, c.color.a * style.color.a) : style.color;
                // Set only when a real bold face was measured, because the texture coordinates
                // belong to that face's atlas.
                lg.bold = c.bold && bold != nullptr;
                // The top edge leans right by a fifth of the glyph's height: 4 pixels for a glyph
                // 20 high.
                lg.italicShear = c.italic ? (lg.y1 - lg.y0) * 0.2f : 0;
                glyphs_.push_back(lg);
            }
            x += g.advance * s;
        }
        y += l.height;
    }
}

}  // namespace engine
