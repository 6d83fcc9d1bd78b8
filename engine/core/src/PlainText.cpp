#include "engine/core/PlainText.h"

#include <cstdio>

namespace engine::text {
namespace {

void PutEscape(std::string& out, const char* format, unsigned value) {
    char buf[12];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
}

// Characters nobody sees as a letter of their own: zero-width spaces and joiners, word
// joiners, the soft hyphen, the byte-order mark, the spaces other than the plain one,
// and the combining accents (a name written with them reads as the one without).
bool IsInvisibleOrSpace(char32_t cp) {
    return cp == 0xA0 || cp == 0xAD || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x2000 && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0xFEFF ||
           cp == 0x180E;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t* cp) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    char32_t value = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (at(i + k) & 0x3F);
    }
    static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (cp) *cp = value;
    return n;
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(text, i, &cp);
        if (n == 0) {
            PutEscape(out, "\\x%02x", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (!IsControl(cp)) {
            out.append(text, i, n);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else {
            PutEscape(out, cp < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(cp));
        }
        i += n;
    }
    return out;
}

std::string NameKey(std::string_view name) {
    // U+00C0 to U+00FF by their base letter; '-' for the signs among them (×, ÷) and Ð, Þ.
    static const char kLatin[] =
        "aaaaaaaceeeeiiiidnooooo-ouuuuyts"
        "aaaaaaaceeeeiiiidnooooo-ouuuuyty";
    std::string key;
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        std::size_t n = DecodeUtf8(name, i, &cp);
        if (n == 0) {  // a byte that is not UTF-8 counts as itself
            key += name[i++];
            continue;
        }
        if (cp < 0x80) {
            const char c = static_cast<char>(cp);
            if (c >= 'A' && c <= 'Z')
                key += static_cast<char>(c - 'A' + 'a');
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                key += c;
        } else if (cp == 0xDF) {
            key += "ss";
        } else if (cp >= 0xC0 && cp <= 0xFF) {
            if (kLatin[cp - 0xC0] != '-') key += kLatin[cp - 0xC0];
        } else if (!IsControl(cp) && !IsInvisibleOrSpace(cp) && !(cp >= 0xA1 && cp <= 0xBF)) {
            key.append(name, i, n);
        }
        i += n;
    }
    return key;
}

}  // namespace engine::text
