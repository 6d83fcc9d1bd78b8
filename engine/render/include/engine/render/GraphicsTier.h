// engine/render GraphicsTier: how capable the drawing device is. Game code uses it to
// spare weak devices (post-processing off by default, fewer effects). A software
// renderer counts as the lowest tier. Without a window (headless runs and tests)
// nothing reports a device and the middle tier stands, so headless runs store no
// choice made for a weak device.
#pragma once
#include <string>
#include <string_view>

namespace engine {

enum class GraphicsTier { Tier1 = 0, Tier2 = 1, Tier3 = 2 };  // Tier1 is the lowest

class Graphics {
public:
    static GraphicsTier tier();
    static void SetTier(GraphicsTier tier);
    static bool IsLowestTier() { return tier() == GraphicsTier::Tier1; }
    // The device's own name ("llvmpipe (LLVM 15...)"), empty when none reported.
    static const std::string& deviceName();
    static void SetDeviceName(std::string name);

    // The tier of a device from its renderer name and GL version (major * 10 + minor).
    static GraphicsTier Classify(std::string_view rendererName, int glVersion);
};

}  // namespace engine
