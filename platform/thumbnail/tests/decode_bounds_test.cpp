// Bounds on the work of one decode: a progressive JPEG that repeats its scans is given up
// after a number of scans, or sooner when its declared size makes every scan a long pass; and
// a stop flag ends a PNG or JPEG decode at its next row or scan.
#include "jpeg_scan_fixtures.hpp"
#include "thumb_fixtures.hpp"

#include <thumbnail/codec.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using namespace thumb_test;

bool mentions(const std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError>& r,
              const std::string& word) {
    return !r && r.error().message.find(word) != std::string::npos;
}

TEST(JpegScanBounds, ScansUpToTheLimitDecodeAndOneMoreFails) {
    const auto base = jpeg_scans::progressive_jpeg(320, 240);
    ASSERT_EQ(jpeg_scans::scan_count(base), 10u);
    const auto plain = thumbnail::decode_jpeg(base, 256);
    ASSERT_TRUE(plain) << plain.error().message;

    const auto at_limit = jpeg_scans::with_scans(base, thumbnail::kMaxJpegScans);
    ASSERT_EQ(jpeg_scans::scan_count(at_limit), thumbnail::kMaxJpegScans);
    const auto kept = thumbnail::decode_jpeg(at_limit, 256);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->width, plain->width);
    EXPECT_EQ(kept->height, plain->height);

    for (size_t scans : {size_t{thumbnail::kMaxJpegScans} + 1, size_t{1000}}) {
        const auto refused = thumbnail::decode_jpeg(jpeg_scans::with_scans(base, scans), 256);
        EXPECT_TRUE(mentions(refused, "too many scans")) << scans;
    }
}

TEST(JpegScanBounds, LargeDeclaredPicturesGetFewerScans) {
    // 6000 x 6000 pixels: the scanned-pixel budget ends the decode before the scan limit.
    const uint64_t pixels = 6000ull * 6000;
    const uint64_t allowed = thumbnail::kMaxJpegScanPixels / pixels;
    ASSERT_LT(allowed + 1, thumbnail::kMaxJpegScans);
    const auto base = jpeg_scans::progressive_jpeg(64, 64);
    const auto large = jpeg_scans::declaring_size(base, 6000, 6000);
    // The same scans over a small picture are fine; over the large one they are too many.
    EXPECT_TRUE(thumbnail::decode_jpeg(jpeg_scans::with_scans(base, allowed + 1), 256));
    EXPECT_TRUE(mentions(thumbnail::decode_jpeg(jpeg_scans::with_scans(large, allowed + 1), 256),
                         "too many scans"));
}

TEST(DecodeStop, ASetFlagEndsEveryDecode) {
    const auto rgba = halves(640, 480);
    const std::pair<const char*, std::vector<uint8_t>> pictures[] = {
        {"png", png_of(640, 480, rgba)},
        {"jpeg", jpeg_of(640, 480, rgba)},
        {"progressive jpeg", jpeg_scans::progressive_jpeg(640, 480)},
    };
    std::atomic<bool> stop{false};
    for (const auto& [what, bytes] : pictures) {
        stop = false;
        EXPECT_TRUE(thumbnail::decode_picture(bytes, 256, &stop)) << what;
        stop = true;
        EXPECT_TRUE(mentions(thumbnail::decode_picture(bytes, 256, &stop), "stopped")) << what;
    }
}

} // namespace
