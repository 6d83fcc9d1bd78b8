#include "game/menus/SongPicture.h"

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "game/chart/SongInfo.h"

namespace {

std::map<std::string, std::shared_ptr<engine::Texture>>& Pictures() {
    static std::map<std::string, std::shared_ptr<engine::Texture>> pictures;
    return pictures;
}

// A dim violet tile: reads as "no picture" without shouting like the engine's checks.
std::shared_ptr<engine::Texture> Placeholder() {
    static const auto tile = [] {
        auto t = engine::Texture::Gradient({0.16f, 0.12f, 0.28f, 1}, {0.3f, 0.24f, 0.46f, 1});
        t->name = "song picture placeholder";
        t->isPlaceholder = true;
        return t;
    }();
    return tile;
}

}  // namespace

std::shared_ptr<engine::Texture> SongPicture(const SongInfo& song) {
    const std::string path = song.ImagePath().string();
    auto& pictures = Pictures();
    if (auto it = pictures.find(path); it != pictures.end()) return it->second;
    std::error_code ec;
    std::shared_ptr<engine::Texture> picture;
    if (song.image.empty() || !std::filesystem::is_regular_file(path, ec)) {
        engine::Log::Warning("song \"" + song.songName + "\": no picture at \"" + path + "\"; showing a placeholder");
        picture = Placeholder();
    } else {
        picture = engine::Texture::LoadPng(path);  // an unreadable file is named by the reader
        if (picture->isPlaceholder) picture = Placeholder();
    }
    pictures.emplace(path, picture);
    return picture;
}

void ForgetSongPictures() { Pictures().clear(); }
