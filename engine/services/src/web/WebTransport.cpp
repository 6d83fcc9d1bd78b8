// The browser's side of the games service's client: HTTP over fetch and Base64, for the
// stand-ins of web/include (see httplib.h and sodium.h there).
#include <emscripten/fetch.h>

#include <cstring>
#include <string>
#include <vector>

#include "httplib.h"
#include "sodium.h"

namespace httplib {

std::string to_string(Error error) {
    switch (error) {
        case Error::Success: return "Success";
        case Error::Connection: return "Could not establish connection";
        case Error::Read: return "Failed to read connection";
        case Error::Canceled: return "Connection handling canceled";
        case Error::Unknown: break;
    }
    // Unknown and any number outside the enum both end here.
    return "Unknown";
}

bool Client::send(Request& request, Response& response, Error& error) {
    // Cleared for each request, so only a stop() that arrives after this point cancels it.
    stopped_ = false;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    // The init call zeroed the struct, so the last byte, which the copy never reaches, still ends
    // the string.
    std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
    // Synchronous, so the header, body and URL pointers lent to the call need only outlive it;
    // loading to memory is what fills fetch->data for the receiver below.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS | EMSCRIPTEN_FETCH_REPLACE;
    // With the client's defaults this is 2000 + 10000 = 12000 ms.
    attr.timeoutMSecs = static_cast<unsigned long>(connectMs_ + readMs_);
    std::vector<const char*> headers;
    // Bound by reference because the array keeps bare pointers into the request's own strings;
    // copies would leave them dangling.
    for (const auto& [name, value] : request.headers) {
        headers.push_back(name.c_str());
        headers.push_back(value.c_str());
    }
    headers.push_back(nullptr);
    attr.requestHeaders = headers.data();
    if (!request.body.empty()) {
        attr.requestData = request.body.data();
        attr.requestDataSize = request.body.size();
    }
    const std::string url = url_ + request.path;
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, url.c_str());
    if (!fetch) {
        error = Error::Connection;
        return false;
    }
    // Status 0: the browser got no answer (no server there, a timeout, a refused request).
    const bool answered = fetch->status != 0;
    // Stays true for an empty body, for which the receiver is not called.
    bool kept = true;
    if (answered) {
        response.status = fetch->status;
        if (request.content_receiver && fetch->numBytes > 0)
            kept = request.content_receiver(fetch->data, static_cast<size_t>(fetch->numBytes), 0,
                                            static_cast<uint64_t>(fetch->numBytes));
    }
    // Frees the body, so the receiver must have copied what it keeps.
    emscripten_fetch_close(fetch);
    // A stop wins even over a complete answer, so response.status may be set although the result
    // is false.
    if (stopped_) {
        error = Error::Canceled;
        return false;
    }
    error = !answered ? Error::Connection : kept ? Error::Success : Error::Canceled;
    return answered && kept;
}

}  // namespace httplib

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c) {
    // strchr also finds the closing zero, which would pass as value 64, so a zero character is
    // ruled out first.
    const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
    return at ? static_cast<int>(at - kAlphabet) : -1;
}

}  // namespace

char* sodium_bin2base64(char* b64, size_t b64_maxlen, const unsigned char* bin, size_t bin_len, int) {
    if (b64_maxlen < sodium_base64_ENCODED_LEN(bin_len, 0)) return nullptr;
    size_t out = 0;
    for (size_t i = 0; i < bin_len; i += 3) {
        // Bytes past the end count as zero: the single byte 0x4D gives sextets 19 and 16, then two
        // pads, "TQ==".
        const unsigned a = bin[i], b = i + 1 < bin_len ? bin[i + 1] : 0, c = i + 2 < bin_len ? bin[i + 2] : 0;
        const unsigned triple = (a << 16) | (b << 8) | c;
        b64[out++] = kAlphabet[(triple >> 18) & 63];
        b64[out++] = kAlphabet[(triple >> 12) & 63];
        b64[out++] = i + 1 < bin_len ? kAlphabet[(triple >> 6) & 63] : '=';
        b64[out++] = i + 2 < bin_len ? kAlphabet[triple & 63] : '=';
    }
    b64[out] = '\0';
    return b64;
}

int sodium_base642bin(unsigned char* bin, size_t bin_maxlen, const char* b64, size_t b64_len, const char*,
                      size_t* bin_len, const char** b64_end, int) {
    size_t written = 0;
    unsigned acc = 0;
    int bits = 0;
    size_t i = 0;
    for (; i < b64_len && b64[i] != '='; ++i) {
        const int v = ValueOf(b64[i]);
        if (v < 0) return -1;
        // Old bits may run off the top of acc: at most 12 low bits are still needed.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // A refusal here leaves the bytes already written in bin, and *bin_len unset.
            if (written >= bin_maxlen) return -1;
            bin[written++] = static_cast<unsigned char>((acc >> bits) & 0xff);
        }
    }
    // Padding makes the text a whole number of four characters, and the bits past the
    // last byte are zero, or the text is not one this alphabet would write.
    size_t padding = 0;
    for (; i < b64_len && b64[i] == '='; ++i) ++padding;
    // "TQ==" leaves 4 zero bits and needs 4 / 2 = 2 pads; "TR==" leaves 0001 and is refused. A
    // lone last character leaves 6 bits, hence the limit of 4.
    if (i != b64_len || (acc & ((1u << bits) - 1u)) != 0 || bits > 4 || padding != static_cast<size_t>(bits / 2) ||
        b64_len % 4 != 0)
        return -1;
    if (bin_len) *bin_len = written;
    if (b64_end) *b64_end = b64 + i;
    return 0;
}
