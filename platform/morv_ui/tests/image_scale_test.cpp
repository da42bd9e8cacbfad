// Pictures scaled once for the size they are drawn at: the scaled picture shows what covering
// the box showed, boxes are put on whole pixels, and a picture at its own size is copied pixel
// for pixel, even at a position between pixels.
#include <morv_ui/image.hpp>
#include <morv_ui/image_scale.hpp>
#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>

#include <gtest/gtest.h>

using namespace morv_ui;

namespace {

std::array<uint8_t, 4> pixel_of(const Image& img, uint32_t x, uint32_t y) {
    const uint32_t p = img.pixels[static_cast<size_t>(y) * img.width + x];
    return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
            static_cast<uint8_t>(p >> 24)};
}

// A w x h picture: the left third red, the middle third green, the right third blue.
ImageRef thirds(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t third = x * 3 / w;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(third == 0 ? 255 : 0),
                                     static_cast<uint8_t>(third == 1 ? 255 : 0),
                                     static_cast<uint8_t>(third == 2 ? 255 : 0), 255});
        }
    }
    return Image::from_rgba(w, h, rgba);
}

TEST(ImageScale, CoversTheSizeAsPaintingWouldAndCropsTheOverflow) {
    // 300 x 100 into 50 x 50: scaled to 150 x 50, only the middle (green) third stays, with a
    // sliver of red and blue at its edges.
    const auto scaled = image_store::scale_to_cover(thirds(300, 100), 50, 50);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 50u);
    EXPECT_EQ(scaled->height, 50u);
    for (uint32_t y : {0u, 25u, 49u}) {
        const auto mid = pixel_of(*scaled, 25, y);
        EXPECT_EQ(mid[1], 255);
        EXPECT_EQ(mid[3], 255);
    }
    // The edges stay opaque: the filter does not fade them out.
    EXPECT_EQ(pixel_of(*scaled, 0, 0)[3], 255);
    EXPECT_EQ(pixel_of(*scaled, 49, 49)[3], 255);
    // A tall box keeps the height and crops nothing but the sides' excess.
    const auto tall = image_store::scale_to_cover(thirds(300, 100), 30, 100);
    ASSERT_TRUE(tall);
    EXPECT_GT(pixel_of(*tall, 15, 50)[1], 200);

    EXPECT_FALSE(image_store::scale_to_cover(nullptr, 10, 10));
    EXPECT_FALSE(image_store::scale_to_cover(thirds(3, 3), 0, 10));
    EXPECT_FALSE(image_store::scale_to_cover(thirds(3, 3), image_store::kMaxScaledSide + 1, 10));
}

TEST(ImageScale, BoxesGoOnWholePixels) {
    EXPECT_EQ(image_store::pixel_aligned({10.4, 20.6, 70.2, 80.9}), (Rect{10, 21, 70, 81}));
    EXPECT_EQ(image_store::pixel_aligned({3, 4, 5, 6}), (Rect{3, 4, 5, 6}));
}

TEST(ImageScale, APictureAtItsOwnSizeIsCopiedPixelForPixel) {
    // A one-pixel checkerboard drawn half a pixel off the grid: copied, it keeps pure black and
    // white pixels (a filter would blend them into grey).
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
            rgba.insert(rgba.end(), {v, v, v, 255});
        }
    }
    const auto board = Image::from_rgba(8, 8, rgba);
    ASSERT_TRUE(board);
    Scene s;
    s.fill_rect({0, 0, 20, 20}, Color::rgb8(255, 0, 0));
    const Rect at{4.5, 4.5, 12.5, 12.5};
    s.image(DrawImage{board, at, at, 0, 1.0f});
    const RenderedFrame f = OffscreenRenderer(20, 20).render_resilient(s);
    for (uint32_t y = 6; y < 12; ++y) {
        for (uint32_t x = 6; x < 12; ++x) {
            const auto px = f.rgba_at(x, y);
            EXPECT_TRUE((px[0] == 0 || px[0] == 255) && px[0] == px[1] && px[1] == px[2])
                << x << "," << y << ": " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
        }
    }
}

} // namespace
