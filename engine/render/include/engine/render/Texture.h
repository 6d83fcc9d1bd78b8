// engine/render Texture: a picture with per-pixel access, kept in main memory and
// copied to the drawing back end when it changes (Apply). Row 0 is the bottom row,
// as scene code expects (a sky gradient writes its bottom colour to row 0).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/GpuSlot.h"

namespace engine {

enum class FilterMode { Point, Bilinear };
enum class WrapMode { Clamp, Repeat };

class Texture {
public:
    Texture(int width, int height, Color fill = Color::Clear());

    int width() const { return width_; }
    int height() const { return height_; }

    // Out-of-range reads clamp to the edge; out-of-range writes are ignored.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    void Fill(Color c);
    // Makes the picture `height` rows tall, keeping the rows it has; rows added are clear.
    // Call Apply after.
    void SetHeight(int height);
    // Marks the pixels as changed so the back end uploads them before the next draw.
    void Apply() { ++version_; }
    uint64_t version() const { return version_; }

    // RGBA, 8 bits a channel, row 0 (bottom) first.
    const uint8_t* data() const { return pixels_.data(); }
    uint8_t* data() { return pixels_.data(); }

    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Repeat;
    bool mipmaps = false;
    std::string name;
    // True for the stand-in made when a file could not be read.
    bool isPlaceholder = false;
    // A point where the picture reads plain opaque white (a font atlas keeps a white
    // corner), so plain-colour quads can share the picture's draw call; none while x < 0.
    Vec2 whiteTexel{-1, -1};

    // Reads a PNG (or any picture stb_image knows). A missing or unreadable file is
    // named in one error line and replaced by a visible placeholder, never null.
    static std::shared_ptr<Texture> LoadPng(const std::string& path);
    // Magenta and black checks: impossible to mistake for real art.
    static std::shared_ptr<Texture> Placeholder();
    // A bottom-to-top gradient: 1 wide, 2 high, clamped, bilinear.
    static std::shared_ptr<Texture> Gradient(Color bottom, Color top);

    // Writes the picture as PNG; false (and one error line) when the file cannot be written.
    bool SavePng(const std::string& path) const;
    // Same for raw RGBA rows, bottom row first (what a frame buffer read gives).
    static bool SavePngRgba(const std::string& path, int width, int height, const uint8_t* bottomUpRgba);

    GpuSlotHolder gpu;

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 1;
};

uint32_t PackRgba(Color c);
Color UnpackRgba(uint32_t rgba);

}  // namespace engine
