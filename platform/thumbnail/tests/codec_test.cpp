// Decoding and scaling of PNG and JPEG pictures, the size arithmetic, and hostile pictures:
// a declared size over the bound, cut-off files and garbage are refused, never decoded.
#include "thumb_fixtures.hpp"

#include <thumbnail/codec.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

using thumbnail::Dimensions;
using namespace thumb_test;

// fit_within scales the longer side to the box and the other side by the same ratio. For example,
// 4000x3000 in 256 gives 3000*256/4000 = 192. A 100x50 source already inside the box stays as it
// is. A zero side or a zero box gives 0x0. A 100000x10 strip keeps a height of 1 and does not drop
// to zero.
TEST(ThumbnailSize, FitWithinKeepsTheAspectAndNeverEnlarges) {
    struct Case {
        Dimensions source;
        uint32_t box;
        Dimensions want;
    };
    // Each row holds a source size, a box, and the size expected back. Portrait and landscape
    // sources are mirrored so that both orientations are checked.
    const Case cases[] = {
        {{4000, 3000}, 256, {256, 192}}, {{3000, 4000}, 256, {192, 256}},
        {{640, 480}, 256, {256, 192}},   {{100, 50}, 256, {100, 50}},
        {{256, 256}, 256, {256, 256}},   {{100000, 10}, 256, {256, 1}},
        {{0, 10}, 256, {0, 0}},          {{10, 10}, 0, {0, 0}},
    };
    // The streamed text names the failing case, because the loop alone would not say which one
    // broke.
    for (const auto& c : cases) {
        EXPECT_EQ(thumbnail::fit_within(c.source, c.box), c.want)
            << c.source.width << "x" << c.source.height << " in " << c.box;
    }
}

// jpeg_scale_for returns n for a decode at n/8 of full size: the smallest n whose scaled width
// still reaches the fitted width. For 640x480 in 256, 4/8 gives 320, the first that reaches 256.
// For 300x200 in 256, the fitted size is 256x171, so 7/8 is enough.
TEST(ThumbnailSize, JpegScaleIsTheSmallestThatCoversTheThumbnail) {
    struct Case {
        Dimensions source;
        uint32_t box;
        uint32_t scale;
    };
    const Case cases[] = {
        {{4000, 3000}, 256, 1}, // 500x375 still covers 256x192
        {{1600, 1200}, 256, 2}, // 200 < 256 at 1/8; 400 at 2/8
        {{640, 480}, 256, 4},   // 3/8 gives 240 < 256
        {{600, 600}, 256, 4},   // 3/8 gives 225
        {{300, 200}, 256, 7},   // 7/8 gives 263 >= 256
        {{200, 100}, 256, 8},   // smaller than the box: full size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thumbnail::jpeg_scale_for(c.source, c.box), c.scale)
            << c.source.width << "x" << c.source.height;
    }
}

// Five by three fits in 256, so no scaling happens. Alpha varies per column (255 - x), so the
// expected bytes must come back unchanged, colour and alpha alike.
TEST(PngDecode, SmallPictureComesBackExactly) {
    const auto rgba = make_rgba(5, 3, [](uint32_t x, uint32_t y) {
        return Rgba{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 80), 7,
                    static_cast<uint8_t>(255 - x)};
    });
    // png_of is the fixture's encoder; the round trip through it is what is under test.
    auto thumb = thumbnail::decode_png(png_of(5, 3, rgba), 256);
    ASSERT_TRUE(thumb) << thumb.error().message;
    EXPECT_EQ(thumb->width, 5u);
    EXPECT_EQ(thumb->height, 3u);
    EXPECT_EQ(thumb->rgba, rgba);
}

// 1000x500 in a box of 100 gives 100x50. Columns 10 and 90 lie far from the middle column 50,
// where averaging would mix the two halves.
TEST(PngDecode, LargePictureIsScaledWithItsHalvesKept) {
    auto thumb = thumbnail::decode_png(png_of(1000, 500, halves(1000, 500)), 100);
    ASSERT_TRUE(thumb) << thumb.error().message;
    EXPECT_EQ(thumb->width, 100u);
    EXPECT_EQ(thumb->height, 50u);
    const Rgba left = pixel(*thumb, 10, 25), right = pixel(*thumb, 90, 25);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.b, 0);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.b, 255);
}

// 64 to 32 averages 2x2 blocks, and each block has two opaque red and two transparent black
// pixels. A plain mean would give r = 128. Weighting by alpha keeps r at 255, while alpha averages
// to 510/4 = 127.5, hence the tolerance of 1.
TEST(PngDecode, TransparentPixelsDoNotDarkenTheAverage) {
    // Every other column is fully transparent black; the average stays pure red, half opaque.
    const auto rgba = make_rgba(64, 64, [](uint32_t x, uint32_t) {
        return x % 2 == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
    });
    auto thumb = thumbnail::decode_png(png_of(64, 64, rgba), 32);
    ASSERT_TRUE(thumb);
    const Rgba p = pixel(*thumb, 5, 5);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_NEAR(p.a, 128, 1);
}

