#pragma once
// A finished thumbnail: straight-alpha RGBA bytes, row by row, never larger than the picture
// size it was made for. Also the size arithmetic shared by the decoders.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace thumbnail {

struct RgbaThumb {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes

    bool valid() const {
        return width > 0 && height > 0 && rgba.size() == static_cast<uint64_t>(width) * height * 4;
    }
};

using ThumbRef = std::shared_ptr<const RgbaThumb>;

struct Dimensions {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Dimensions&) const = default;
};

// The size of a picture of `source` size fitted into a `box` x `box` square, aspect ratio
// kept, never enlarged, each side at least 1.
Dimensions fit_within(Dimensions source, uint32_t box);

// The most pixels a source picture may declare; a larger one is refused before any pixel is
// decoded, whatever its file size.
inline constexpr uint64_t kMaxSourcePixels = 100'000'000;
// Interlaced PNGs must be decoded whole before scaling, so their bound is lower.
inline constexpr uint64_t kMaxInterlacedPixels = 16'000'000;
// The largest side any picture may declare.
inline constexpr uint32_t kMaxSourceSide = 65'535;

// Why no thumbnail could be made.
struct ThumbError {
    std::string message;
};

} // namespace thumbnail
