// engine/services in a browser: libsodium's Base64 (the original alphabet, with
// padding), the one part of it the service's messages use (Wire.cpp). As strict as
// libsodium's: a character outside the alphabet, missing or stray padding, or bits
// left over past the last byte refuse the whole text.
#pragma once
#include <cstddef>

#define sodium_base64_VARIANT_ORIGINAL 1
// Characters for bin_len bytes, the closing zero included.
#define sodium_base64_ENCODED_LEN(bin_len, variant) ((((bin_len) + 2u) / 3u) * 4u + 1u)

char* sodium_bin2base64(char* b64, size_t b64_maxlen, const unsigned char* bin, size_t bin_len, int variant);
int sodium_base642bin(unsigned char* bin, size_t bin_maxlen, const char* b64, size_t b64_len, const char* ignore,
                      size_t* bin_len, const char** b64_end, int variant);
