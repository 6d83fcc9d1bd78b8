// The utf8proc stand-in of web/include/utf8proc.h: UTF-8 read here, the Unicode data
// asked of the browser (Unicode.js).
#include <cstdlib>

#include "utf8proc.h"

extern "C" {
int velmora_unicode_category(int codepoint);
int velmora_unicode_ignorable(int codepoint);
// The mapped text on the heap (free it), its length in *length; null when it is not UTF-8.
char* velmora_unicode_map(const char* text, int length, int compat, int casefold, int ignore, int* mappedLength);
}

utf8proc_ssize_t utf8proc_iterate(const utf8proc_uint8_t* s, utf8proc_ssize_t n, utf8proc_int32_t* out) {
    constexpr utf8proc_ssize_t kInvalid = -3;  // utf8proc's UTF8PROC_ERROR_INVALIDUTF8
    *out = -1;
    if (n <= 0) return kInvalid;
    const unsigned c = s[0];
    const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || length > n) return kInvalid;
    utf8proc_int32_t cp = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xc0) != 0x80) return kInvalid;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    // The shortest form only, no surrogates, nothing past Unicode's last code point.
    static const utf8proc_int32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return kInvalid;
    *out = cp;
    return length;
}

utf8proc_category_t utf8proc_category(utf8proc_int32_t codepoint) {
    return static_cast<utf8proc_category_t>(velmora_unicode_category(codepoint));
}

const utf8proc_property_t* utf8proc_get_property(utf8proc_int32_t codepoint) {
    thread_local utf8proc_property_t property;
    property.ignorable = velmora_unicode_ignorable(codepoint) != 0;
    return &property;
}

utf8proc_ssize_t utf8proc_map(const utf8proc_uint8_t* str, utf8proc_ssize_t strlen, utf8proc_uint8_t** dstptr,
                              utf8proc_option_t options) {
    int length = 0;
    char* mapped = velmora_unicode_map(reinterpret_cast<const char*>(str), static_cast<int>(strlen),
                                       (options & UTF8PROC_COMPAT) != 0, (options & UTF8PROC_CASEFOLD) != 0,
                                       (options & UTF8PROC_IGNORE) != 0, &length);
    *dstptr = reinterpret_cast<utf8proc_uint8_t*>(mapped);
    return mapped ? length : -3;
}
