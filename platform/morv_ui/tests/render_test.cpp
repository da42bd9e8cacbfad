// Text measuring and the cairo renderer: pixels probed in a rendered frame, the PNG encoding,
// repeatability, the ellipsis rule and bad input.
#include <morv_ui/icons.hpp>
#include <morv_ui/image.hpp>
#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace morv_ui;

namespace {

const Color kBg = Color::rgb8(20, 30, 40);
const Color kBox = Color::rgb8(200, 40, 60);
const Color kInk = Color::rgb8(255, 255, 255);

struct Sample {
    Scene scene;
    Rect text_box;
};

Sample sample_scene(const TextRenderer& text) {
    Sample s;
    s.scene.fill_rect({0, 0, 200, 100}, kBg);
    s.scene.fill_rect({10, 10, 50, 40}, kBox);
    s.scene.fill_rounded_rect({60, 10, 100, 40}, 8, Color::rgb8(0, 200, 0));
    s.scene.line({0, 90}, {200, 90}, Color::rgb8(0, 0, 255), 2);
    const double w = text.draw_text(s.scene, "Hello", {110, 20}, 16, kInk);
    s.text_box = {110, 20, 110 + w, 20 + text.line_height(16)};
    icons::draw_icon(s.scene, icons::icon_by_name("folder"), {10, 50, 34, 74}, kInk, 1.5);
    return s;
}

bool near(std::array<uint8_t, 4> px, Color c, int tol = 2) {
    auto ch = [](float v) {
        return static_cast<int>(std::lround(v * 255));
    };
    return std::abs(px[0] - ch(c.r)) <= tol && std::abs(px[1] - ch(c.g)) <= tol &&
           std::abs(px[2] - ch(c.b)) <= tol && px[3] == 255;
}

} // namespace

TEST(Renderer, PixelProbesOfASmallScene) {
    auto text = TextRenderer::create();
    Sample s = sample_scene(*text);
    OffscreenRenderer r(200, 100);
    RenderedFrame f = r.render_resilient(s.scene);
    ASSERT_EQ(f.pixels.size(), 200u * 100u);
    EXPECT_TRUE(near(f.rgba_at(150, 70), kBg)); // background
    EXPECT_TRUE(near(f.rgba_at(30, 25), kBox)); // centre of the filled rectangle
    EXPECT_TRUE(near(f.rgba_at(80, 25), Color::rgb8(0, 200, 0)));
    EXPECT_TRUE(near(f.rgba_at(60, 10), kBg, 30) ||
                !near(f.rgba_at(60, 10), Color::rgb8(0, 200, 0)))
        << "the rounded corner leaves the corner pixel mostly uncovered";
    EXPECT_TRUE(near(f.rgba_at(100, 90), Color::rgb8(0, 0, 255), 40));
    // Text: bright pixels inside the measured box, none right of it on the same line.
    int inside = 0, outside = 0;
    ASSERT_GT(s.text_box.width(), 20);
    for (uint32_t y = 20; y < 40; ++y) {
        for (uint32_t x = 100; x < 200; ++x) {
            const auto px = f.rgba_at(x, y);
            if (px[0] > 150 && px[1] > 150 && px[2] > 150) {
                if (x >= s.text_box.left - 1 && x <= s.text_box.right + 1) {
                    ++inside;
                } else {
                    ++outside;
                }
            }
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // The folder icon put ink into its box.
    int icon_ink = 0;
    for (uint32_t y = 50; y < 74; ++y) {
        for (uint32_t x = 10; x < 34; ++x) {
            icon_ink += f.rgba_at(x, y)[0] > 120 ? 1 : 0;
        }
    }
    EXPECT_GT(icon_ink, 10);
}

TEST(Renderer, SameSceneSamePixelsAndPng) {
    auto text = TextRenderer::create();
    Sample a = sample_scene(*text);
    Sample b = sample_scene(*text);
    OffscreenRenderer r(200, 100);
    RenderedFrame fa = r.render_resilient(a.scene);
    RenderedFrame fb = r.render_resilient(b.scene);
    EXPECT_EQ(fa.pixels, fb.pixels);
    auto png = OffscreenRenderer::encode_png(fa);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(sig, sig + 8, png->begin()));
    EXPECT_FALSE(OffscreenRenderer::encode_png(2, 2, std::vector<uint32_t>(3)));
    EXPECT_FALSE(OffscreenRenderer::encode_png(0, 0, {}));
}

TEST(Renderer, LayersOpacityAndClip) {
    Scene s;
    s.fill_rect({0, 0, 40, 20}, Color::black());
    s.push_layer(0.5f, Rect{0, 0, 20, 20});
    s.fill_rect({0, 0, 40, 20}, Color::white());
    s.pop_layer();
    s.pop_layer();                    // unbalanced pop: ignored
    s.push_layer(1.0f, std::nullopt); // never popped: closed at the end
    RenderedFrame f = OffscreenRenderer(40, 20).render_resilient(s);
    const auto half = f.rgba_at(10, 10);
    EXPECT_NEAR(half[0], 128, 2);                         // white at half opacity over black
    EXPECT_TRUE(near(f.rgba_at(30, 10), Color::black())); // outside the clip
}

TEST(Renderer, BadInputDoesNotCrash) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    auto text = TextRenderer::create();
    Scene s;
    s.fill_rect({nan, 0, 10, 10}, kBox);
    s.fill_rect({10, 10, 0, 0}, kBox); // inverted
    s.fill_rect({-1e300, -1e300, 1e300, 1e300}, Color::rgb8(1, 2, 3));
    s.fill_rounded_rect({0, 0, inf, 5}, nan, kBox);
    s.stroke_rounded_rect({0, 0, 10, 10}, -5, kBox, nan);
    s.fill_circle({nan, 1}, 5, kBox);
    s.line({0, 0}, {inf, 1}, kBox, 1e9);
    s.icon({0xEE}, {0, 0, 1e9, 1e9}, kBox, 1);
    s.icon({icons::kFolder}, {nan, 0, 10, 10}, kBox, 1);
    text.get()->draw_text(s, std::string("bad \xFF\xFE utf8 \xC3"), {5, 5}, 12, kInk);
    text->draw_text(s, "huge", {5, 5}, 1e9f, kInk);
    text->draw_text(s, "nan", {nan, 5}, 12, kInk);
    DrawImage img;
    img.image = std::make_shared<Image>(); // 0 x 0
    img.dest = {0, 0, 10, 10};
    img.clip = img.dest;
    s.image(img);
    RenderedFrame f = OffscreenRenderer(64, 64).render_resilient(s);
    EXPECT_TRUE(near(f.rgba_at(32, 32), Color::rgb8(1, 2, 3), 40) || f.rgba_at(32, 32)[3] == 255);
    // The text run of invalid UTF-8 holds the lossy text.
    bool lossy = false;
    for (const TextRun* run : s.text_runs()) {
        lossy = lossy || run->text.find("\xEF\xBF\xBD") != std::string::npos;
    }
    EXPECT_TRUE(lossy);
    // Oversized frames are clamped, not allocated.
    OffscreenRenderer big(1u << 30, 0);
    EXPECT_EQ(big.width(), kMaxFrameSide);
    EXPECT_EQ(big.height(), 1u);
    uint8_t one[4];
    EXPECT_FALSE(render_scene_argb(s, one, 1, 1, 2));
    EXPECT_FALSE(render_scene_argb(s, nullptr, 1, 1, 4));
}

