// Demonstration pictures: the colour formulas per kind and their encodings.
#include "shots/demo_picture.hpp"

#include "shots/fixture_folder.hpp"

#include <thumbnail/codec.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace file_explorer::shots {

namespace {

// Clamps to 0..255 and then truncates, so 260.5 gives 255, -3 gives 0 and 127.9 gives 127.
uint8_t cut(float value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

struct Rgb {
    float r, g, b;
};

// u and v are x/width and y/height, so each lies in [0, 1). Kind 0 runs down from (255,150,70) at
// the top toward (60,40,130). Kind 1 darkens with distance from the point (0.5, 0.42) and reaches
// its darkest about 0.59 away. Kind 2 follows the mean of u and v, and kind 3 blends u and v
// separately.
Rgb pixel(uint32_t kind, uint32_t x, uint32_t y, float u, float v) {
    const float vl = std::min(v, 1.0f);
    switch (kind) {
    case 0:
        return {255 - 195 * vl, 150 - 110 * vl, 70 + 60 * vl};
    case 1: {
        const float s = std::min(1.0f, 1.7f * std::hypot(u - 0.5f, vl - 0.42f));
        return {40 - 28 * s, 165 - 110 * s, 215 - 95 * s};
    }
    case 2: {
        const float s = std::min(1.0f, (u + vl) / 2);
        return {90 - 66 * s, 185 - 90 * s, 95 - 40 * s};
    }
    case 3: {
        const float uu = std::min(1.0f, u);
        return {240 + 10 * uu, 90 + 100 * vl, 170 - 100 * uu};
    }
    // The checkerboard uses 18-pixel squares. Pixel x 20, y 0 lies in square (1, 0), whose sum is
    // odd, so its red rises by 34; green and blue follow as fixed fractions of red.
    default: {
        float r = 120 + 70 * v;
        if ((x / 18 + y / 18) % 2 == 1) {
            r += 34;
        }
        return {r, 0.98f * r, 0.92f * r};
    }
    }
}

} // namespace

DemoPixels demo_picture(uint32_t width, uint32_t height, uint32_t seed) {
    DemoPixels out{width, height, {}};
    // The product is formed in size_t so large dimensions do not wrap in 32 bits; a zero width or
    // height yields an empty buffer.
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    // Only the low byte picks the kind: seed 3 gives 3, and seed 261 gives 5 % 5 = 0.
    const uint32_t kind = (seed & 0xFF) % 5;
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const float v = static_cast<float>(y) / static_cast<float>(height);
        for (uint32_t x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width);
            const Rgb c = pixel(kind, x, y, u, v);
            out.rgba[at++] = cut(c.r);
            out.rgba[at++] = cut(c.g);
            out.rgba[at++] = cut(c.b);
            out.rgba[at++] = 255;
        }
    }
    return out;
}

std::expected<std::vector<uint8_t>, std::string> encode_picture(const DemoPixels& pixels,
                                                                PictureEncoding format) {
    auto encoded = format == PictureEncoding::Png
                       ? thumbnail::encode_png(pixels.width, pixels.height, pixels.rgba, 1)
                       : thumbnail::encode_jpeg(pixels.width, pixels.height, pixels.rgba, 75);
    // The codec's error object is reduced to its message text.
    if (!encoded) {
        return std::unexpected(encoded.error().message);
    }
    return std::move(*encoded);
}

std::expected<std::vector<uint8_t>, std::string>
encode_demo_picture(uint32_t width, uint32_t height, uint32_t seed) {
    return encode_picture(demo_picture(width, height, seed), PictureEncoding::Png);
}

bool write_demo_picture(const std::filesystem::path& path, uint32_t width, uint32_t height,
                        uint32_t seed, PictureEncoding format) {
    auto bytes = encode_picture(demo_picture(width, height, seed), format);
    if (!bytes) {
        return false;
    }
    return create_fixture_file(
               path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))
        .has_value();
}

} // namespace file_explorer::shots
