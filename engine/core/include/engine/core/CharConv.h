// engine/core CharConv: std::from_chars and std::to_chars for float and double on
// every standard library we build with. libc++ 13 (the WebAssembly toolchain's) has
// only the integer forms; there these work through strtod and snprintf, which in that
// C library know no locale but "C", under the rules of the standard forms:
//   FromChars: no leading blank or '+', no hexadecimal; an out-of-range value is
//     reported and not written.
//   ToChars: the shortest text that reads back as the same value, fixed or with an
//     exponent, whichever is shorter (fixed on a tie).
// Integers pass straight to the standard forms, so a template may call these for any
// number. Depends on the standard library only.
#pragma once
#include <charconv>
#include <system_error>
#include <type_traits>

#if !defined(__cpp_lib_to_chars)
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#endif

namespace engine {

#if !defined(__cpp_lib_to_chars)
namespace charconv_detail {

template <class T>
std::from_chars_result Read(const char* first, const char* last, T& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // strtod would take these; from_chars does not.
    if (p == last || std::isspace(static_cast<unsigned char>(*p)) || *p == '+')
        return {first, std::errc::invalid_argument};
    // Nor hexadecimal: "0x1p3" is the number 0 followed by other text.
    const bool hex = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    // A copy that ends: the text given need not. No number anyone writes is longer.
    char text[128];
    const std::size_t n = hex ? static_cast<std::size_t>(p + 1 - first)
                              : std::min<std::size_t>(static_cast<std::size_t>(last - first), sizeof text - 1);
    std::copy(first, first + n, text);
    text[n] = '\0';
    char* end = nullptr;
    errno = 0;
    const T v = std::is_same_v<T, float> ? std::strtof(text, &end) : std::strtod(text, &end);
    if (end == text) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text);
    if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
    value = v;
    return {stop, std::errc()};
}

template <class T>
std::to_chars_result Write(char* first, char* last, T value) {
    char text[64];
    int length = 0;
    if (!std::isfinite(value)) {
        length =
            std::snprintf(text, sizeof text, "%s%s", std::signbit(value) ? "-" : "", std::isnan(value) ? "nan" : "inf");
    } else {
        // The fewest significant digits that read back as the same value.
        int digits = 1;
        const int most = std::numeric_limits<T>::max_digits10;
        for (; digits < most; ++digits) {
            std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
            const T back = std::is_same_v<T, float> ? std::strtof(text, nullptr) : std::strtod(text, nullptr);
            if (back == value) break;
        }
        char scientific[64];
        const int sciLength =
            std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
        // The same digits written out in full: as many decimals as lie past the point.
        const int exponent =
            value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(value)))));
        int decimals = std::max(0, digits - 1 - exponent);
        char fixed[400];
        int fixedLength = std::snprintf(fixed, sizeof fixed, "%.*f", decimals, static_cast<double>(value));
        // log10 can land one off near a power of ten: take the fixed form only when it reads back.
        const T back = std::is_same_v<T, float> ? std::strtof(fixed, nullptr) : std::strtod(fixed, nullptr);
        if (back != value || fixedLength < 0 || fixedLength >= static_cast<int>(sizeof fixed)) fixedLength = 1 << 20;
        if (fixedLength <= sciLength) {
            length = fixedLength;
            std::memcpy(text, fixed, static_cast<std::size_t>(length));
        } else {
            length = sciLength;
            std::memcpy(text, scientific, static_cast<std::size_t>(length));
        }
    }
    if (length < 0 || length > last - first) return {last, std::errc::value_too_large};
    std::memcpy(first, text, static_cast<std::size_t>(length));
    return {first + length, std::errc()};
}

}  // namespace charconv_detail
#endif

template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    if constexpr (std::is_floating_point_v<T>)
        return charconv_detail::Read(first, last, value);
    else
        return std::from_chars(first, last, value);
#endif
}

template <class T>
std::to_chars_result ToChars(char* first, char* last, T value) {
#if defined(__cpp_lib_to_chars)
    return std::to_chars(first, last, value);
#else
    if constexpr (std::is_floating_point_v<T>)
        return charconv_detail::Write(first, last, value);
    else
        return std::to_chars(first, last, value);
#endif
}

}  // namespace engine
