#include "engine/services/Rules.h"

namespace engine::services {

bool ValidPlayerName(std::string_view name) {
    if (name.empty() || name.size() > 32 || name.front() == ' ' || name.back() == ' ') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    // Whole UTF-8 sequences only.
    for (size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (n == 0 || i + n > name.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(name[i + k]) >> 6) != 0x2) return false;
        i += n;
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
