#include "engine/services/Rules.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace engine::services {
namespace {

constexpr size_t kMaxNameBytes = 32;

// The text utf8proc maps s to under options, or nothing when it refuses s.
bool Map(std::string_view s, int options, std::string* out) {
    utf8proc_uint8_t* mapped = nullptr;
    utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()),
                     &mapped, static_cast<utf8proc_option_t>(options));
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
    if (n < 0) return false;
    out->assign(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
    return true;
}

bool Invisible(utf8proc_int32_t c) {
    switch (utf8proc_category(c)) {
        case UTF8PROC_CATEGORY_CC:  // C0 and C1 controls, DEL
        case UTF8PROC_CATEGORY_CF:  // format: bidirectional marks and overrides, zero-width joiners, the BOM
        case UTF8PROC_CATEGORY_ZL:  // U+2028
        case UTF8PROC_CATEGORY_ZP:  // U+2029
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:  // private use: shows as whatever a font puts there
            return true;
        default:
            // Default-ignorable characters draw nothing (the Hangul fillers, the
            // variation selectors, the combining grapheme joiner) whatever their category.
            return utf8proc_get_property(c)->ignorable;
    }
}

}  // namespace

NameProblem CheckPlayerName(std::string_view name, std::string* normal) {
    if (name.empty()) return NameProblem::Length;
    // Walk the code points first, so that the reason names the first thing wrong.
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    for (utf8proc_ssize_t i = 0, n = static_cast<utf8proc_ssize_t>(name.size()); i < n;) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &c);
        if (len <= 0 || c < 0) return NameProblem::Encoding;
        if (Invisible(c)) return NameProblem::Invisible;
        if (utf8proc_category(c) == UTF8PROC_CATEGORY_CN) return NameProblem::Unassigned;
        i += len;
    }
    std::string nfc;
    if (!Map(name, UTF8PROC_STABLE | UTF8PROC_COMPOSE, &nfc)) return NameProblem::Encoding;
    if (nfc.empty() || nfc.size() > kMaxNameBytes) return NameProblem::Length;
    // Any kind of space at either end: a name that differs from another by a no-break
    // space at its end looks the same on a board.
    utf8proc_int32_t first = 0, last = 0;
    const auto* q = reinterpret_cast<const utf8proc_uint8_t*>(nfc.data());
    utf8proc_iterate(q, static_cast<utf8proc_ssize_t>(nfc.size()), &first);
    size_t at = nfc.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(nfc[at]) & 0xc0) == 0x80) --at;
    utf8proc_iterate(q + at, static_cast<utf8proc_ssize_t>(nfc.size() - at), &last);
    if (utf8proc_category(first) == UTF8PROC_CATEGORY_ZS || utf8proc_category(last) == UTF8PROC_CATEGORY_ZS)
        return NameProblem::Edge;
    if (normal) *normal = std::move(nfc);
    return NameProblem::None;
}

const char* NameRefusal(NameProblem problem) {
    switch (problem) {
        case NameProblem::None: return "";
        case NameProblem::Length: return "a name is 1 to 32 bytes of text";
        case NameProblem::Encoding: return "a name is UTF-8 text";
        case NameProblem::Edge: return "a name does not start or end with a space";
        case NameProblem::Invisible:
            return "a name cannot hold control, format, bidirectional or zero-width characters";
        case NameProblem::Unassigned: return "a name cannot hold characters Unicode has not assigned";
    }
    return "a name is 1 to 32 bytes of text";
}

std::string PlayerNameKey(std::string_view name) {
    // What draws nothing is left out first (a name stored before the rule may hold it),
    // so that such a name and the one it looks like compare equal.
    std::string visible;
    visible.reserve(name.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    for (utf8proc_ssize_t i = 0, n = static_cast<utf8proc_ssize_t>(name.size()); i < n;) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &c);
        if (len <= 0 || c < 0) return std::string(name);
        if (!Invisible(c)) visible.append(name.data() + i, static_cast<size_t>(len));
        i += len;
    }
    std::string key;
    if (Map(visible, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD | UTF8PROC_IGNORE, &key))
        return key;
    // Not UTF-8 (only a name stored long ago could be): its bytes are its key, which no
    // well-formed name's key equals.
    return std::string(name);
}

bool PlausibleSignInName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    for (utf8proc_ssize_t i = 0, n = static_cast<utf8proc_ssize_t>(name.size()); i < n;) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &c);
        if (len <= 0 || c < 0x20 || c == 0x7f) return false;
        i += len;
    }
    return true;
}

bool ValidIdentifier(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}

bool ValidPassword(std::string_view password) { return password.size() >= 8 && password.size() <= 128; }

}  // namespace engine::services
