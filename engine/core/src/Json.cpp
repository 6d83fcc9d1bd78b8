/*
 * Turns Json values into text by a recursive walk, and prepares floating-point values so that they
 * print short. Put appends to one string that the whole walk shares, calling itself for array
 * items and object members and handing strings to PutString and numbers to PutNumber. JsonText and
 * JsonSpacedLine differ in the indent they pass to Put. JsonFloat and JsonRounded build values for
 * a caller to store and print later. A number that is not finite becomes null on both routes,
 * since JSON has no text for it.
 */
#include "engine/core/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/CharConv.h"
#include "engine/core/PlainText.h"

namespace engine {

namespace {

// The loop header has no step: each branch moves i itself, by one byte for an escape and by n
// bytes for a decoded character.
void PutString(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            case '\b':
                out += "\\b";
                ++i;
                continue;
            case '\f':
                out += "\\f";
                ++i;
                continue;
            default: break;
        }
        char32_t cp = 0;
        if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
        } else if (size_t n = text::DecodeUtf8(s, i, &cp)) {
            // DEL, the C1 controls and the bidirectional controls as escapes too: what
            // a file or a server named reaches a terminal unable to act on it.
            if (text::IsControl(cp)) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
                out += esc;
            } else {
                out.append(s, i, n);
            }
            i += n;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no character
            // One byte is skipped, so decoding starts again at the next one and a good character
            // after a bad byte is kept.
            ++i;
        }
    }
    out += '"';
}

template <class T>
void PutNumber(std::string& out, T v) {
    // A 64-bit integer takes at most 20 characters and the shortest text of a double about 24, so
    // 40 leaves room. If the conversion fails, nothing is appended.
    char text[40];
    auto [end, ec] = engine::ToChars(text, text + sizeof text, v);  // shortest text that reads back the same
    out.append(text, ec == std::errc() ? end : text);
}

// indent < 0: one line (kSpaced: with a space after each ':' and ',').
constexpr int kSpaced = -2;

void Put(std::string& out, const Json& v, int indent, int depth) {
    // d is the depth of what comes next: depth + 1 before an item, depth before the closing
    // bracket. With kSpaced the first case alone adds a space, giving [1, 2] with none before the
    // bracket.
    const auto newline = [&](int d) {
        if (indent == kSpaced && d > depth) out += ' ';
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<size_t>(indent * d), ' ');
    };
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: out += "null"; return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: PutNumber(out, v.get<long long>()); return;
        case Json::value_t::number_unsigned: PutNumber(out, v.get<unsigned long long>()); return;
        case Json::value_t::number_float: {
            const double d = v.get<double>();
            if (std::isfinite(d))
                PutNumber(out, d);
            else
                out += "null";
            return;
        }
        case Json::value_t::string: PutString(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::binary: out += "null"; return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& item : v) {
                if (!first) out += ',';
                // The first item starts a new line in indented output; on one line it follows the
                // bracket directly.
                if (!first || indent >= 0) newline(depth + 1);
                first = false;
                Put(out, item, indent, depth + 1);
            }
            // Skipped when there were no items, so an empty array stays [] in indented output too.
            if (!first) newline(depth);
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : v.items()) {
                if (!first) out += ',';
                if (!first || indent >= 0) newline(depth + 1);
                first = false;
                PutString(out, key);
                out += indent == -1 ? ":" : ": ";
                Put(out, item, indent, depth + 1);
            }
            if (!first) newline(depth);
            out += '}';
            return;
        }
    }
}

}  // namespace

// Widening 0.1f directly would print 0.10000000149011612; going through its shortest text gives
// the double 0.1.
Json JsonFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    char text[32];
    // One byte is held back for the terminator that strtod needs.
    auto [end, ec] = engine::ToChars(text, text + sizeof text - 1, value);
    if (ec != std::errc()) return nullptr;
    *end = '\0';
    // The double nearest the float's shortest text is written as that text.
    return std::strtod(text, nullptr);
}

// Rounds half away from zero: 1.23456 with 2 decimals becomes 123.456, then 123, then 1.23.
Json JsonRounded(double value, int decimals) {
    if (!std::isfinite(value)) return nullptr;
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // Scaling can overflow, as 1e308 with 2 decimals does; the value is then returned unrounded.
    return std::isfinite(rounded) ? rounded : value;
}

std::string JsonText(const Json& value, int indent) {
    std::string out;
    // Each negative indent becomes -1, so a caller passing -2 does not get kSpaced by accident.
    Put(out, value, indent < 0 ? -1 : indent, 0);
    return out;
}

std::string JsonSpacedLine(const Json& value) {
    std::string out;
    Put(out, value, kSpaced, 0);
    return out;
}

}  // namespace engine
