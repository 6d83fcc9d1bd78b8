/*
 * Keeps pictures in memory as 8-bit RGBA, four bytes a pixel, with rows running from the bottom
 * up, and moves them to and from image files. Pixel access, filling, the built-in pictures and
 * loading all work on that one buffer, whose size must stay width times height times four. Files
 * store the top row first, so both loading and saving flip the rows. A failed load gives a
 * placeholder picture instead of null.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "engine/core/Log.h"

namespace engine {

namespace {
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

// Red sits in the lowest byte and alpha in the highest: Color(1, 0, 1, 1) packs to 0xFFFF00FF.
// UnpackRgba relies on the same order.
uint32_t PackRgba(Color c) {
    return uint32_t(ToByte(c.r)) | (uint32_t(ToByte(c.g)) << 8) | (uint32_t(ToByte(c.b)) << 16) |
           (uint32_t(ToByte(c.a)) << 24);
}

Color UnpackRgba(uint32_t v) {
    return {(v & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f, ((v >> 16) & 0xff) / 255.0f, ((v >> 24) & 0xff) / 255.0f};
}

// Sizes below 1 are raised to 1, so there is always a pixel for GetPixel to clamp to. The pixel
// buffer is sized from width_ and height_, so the class must declare those two before pixels_.
Texture::Texture(int width, int height, Color fill)
    : width_(std::max(1, width)), height_(std::max(1, height)), pixels_(size_t(width_) * height_ * 4) {
    Fill(fill);
}

// The width stays, so each kept row keeps its offset. Growing adds transparent black rows at the
// top, and shrinking drops rows from the top.
void Texture::SetHeight(int height) {
    height_ = std::max(1, height);
    pixels_.resize(size_t(width_) * height_ * 4, 0);  // rows run from the bottom: the top grows
}

// Reads outside the picture return the nearest edge pixel, while SetPixel ignores writes there.
Color Texture::GetPixel(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

void Texture::Fill(Color c) {
    uint32_t v = PackRgba(c);
    // Copies the packed value as raw bytes. On a little-endian machine red lands first, which
    // matches the byte order SetPixel writes.
    for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], &v, 4);
}

std::shared_ptr<Texture> Texture::Placeholder() {
    auto t = std::make_shared<Texture>(8, 8);
    // Cells are 2 by 2 pixels: (0, 0) sums to 0 and is black, (2, 0) sums to 1 and is magenta.
    // Point filtering keeps their edges sharp.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) t->SetPixel(x, y, ((x / 2 + y / 2) % 2) ? Color(1, 0, 1, 1) : Color(0, 0, 0, 1));
    t->filterMode = FilterMode::Point;
    t->name = "placeholder";
    t->isPlaceholder = true;
    return t;
}

std::shared_ptr<Texture> Texture::Gradient(Color bottom, Color top) {
    auto t = std::make_shared<Texture>(1, 2);
    t->SetPixel(0, 0, bottom);
    t->SetPixel(0, 1, top);
    // Clamping keeps bilinear sampling at the outer edges from blending the top colour with the
    // bottom one.
    t->wrapMode = WrapMode::Clamp;
    t->filterMode = FilterMode::Bilinear;
    t->name = "gradient";
    return t;
}

std::shared_ptr<Texture> Texture::LoadPng(const std::string& path) {
    int w = 0, h = 0, n = 0;
    stbi_set_flip_vertically_on_load_thread(1);  // files store the top row first
    // The last argument asks for four channels whatever the file holds, so the copy below can
    // count on four bytes a pixel; n only receives the file's own channel count.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!pixels) {
        const char* why = stbi_failure_reason();
        Log::Error("Texture \"" + path + "\" could not be read (" + (why ? why : "unknown reason") +
                   "); showing a placeholder");
        auto t = Placeholder();
        t->name = path;
        return t;
    }
    auto t = std::make_shared<Texture>(w, h);
    std::memcpy(t->data(), pixels, size_t(w) * h * 4);
    stbi_image_free(pixels);
    t->name = path;
    return t;
}

bool Texture::SavePng(const std::string& path) const { return SavePngRgba(path, width_, height_, pixels_.data()); }

bool Texture::SavePngRgba(const std::string& path, int width, int height, const uint8_t* bottomUpRgba) {
    // Writing the last row first with a negative stride flips it to the file's top-first order.
    const int stride = width * 4;
    // For a picture 2 wide and 3 high the stride is 8, so the writer starts at byte 16 and steps
    // back to 8 and 0.
    const uint8_t* lastRow = bottomUpRgba + size_t(height - 1) * stride;
    if (width <= 0 || height <= 0 || !stbi_write_png(path.c_str(), width, height, 4, lastRow, -stride)) {
        Log::Error("PNG \"" + path + "\" could not be written");
        return false;
    }
    return true;
}

}  // namespace engine