// By the scale test above, 1600x1200 in 256 decodes at 2/8 (400x300) and is then reduced to
// 256x192. JPEG is lossy, so the colours are checked with margins. Alpha must be 255 because JPEG
// carries none.
TEST(JpegDecode, PhotoIsDecodedSmallAndKeepsItsColours) {
    auto thumb = thumbnail::decode_jpeg(jpeg_of(1600, 1200, halves(1600, 1200)), 256);
    ASSERT_TRUE(thumb) << thumb.error().message;
    EXPECT_EQ(thumb->width, 256u);
    EXPECT_EQ(thumb->height, 192u);
    const Rgba left = pixel(*thumb, 20, 96), right = pixel(*thumb, 236, 96);
    EXPECT_GT(left.r, 230);
    EXPECT_LT(left.b, 30);
    EXPECT_LT(right.r, 30);
    EXPECT_GT(right.b, 230);
    EXPECT_EQ(left.a, 255);
}

// 120x80 is smaller than the box, so the size must be kept with no enlargement.
TEST(JpegDecode, SmallPictureKeepsItsSize) {
    auto thumb = thumbnail::decode_jpeg(jpeg_of(120, 80, halves(120, 80)), 256);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 120u);
    EXPECT_EQ(thumb->height, 80u);
}

// A PNG signature, an IHDR chunk declaring the size (with a correct CRC), an IDAT chunk too
// short for any rows, and IEND.
std::vector<uint8_t> png_header_only(uint32_t w, uint32_t h) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Builds one PNG chunk: a four-byte big-endian length, then the type and data, then a CRC. The
    // CRC covers type plus data but not the length, as PNG requires.
    const auto chunk = [&](const char* type, std::vector<uint8_t> data) {
        const uint32_t len = static_cast<uint32_t>(data.size());
        for (int i = 3; i >= 0; --i) {
            out.push_back(static_cast<uint8_t>(len >> (8 * i)));
        }
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        // The zlib crc32 is seeded with 0 for a fresh checksum over the body alone.
        const uint32_t crc = static_cast<uint32_t>(::crc32(0, body.data(), body.size()));
        for (int i = 3; i >= 0; --i) {
            out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        }
    };
    // IHDR starts with width, then height, each written big-endian.
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h}) {
        for (int i = 3; i >= 0; --i) {
            ihdr.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace set to 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return out;
}

// Every case must fail through decode_picture, whatever format its first bytes suggest. 100,000
// squared is 10^10 pixels and 20,000 squared is 4x10^8. The test expects both over the bound,
// while the 64x48 header fails only for lack of rows.
TEST(HostilePictures, AreRefusedWithoutDecoding) {
    const auto png = png_of(64, 48, halves(64, 48));
    const auto jpeg = jpeg_of(640, 480, halves(640, 480));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"PNG declaring 100,000 x 100,000", png_header_only(100'000, 100'000)},
        {"PNG declaring 20,000 x 20,000", png_header_only(20'000, 20'000)},
        {"PNG with no rows", png_header_only(64, 48)},
        {"PNG cut in half", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"JPEG cut in half", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
        {"JPEG signature only", {0xff, 0xd8, 0xff}},
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& c : cases) {
        // decode_picture chooses the decoder from the bytes, so the empty and text cases test the
        // sniffing path as well.
        auto thumb = thumbnail::decode_picture(c.bytes, 256);
        EXPECT_FALSE(thumb) << c.what;
    }
    // The bound speaks of the size, so the refusal is for the right reason.
    auto big = thumbnail::decode_png(png_header_only(100'000, 100'000), 256);
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().message.find("pixel bound"), std::string::npos) << big.error().message;
}

TEST(PictureFormat, SniffsBySignature) {
    using thumbnail::PictureFormat;
    // Wraps a string's bytes as a span for sniff_format. The Zip literal passes its length
    // explicitly.
    const auto sniff = [](std::string s) {
        return thumbnail::sniff_format(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    };
    EXPECT_EQ(sniff("\x89PNG\r\n\x1a\n"), PictureFormat::Png);
    EXPECT_EQ(sniff("\xff\xd8\xff\xe0"), PictureFormat::Jpeg);
    EXPECT_EQ(sniff("%PDF-1.7"), PictureFormat::Pdf);
    EXPECT_EQ(sniff(std::string("PK\x03\x04", 4)), PictureFormat::Zip);
    // Only the first four bytes of the PNG signature: a partial signature must not count as PNG.
    EXPECT_EQ(sniff("\x89PNG"), PictureFormat::Unknown);
    EXPECT_EQ(sniff(""), PictureFormat::Unknown);
}

// 4x4 RGBA needs 64 bytes, so 10 is refused by both encoders. A 0x0 picture is refused even with
// an empty buffer that matches its size.
TEST(Encoders, RefusePixelsThatDoNotMatchTheSize) {
    const std::vector<uint8_t> few(10, 0);
    EXPECT_FALSE(thumbnail::encode_png(4, 4, few));
    EXPECT_FALSE(thumbnail::encode_jpeg(4, 4, few));
    EXPECT_FALSE(thumbnail::encode_png(0, 0, {}));
}

} // namespace
