// engine/ui Text: a text control. The text is kept exactly as written, markup and all;
// Runs() gives the pieces to draw with their colours.
//
// Markup: <color=VALUE>..</color> with VALUE "#RRGGBB", "#RRGGBBAA" or a colour name
// (red, green, blue, yellow, aqua, orange, white, black, grey, ...), blanks and quotes
// around the value allowed; <b>..</b> and <i>..</i>. Tags nest. Anything else in angle
// brackets, and a closing tag with nothing open, is shown as written.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Graphic.h"

namespace engine {

struct TextRun {
    std::string text;
    Color color;
    bool bold = false;
    bool italic = false;
    bool operator==(const TextRun&) const = default;
};

std::vector<TextRun> ParseTextMarkup(std::string_view text, Color baseColor);
std::string StripTextMarkup(std::string_view text);
// Colour names understood by markup; false for an unknown name.
bool ParseColorName(std::string_view name, Color& out);

class Text : public Graphic {
public:
    enum class Alignment {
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

    Text() { raycastTarget = false; }  // labels let touches through to what they label

    std::string text;
    std::string font;  // empty: the default font
    float fontSize = 36;
    Alignment alignment = Alignment::MiddleCenter;
    bool richText = true;

    // With richText off the whole text is one run in `color`.
    std::vector<TextRun> Runs() const;
    std::string PlainText() const;
};

}  // namespace engine
