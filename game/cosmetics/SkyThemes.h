// game/cosmetics SkyThemes: the registry of sky themes and theme lists, read once per
// process from assets/themes/themes.txt through engine::Assets, so every scene that
// asks for a theme or a list gets the same shared object.
//
// File format (one file holds every theme and list):
//   # comment
//   [theme dawn]                      a theme; fields as in ScriptableSkybox
//   changeColorLerpTime = 2
//   UpColor = #FFC9A3                 "#RRGGBB" or "#RRGGBBAA"
//   downColor = #7FB2E5
//   changeUI = false
//   borderImageColor = #00000000
//   [list light]                      a theme list: one theme name a line
//   dawn
// Mistakes are reported with the file and line and skipped; a list left empty is an
// error too, because a random pick needs at least one theme.
// Depends on engine/core (assets, log) and the theme types.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/cosmetics/RandomSkybox.h"
#include "game/cosmetics/ScriptableSkybox.h"

class SkyThemes {
public:
    // The names scene data uses.
    static constexpr std::string_view kLightList = "light";
    static constexpr std::string_view kDarkList = "dark";
    static constexpr std::string_view kBlackTheme = "black";

    std::vector<std::shared_ptr<ScriptableSkybox>> themes;
    std::vector<std::shared_ptr<RandomSkybox>> lists;

    // None (and an error naming it) for an unknown theme.
    std::shared_ptr<ScriptableSkybox> Theme(std::string_view themeName) const;
    // None (and an error naming it) for an unknown list.
    std::shared_ptr<RandomSkybox> List(std::string_view listName) const;

    // The shared registry. When the file cannot be read, an error names it and a
    // small built-in set stands in (one theme per list and a black theme), so the
    // sky still works.
    static std::shared_ptr<SkyThemes> Shared();
    static std::shared_ptr<SkyThemes> Parse(std::string_view text, const std::string& sourceName);
    static std::shared_ptr<SkyThemes> BuiltIn();
};
