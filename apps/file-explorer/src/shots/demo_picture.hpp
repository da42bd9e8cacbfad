#pragma once
// The generated pictures of the demonstration folders: smooth gradients and a checkerboard,
// drawn from a seed so every run and every machine gets the same pixels, and encoded as PNG or
// JPEG with the thumbnail library's encoders.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace file_explorer::shots {

struct DemoPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes, every alpha 255
};

enum class PictureEncoding : uint8_t { Png = 0, Jpeg = 1 };

// The picture of a seed: its low byte modulo 5 picks a vertical gradient, a radial one, a
// diagonal one, a two-way blend or a checkerboard.
DemoPixels demo_picture(uint32_t width, uint32_t height, uint32_t seed);

// PNG with fast compression and adaptive filtering, or JPEG at quality 75.
std::expected<std::vector<uint8_t>, std::string> encode_picture(const DemoPixels& pixels,
                                                                PictureEncoding format);

// The picture of a seed as PNG bytes.
std::expected<std::vector<uint8_t>, std::string>
encode_demo_picture(uint32_t width, uint32_t height, uint32_t seed);

// Generates, encodes and writes the picture; an encoding failure writes nothing. Whether a
// file was written.
bool write_demo_picture(const std::filesystem::path& path, uint32_t width, uint32_t height,
                        uint32_t seed, PictureEncoding format);

} // namespace file_explorer::shots
