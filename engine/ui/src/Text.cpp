/*
 * Turns text with colour, bold and italic tags into runs of one style each. ParseTextMarkup scans
 * once, gathering plain characters in a piece; at each tag it accepts, it closes the piece under
 * the style so far and then changes the style. ReadTag only recognises a tag and reads its colour,
 * while the parser decides whether a closing tag has anything to close. What isn't accepted stays
 * in the text as typed. StripTextMarkup uses the same parser, so plain and styled text agree.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

struct Named {
    const char* name;
    Color color;
};

// Names must be in lower case here, since ParseColorName lowers the input before comparing.
constexpr Named kNames[] = {
    {"red", {1, 0, 0}},
    {"green", {0, 128 / 255.f, 0}},
    {"lime", {0, 1, 0}},
    {"blue", {0, 0, 1}},
    {"yellow", {1, 1, 0}},
    {"aqua", {0, 1, 1}},
    {"cyan", {0, 1, 1}},
    {"orange", {1, 165 / 255.f, 0}},
    {"white", {1, 1, 1}},
    {"black", {0, 0, 0}},
    {"grey", {.5f, .5f, .5f}},
    {"gray", {.5f, .5f, .5f}},
    {"magenta", {1, 0, 1}},
    {"fuchsia", {1, 0, 1}},
    {"purple", {128 / 255.f, 0, 128 / 255.f}},
    {"brown", {165 / 255.f, 42 / 255.f, 42 / 255.f}},
    {"silver", {192 / 255.f, 192 / 255.f, 192 / 255.f}},
    {"maroon", {128 / 255.f, 0, 0}},
    {"navy", {0, 0, 128 / 255.f}},
    {"olive", {128 / 255.f, 128 / 255.f, 0}},
    {"teal", {0, 128 / 255.f, 128 / 255.f}},
    {"lightblue", {173 / 255.f, 216 / 255.f, 230 / 255.f}},
    {"darkblue", {0, 0, 160 / 255.f}},
};

// Quotes needn't match and may mix with spaces, so "red' gives red. The casts matter because
// isspace is undefined for a negative char.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.front())) || s.front() == '"' || s.front() == '\''))
        s.remove_prefix(1);
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == '"' || s.back() == '\''))
        s.remove_suffix(1);
    return s;
}

bool ParseColorValue(std::string_view v, Color& out) {
    v = Trim(v);
    if (v.empty()) return false;
    if (v.front() == '#') {
        if (v.size() != 7 && v.size() != 9) return false;
        // The view need not end in a NUL, which a C string needs, hence the copy.
        std::string s(v);
        return Color::ParseHex(s.c_str(), out);
    }
    return ParseColorName(v, out);
}

struct Style {
    Color color;
    bool bold, italic;
};

enum class Tag { None, ColorOpen, ColorClose, BoldOpen, BoldClose, ItalicOpen, ItalicClose };

// Reads the tag starting at text[i] ('<'); `len` is its length.
Tag ReadTag(std::string_view text, size_t i, size_t& len, Color& color) {
    size_t end = text.find('>', i);
    if (end == std::string_view::npos) return Tag::None;
    std::string_view body = text.substr(i + 1, end - i - 1);
    len = end - i + 1;
    // Names match exactly: a capital B or an added space leaves the tag as text.
    if (body == "b") return Tag::BoldOpen;
    if (body == "/b") return Tag::BoldClose;
    if (body == "i") return Tag::ItalicOpen;
    if (body == "/i") return Tag::ItalicClose;
    if (body == "/color") return Tag::ColorClose;
    // Longer than 6, because "color=" with no value after it is no tag.
    if (body.size() > 6 && body.substr(0, 5) == "color") {
        std::string_view rest = body.substr(5);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '=' && ParseColorValue(rest.substr(1), color)) return Tag::ColorOpen;
    }
    return Tag::None;
}

}  // namespace

bool ParseColorName(std::string_view name, Color& out) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& n : kNames)
        if (lower == n.name) {
            out = n.color;
            return true;
        }
    return false;
}

std::vector<TextRun> ParseTextMarkup(std::string_view text, Color baseColor) {
    std::vector<TextRun> runs;
    // The base colour stays at the bottom, as a closing tag pops only when more than one is held,
    // so back() is valid.
    std::vector<Color> colors{baseColor};
    // Counters rather than flags, so nested bold lasts until the outermost tag closes. They are
    // independent of the colour stack, so tags may overlap without nesting.
    int bold = 0, italic = 0;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        TextRun run{piece, colors.back(), bold > 0, italic > 0};
        // Joins pieces that tags split without changing the style: an a, an empty bold pair and a
        // b come out as one run, ab.
        if (!runs.empty() && runs.back().color == run.color && runs.back().bold == run.bold &&
            runs.back().italic == run.italic)
            runs.back().text += piece;
        else
            runs.push_back(std::move(run));
        piece.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            size_t len = 0;
            Color c;
            Tag tag = ReadTag(text, i, len, c);
            bool used = true;
            switch (tag) {
                case Tag::ColorOpen:
                    flush();
                    colors.push_back(c);
                    break;
                case Tag::ColorClose:
                    if (colors.size() > 1) {
                        flush();
                        colors.pop_back();
                    } else
                        used = false;
                    break;
                case Tag::BoldOpen:
                    flush();
                    ++bold;
                    break;
                case Tag::BoldClose:
                    if (bold > 0) {
                        flush();
                        --bold;
                    } else
                        used = false;
                    break;
                case Tag::ItalicOpen:
                    flush();
                    ++italic;
                    break;
                case Tag::ItalicClose:
                    if (italic > 0) {
                        flush();
                        --italic;
                    } else
                        used = false;
                    break;
                case Tag::None: used = false; break;
            }
            if (used) {
                i += len;
                continue;
            }
        }
        // A refused tag adds only its '<', and scanning goes on at the next character. So in "x <
        // y" followed by a bold tag, the first '<' reaches as far as that tag's '>' and is
        // refused, yet the bold tag is still found.
        piece += text[i++];
    }
    flush();
    return runs;
}

std::string StripTextMarkup(std::string_view text) {
    std::string out;
    for (const TextRun& r : ParseTextMarkup(text, Color::White())) out += r.text;
    return out;
}

std::vector<TextRun> Text::Runs() const {
    // Empty text gives no runs, as the markup path does.
    if (!richText) return text.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{{text, color, false, false}};
    return ParseTextMarkup(text, color);
}

std::string Text::PlainText() const { return richText ? StripTextMarkup(text) : text; }

}  // namespace engine