TEST(Text, EllipsisRuleWithFixedAdvance) {
    auto t = TextRenderer::fixed_advance(0.5); // 5 px per character at size 10
    struct Case {
        std::string text;
        double max;
        std::string want;
    };
    const Case cases[] = {
        {"abcdef", 0, ""},
        {"abcdef", -3, ""},
        {"abcdef", 30, "abcdef"},     // exactly fits
        {"abcdef", 29, "abcd\u2026"}, // 5 chars incl. the ellipsis = 25
        {"abcdef", 24, "abc\u2026"},
        {"abcdef", 25, "abcd\u2026"},
        {"abcdef", 4, "\u2026"},                    // nothing fits, not even the ellipsis
        {"\u00e9\u00e9\u00e9", 10, "\u00e9\u2026"}, // characters, not bytes
        {"\u4e16", 1, "\u2026"},
        {"", 10, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t->ellipsize(c.text, 10, c.max), c.want) << c.text << " " << c.max;
    }
    Scene s;
    EXPECT_EQ(t->draw_text(s, "abcdef", {0, 0}, 10, kInk, 25.0), 25);
    ASSERT_EQ(s.text_runs().size(), 1u);
    EXPECT_EQ(s.text_runs()[0]->text, "abcd\u2026");
    EXPECT_EQ(t->measure("\xFF", 10), 5); // one U+FFFD
}

TEST(Text, PangoMeasureIsConsistent) {
    auto t = TextRenderer::create();
    const double a = t->measure("Documents", 14);
    EXPECT_GT(a, 40);
    EXPECT_LT(a, 120);
    EXPECT_EQ(t->measure("Documents", 14), a); // cached and stable
    EXPECT_GT(t->measure("Documents", 28), a * 1.8);
    EXPECT_GT(t->measure("Documents Documents", 14), a);
    EXPECT_EQ(t->measure("", 14), 0);
    const std::string e = t->ellipsize("A rather long file name that does not fit.txt", 14, 120);
    EXPECT_LE(t->measure(e, 14), 120);
    EXPECT_TRUE(e.ends_with("\u2026"));
}

