/*
 * Holds the process-wide graphics tier and device name, and works out a tier from a renderer's
 * name and GL version. Classify only returns its answer; it takes a SetTier call for tier to
 * report it.
 */
#include "engine/render/GraphicsTier.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {
GraphicsTier g_tier = GraphicsTier::Tier2;
std::string& DeviceName() {
    static std::string name;
    return name;
}
}  // namespace

GraphicsTier Graphics::tier() { return g_tier; }
void Graphics::SetTier(GraphicsTier tier) { g_tier = tier; }
const std::string& Graphics::deviceName() { return DeviceName(); }
void Graphics::SetDeviceName(std::string name) { DeviceName() = std::move(name); }

GraphicsTier Graphics::Classify(std::string_view rendererName, int glVersion) {
    std::string lower(rendererName);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Names come before the version, so a software renderer stays Tier1 even at 45. The search
    // needs lower case on both sides.
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "lavapipe"})
        if (lower.find(soft) != std::string::npos) return GraphicsTier::Tier1;
    if (glVersion >= 43) return GraphicsTier::Tier3;
    return GraphicsTier::Tier2;
}

}  // namespace engine
