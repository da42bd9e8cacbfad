#pragma once
// Decoding pictures into thumbnails and encoding pictures. Decoders read the declared size
// first and refuse a picture over the pixel bound before decoding a single row; they scale
// while they decode, so memory follows the thumbnail's size, not the picture's. JPEGs are
// decoded at the smallest DCT scale whose result still covers the thumbnail. A progressive JPEG
// may repeat its scans without end, each one a pass over every block of the picture: its decode
// is bounded by a number of scans and by a budget of scanned pixels, past which it fails.
// Every decode can be ended early through a stop flag.
#include <thumbnail/picture.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace thumbnail {

enum class PictureFormat : uint8_t { Png, Jpeg, Pdf, Zip, Unknown };

// Ends a decode early: once the flag is set, the decode fails at its next row or scan. Null:
// never.
using StopFlag = const std::atomic<bool>*;

// The most scans a JPEG decode reads (common encoders write about ten), and the most pixels
// all its scans may pass over together (a scan counted over the whole picture). A picture over
// either bound fails.
inline constexpr uint32_t kMaxJpegScans = 64;
inline constexpr uint64_t kMaxJpegScanPixels = 2'000'000'000;

// The format of encoded bytes by their signature.
PictureFormat sniff_format(std::span<const uint8_t> head);

// A PNG or JPEG, fitted into `box` x `box`.
std::expected<RgbaThumb, ThumbError> decode_png(std::span<const uint8_t> bytes, uint32_t box,
                                                StopFlag stop = nullptr);
std::expected<RgbaThumb, ThumbError> decode_jpeg(std::span<const uint8_t> bytes, uint32_t box,
                                                 StopFlag stop = nullptr);
// Either of the two, by signature.
std::expected<RgbaThumb, ThumbError> decode_picture(std::span<const uint8_t> bytes, uint32_t box,
                                                    StopFlag stop = nullptr);

// The JPEG scale (numerator over 8, 1 to 8) that decodes a picture of `source` size to the
// smallest size that still covers its thumbnail in a `box` square.
uint32_t jpeg_scale_for(Dimensions source, uint32_t box);

// PNG bytes of an RGBA picture (8-bit, with alpha); zlib level 0 to 9 (1 is fast).
std::expected<std::vector<uint8_t>, ThumbError>
encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, int level = 1);
// JPEG bytes of an RGBA picture (alpha dropped), quality 1 to 100.
std::expected<std::vector<uint8_t>, ThumbError>
encode_jpeg(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, int quality = 75);

} // namespace thumbnail