TEST(Renderer, ImageCoversItsBox) {
    // 2 x 1 picture: red then blue. Covering a 10 x 10 box scales it to 20 x 10, centred, so
    // the box shows the right half of red and the left half of blue.
    auto img = Image::from_rgba(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
    ASSERT_TRUE(img);
    EXPECT_FALSE(Image::from_rgba(2, 2, {1, 2, 3}));
    Scene s;
    s.fill_rect({0, 0, 30, 20}, Color::black());
    image_store::paint_image_cover(s, img, {10, 5, 20, 15}, 0);
    ASSERT_EQ(s.all<DrawImage>().size(), 1u);
    EXPECT_EQ(s.all<DrawImage>()[0]->dest, (Rect{5, 5, 25, 15}));
    RenderedFrame f = OffscreenRenderer(30, 20).render_resilient(s);
    EXPECT_GT(f.rgba_at(11, 10)[0], 200);
    EXPECT_GT(f.rgba_at(19, 10)[2], 200);
    EXPECT_TRUE(near(f.rgba_at(7, 10), Color::black())); // cropped outside the box
    EXPECT_TRUE(near(f.rgba_at(22, 10), Color::black()));
    Scene none;
    image_store::paint_image_cover(none, img, {0, 0, 0, 10}, 0);
    image_store::paint_image_cover(none, nullptr, {0, 0, 10, 10}, 0);
    EXPECT_TRUE(none.empty());
}

TEST(Renderer, TranslucentFillsOnWholePixelsGiveCairosBytes) {
    // Translucent rectangles over every kind of pixel (a noisy picture with translucent
    // pixels too) come out as cairo draws them; inside a layer the renderer leaves them to
    // cairo, which gives the reference.
    std::vector<uint8_t> rgba;
    uint32_t seed = 12345;
    for (int i = 0; i < 64 * 48; ++i) {
        for (int c = 0; c < 4; ++c) {
            seed = seed * 1103515245u + 12345u;
            rgba.push_back(static_cast<uint8_t>(seed >> 16));
        }
        if (i % 3 == 0) {
            rgba.back() = 255;
        }
    }
    const auto noise = Image::from_rgba(64, 48, rgba);
    ASSERT_TRUE(noise);
    const Color colours[] = {Color::black(0.396f), Color::rgb8(90, 200, 30, 7),
                             Color::rgb8(255, 255, 255, 250), Color{0.3f, 0.6f, 0.9f, 0.5f},
                             Color{2.0f, -1.0f, 0.5f, 0.72f}};
    auto scene = [&](bool in_layer) {
        Scene s;
        DrawImage picture;
        picture.image = noise;
        picture.dest = picture.clip = {0, 0, 64, 48};
        s.image(picture);
        if (in_layer) {
            s.push_layer(1.0f, std::nullopt);
        }
        double x = 0;
        for (const Color& c : colours) {
            s.fill_rect({x, 3, x + 40, 45}, c);
            x += 6;
        }
        s.fill_rect({-5, -5, 70, 10}, Color::rgb8(10, 20, 30, 128));   // beyond the frame
        s.fill_rect({10.5, 20, 30, 30}, Color::rgb8(10, 20, 30, 128)); // not on whole pixels
        if (in_layer) {
            s.pop_layer();
        }
        return s;
    };
    const OffscreenRenderer r(64, 48);
    EXPECT_EQ(r.render_resilient(scene(false)).pixels, r.render_resilient(scene(true)).pixels);
}

namespace {

// The pixels of a square of the frame.
std::vector<uint32_t> block(const std::vector<uint32_t>& px, int stride, int x0, int y0, int side) {
    std::vector<uint32_t> out;
    for (int y = y0; y < y0 + side; ++y) {
        for (int x = x0; x < x0 + side; ++x) {
            out.push_back(px[static_cast<size_t>(y) * stride + x]);
        }
    }
    return out;
}

} // namespace

TEST(Render, AnIconDrawnAgainLooksAsItsFirstDrawing) {
    // Icons are stroked once and then copied: the same icon at a place whole pixels away gives
    // the same pixels, and another colour, size or sub-pixel offset is never taken for it.
    const int w = 260, h = 60;
    Scene scene;
    const uint8_t folder = icons::icon_by_name("folder").code;
    const auto at = [&](double x, double side, Color c) {
        scene.icon({folder}, Rect::from_xywh(x, 10.5, side, side), c, 1.5);
    };
    at(10.25, 18, kInk);
    at(60.25, 18, kInk);
    at(110.25, 18, kBox);
    at(160.75, 18, kInk);
    at(210.25, 24, kInk);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    ASSERT_TRUE(render_scene_argb(scene, reinterpret_cast<uint8_t*>(px.data()), w, h, w * 4, kBg));
    const auto first = block(px, w, 6, 6, 30);
    EXPECT_EQ(block(px, w, 56, 6, 30), first);
    EXPECT_NE(block(px, w, 106, 6, 30), first);
    EXPECT_NE(block(px, w, 156, 6, 30), first);
    EXPECT_NE(block(px, w, 206, 6, 30), first);
    // The copy is the icon: ink inside its box, the background around it.
    size_t inked = 0;
    for (const uint32_t p : first) {
        inked += p != first.front() ? 1 : 0;
    }
    EXPECT_GT(inked, 20u);
}
