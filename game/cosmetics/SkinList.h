// game/cosmetics SkinList: the ball skins, in the skin screen's order (the first is
// the default), read once per process from assets/skins/skins.txt through
// engine::Assets, so every scene sees the same skin definitions.
//
// File format, one skin a line:
//   # comment
//   plain #RRGGBB [fixed]     a plain colour
//   strip FILE.png [fixed]    a colour strip, a PNG beside the list
// "fixed" marks a skin that cannot be mirrored. A skin's identifier is its key colour
// (CostumizableSphere::KeyName). A strip that cannot be read shows the placeholder
// picture (one error line names it); a bad line is named with its number and skipped.
// Depends on engine/core (assets, log) and the skin definitions.
#pragma once
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "game/cosmetics/CostumizableSphere.h"

class SkinList {
public:
    std::vector<std::shared_ptr<CostumizableSphere>> skins;

    static std::shared_ptr<SkinList> Shared();
    // `folder` is where strip files are looked for.
    static std::shared_ptr<SkinList> Parse(std::string_view text, const std::string& sourceName,
                                           const std::filesystem::path& folder);
};
