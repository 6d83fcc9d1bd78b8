/*
 * Turns a song's image path into a sprite of the menu atlas and remembers it by path, so later
 * calls do not read the file again. A missing file and an unreadable one end in the same tile
 * under one atlas key, and IsSongPicturePlaceholder recognises that tile by comparing sprites.
 */
#include "game/menus/SongPicture.h"

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "game/chart/SongInfo.h"
#include "game/menus/MenuAtlas.h"

namespace {

std::map<std::string, engine::Sprite>& Pictures() {
    static std::map<std::string, engine::Sprite> pictures;
    return pictures;
}

constexpr const char* kPlaceholderKey = "song picture placeholder";

// A dim violet tile: reads as "no picture" without shouting like the engine's checks.
std::shared_ptr<engine::Texture> Placeholder() {
    static const auto tile = [] {
        constexpr int kSide = 64;
        auto t = std::make_shared<engine::Texture>(kSide, kSide);
        for (int y = 0; y < kSide; ++y) {
            // Dividing by kSide - 1 makes the last row exactly 1: red runs from 0.16 at y = 0 to
            // 0.30 at y = 63.
            const float k = static_cast<float>(y) / (kSide - 1);
            for (int x = 0; x < kSide; ++x)
                t->SetPixel(x, y, {0.16f + 0.14f * k, 0.12f + 0.12f * k, 0.28f + 0.18f * k, 1});
        }
        t->Apply();
        t->name = "song picture placeholder";
        // SongPicture reads this flag to choose the shared atlas key over one made from the path.
        t->isPlaceholder = true;
        return t;
    }();
    return tile;
}

}  // namespace

engine::Sprite SongPicture(const SongInfo& song) {
    const std::string path = song.ImagePath().string();
    auto& pictures = Pictures();
    if (auto it = pictures.find(path); it != pictures.end()) return it->second;
    std::error_code ec;
    std::shared_ptr<engine::Texture> picture;
    // With `ec` passed, a failed check returns false instead of throwing.
    if (song.image.empty() || !std::filesystem::is_regular_file(path, ec)) {
        engine::Log::Warning("song \"" + song.songName + "\": no picture at \"" + path + "\"; showing a placeholder");
        picture = Placeholder();
    } else {
        picture = engine::Texture::LoadPng(path);  // an unreadable file is named by the reader
        if (picture->isPlaceholder) picture = Placeholder();
    }
    const engine::Sprite sprite = MenuAtlas::Add(picture->isPlaceholder ? kPlaceholderKey : "song " + path, picture);
    // Placeholders are remembered too, so a file added later shows only after ForgetSongPictures.
    pictures.emplace(path, sprite);
    return sprite;
}

bool IsSongPicturePlaceholder(const engine::Sprite& sprite) {
    return sprite == MenuAtlas::Add(kPlaceholderKey, Placeholder());
}

void ForgetSongPictures() {
    // The two are cleared together, or the map would hand out sprites of an emptied atlas.
    Pictures().clear();
    MenuAtlas::Clear();
}
