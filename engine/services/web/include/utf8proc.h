// engine/services in a browser: the part of utf8proc that the player-name rules use
// (Rules.cpp), answered by the browser's own Unicode data (String.normalize and the
// regular expressions' Unicode properties, src/web/Unicode.js), so the rules are the
// desktop's, unchanged. The browser's Unicode may be newer than the server's utf8proc:
// then a name with a character the server does not know yet is refused there, saying
// so. Case folding is the browser's upper then lower case, which folds as utf8proc
// does for every name the game's players type (ß to ss, Σ to σ).
#pragma once
#include <cstddef>
#include <cstdint>

typedef std::uint8_t utf8proc_uint8_t;
typedef std::int32_t utf8proc_int32_t;
typedef std::ptrdiff_t utf8proc_ssize_t;

typedef enum {
    UTF8PROC_STABLE = 1 << 1,
    UTF8PROC_COMPAT = 1 << 2,
    UTF8PROC_COMPOSE = 1 << 3,
    UTF8PROC_IGNORE = 1 << 5,
    UTF8PROC_CASEFOLD = 1 << 10,
} utf8proc_option_t;

// In utf8proc's order.
typedef enum {
    UTF8PROC_CATEGORY_CN,
    UTF8PROC_CATEGORY_LU,
    UTF8PROC_CATEGORY_LL,
    UTF8PROC_CATEGORY_LT,
    UTF8PROC_CATEGORY_LM,
    UTF8PROC_CATEGORY_LO,
    UTF8PROC_CATEGORY_MN,
    UTF8PROC_CATEGORY_MC,
    UTF8PROC_CATEGORY_ME,
    UTF8PROC_CATEGORY_ND,
    UTF8PROC_CATEGORY_NL,
    UTF8PROC_CATEGORY_NO,
    UTF8PROC_CATEGORY_PC,
    UTF8PROC_CATEGORY_PD,
    UTF8PROC_CATEGORY_PS,
    UTF8PROC_CATEGORY_PE,
    UTF8PROC_CATEGORY_PI,
    UTF8PROC_CATEGORY_PF,
    UTF8PROC_CATEGORY_PO,
    UTF8PROC_CATEGORY_SM,
    UTF8PROC_CATEGORY_SC,
    UTF8PROC_CATEGORY_SK,
    UTF8PROC_CATEGORY_SO,
    UTF8PROC_CATEGORY_ZS,
    UTF8PROC_CATEGORY_ZL,
    UTF8PROC_CATEGORY_ZP,
    UTF8PROC_CATEGORY_CC,
    UTF8PROC_CATEGORY_CF,
    UTF8PROC_CATEGORY_CS,
    UTF8PROC_CATEGORY_CO,
} utf8proc_category_t;

struct utf8proc_property_t {
    bool ignorable;  // Unicode's Default_Ignorable_Code_Point
};

// The code point at str (at most strlen bytes) in *codepoint; its length in bytes, or
// a negative number for bytes that are not UTF-8.
utf8proc_ssize_t utf8proc_iterate(const utf8proc_uint8_t* str, utf8proc_ssize_t strlen, utf8proc_int32_t* codepoint);
utf8proc_category_t utf8proc_category(utf8proc_int32_t codepoint);
// Lives as long as the program (one a thread).
const utf8proc_property_t* utf8proc_get_property(utf8proc_int32_t codepoint);
// The text mapped under the options into a new buffer (free it with free); its length,
// or a negative number for text that is not UTF-8.
utf8proc_ssize_t utf8proc_map(const utf8proc_uint8_t* str, utf8proc_ssize_t strlen, utf8proc_uint8_t** dstptr,
                              utf8proc_option_t options);
