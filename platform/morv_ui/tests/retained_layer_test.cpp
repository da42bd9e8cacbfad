// Retained layers in the renderer: a frame drawn with the layer's kept pixels, and with what
// lies hidden beneath the layer left out, is the same pixel for pixel as the frame played
// command by command; kept pixels never outlive a change of the layer.
#include <morv_ui/icons.hpp>
#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>

#include <gtest/gtest.h>

using namespace morv_ui;

namespace {

constexpr uint32_t kW = 320, kH = 200;

struct Panel {
    Rect rect{40, 30, 280, 170};
    double radius = 14;
    Color surface = Color::rgb8(40, 44, 52);
    std::string title = "History of notes.txt";
    bool nested_layer = false;
};

// A window behind a panel: rows whose texts, icons and fills cross the panel's edges or hide
// entirely beneath it, a translucent scrim and a faded layer; then the panel; then a menu over
// it.
Scene window_with_panel(const TextRenderer& text, const Panel& panel) {
    Scene s;
    s.fill_rect({0, 0, kW, kH}, Color::rgb8(24, 26, 30));
    s.fill_rounded_rect({6, 36, 314, 60}, 6, Color::rgb8(60, 110, 220));
    for (int row = 0; row < 8; ++row) {
        const double y = 10 + 24.0 * row;
        icons::draw_icon(s, icons::icon_by_name("file"), {8, y, 24, y + 16}, Color::white(), 1.5);
        text.draw_text(s, "file-" + std::to_string(row) + ".txt", {30, y}, 13, Color::white());
        text.draw_text(s, "0 B", {150, y + 2}, 13, Color::white(0.7f)); // under the panel
        text.draw_text(s, "12/14/2026, 11:27 PM", {230, y}, 13, Color::white(0.7f));
    }
    s.push_layer(0.5f, Rect{20, 100, 300, 140});
    s.fill_rect({0, 90, kW, 150}, Color::rgb8(200, 60, 60));
    s.pop_layer();
    s.fill_rect({0, 0, kW, panel.rect.top}, Color::black(0.4f));
    s.fill_rect({0, panel.rect.top, panel.rect.left, kH}, Color::black(0.4f));

    s.push_retained_layer();
    s.fill_rounded_rect(panel.rect, panel.radius, panel.surface);
    s.stroke_rounded_rect(panel.rect, panel.radius, Color::rgb8(90, 90, 100), 1);
    text.draw_text(s, panel.title, {panel.rect.left + 24, panel.rect.top + 20}, 20, Color::white(),
                   panel.rect.width() - 80);
    const Rect button{panel.rect.left + 20, panel.rect.bottom - 50, panel.rect.right - 20,
                      panel.rect.bottom - 14};
    s.fill_rounded_rect(button, 8, Color::rgb8(80, 140, 255, 40));
    s.stroke_rounded_rect(button, 8, Color::rgb8(80, 140, 255), 1);
    text.draw_text(s, "Restore This Version", {button.left + 40, button.top + 9}, 14,
                   Color::rgb8(80, 140, 255));
    icons::draw_icon(
        s, icons::icon_by_name("close"),
        {panel.rect.right - 42, panel.rect.top + 12, panel.rect.right - 14, panel.rect.top + 40},
        Color::white(0.6f), 1.5);
    if (panel.nested_layer) {
        s.push_layer(0.6f, Rect{panel.rect.left - 10, 60, panel.rect.left + 60, 90});
        s.fill_rect({0, 60, kW, 90}, Color::rgb8(0, 200, 120));
        s.pop_layer();
    }
    s.pop_layer();

    s.fill_rounded_rect({200, 60, 300, 120}, 10, Color::rgb8(50, 50, 60));
    text.draw_text(s, "Open", {212, 70}, 14, Color::white());
    return s;
}

// The same scene with no layer retained: every command played in order.
Scene played_in_order(Scene scene) {
    Scene flat;
    for (SceneCommand command : scene.commands()) {
        if (auto* layer = std::get_if<PushLayer>(&command); layer && layer->retained) {
            layer->retained = false;
        }
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, PushLayer>) {
                    flat.push_layer(c.opacity, c.clip, c.clip_radius);
                } else if constexpr (std::is_same_v<T, PopLayer>) {
                    flat.pop_layer();
                } else if constexpr (std::is_same_v<T, TextRun>) {
                    flat.text(c);
                } else if constexpr (std::is_same_v<T, FillRect>) {
                    flat.fill_rect(c.rect, c.color);
                } else if constexpr (std::is_same_v<T, FillRoundedRect>) {
                    flat.fill_rounded_rect(c.rect, c.radius, c.color);
                } else if constexpr (std::is_same_v<T, StrokeRoundedRect>) {
                    flat.stroke_rounded_rect(c.rect, c.radius, c.color, c.width);
                } else if constexpr (std::is_same_v<T, DrawIcon>) {
                    flat.icon(c.icon, c.box, c.color, c.stroke_width);
                } else {
                    ADD_FAILURE() << "a command the test does not copy";
                }
            },
            command);
    }
    return flat;
}

// Pixels of `got` that differ from `want`, with the first one named.
testing::AssertionResult same_pixels(const RenderedFrame& want, const RenderedFrame& got) {
    size_t differ = 0;
    std::string first;
    for (size_t i = 0; i < want.pixels.size(); ++i) {
        if (want.pixels[i] != got.pixels[i] && differ++ == 0) {
            first = std::to_string(i % want.width) + "," + std::to_string(i / want.width);
        }
    }
    if (differ == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << differ << " pixels differ, first at " << first;
}

} // namespace

TEST(RetainedLayer, FramesMatchTheCommandsPlayedInOrder) {
    const auto text = TextRenderer::create();
    struct Case {
        const char* name;
        Panel panel;
    };
    Panel fractional;
    fractional.rect = {40.5, 30.25, 279.75, 169.5};
    Panel square;
    square.radius = 0;
    Panel whole_frame;
    whole_frame.rect = {0, 0, kW, kH};
    Panel nested;
    nested.nested_layer = true;
    Panel translucent; // not opaque: played as an ordinary layer
    translucent.surface = Color::rgb8(40, 44, 52, 200);
    Panel tiny;
    tiny.rect = {150, 90, 153, 93};
    const Case cases[] = {{"panel", Panel{}},
                          {"fractional edges", fractional},
                          {"square corners", square},
                          {"whole frame", whole_frame},
                          {"nested layer", nested},
                          {"translucent surface", translucent},
                          {"tiny", tiny}};
    const OffscreenRenderer renderer(kW, kH);
    for (const Case& c : cases) {
        const Scene scene = window_with_panel(*text, c.panel);
        const RenderedFrame want = renderer.render_resilient(played_in_order(scene));
        const RenderedFrame first = renderer.render_resilient(scene);  // pixels kept now
        const RenderedFrame second = renderer.render_resilient(scene); // pixels copied
        EXPECT_TRUE(same_pixels(want, first)) << c.name;
        EXPECT_TRUE(same_pixels(want, second)) << c.name;
    }
}

TEST(RetainedLayer, AChangedLayerIsDrawnAgain) {
    const auto text = TextRenderer::create();
    const OffscreenRenderer renderer(kW, kH);
    Panel a;
    Panel b;
    b.title = "History of plan.txt";
    Panel moved;
    moved.rect = moved.rect.translate(7, 3);
    Panel c;
    c.surface = Color::rgb8(44, 40, 52);
    // Back and forth between panels, and more panels than are kept at once.
    for (const Panel* panel : {&a, &b, &a, &moved, &c, &b, &a, &a}) {
        const Scene scene = window_with_panel(*text, *panel);
        EXPECT_TRUE(same_pixels(renderer.render_resilient(played_in_order(scene)),
                                renderer.render_resilient(scene)))
            << panel->title << " at " << panel->rect.left;
    }
    // Another frame size with the same commands.
    const Scene scene = window_with_panel(*text, a);
    const OffscreenRenderer wider(kW + 40, kH);
    EXPECT_TRUE(
        same_pixels(wider.render_resilient(played_in_order(scene)), wider.render_resilient(scene)));
}

TEST(RetainedLayer, BackgroundBeneathThePanel) {
    // The frame's background is not painted under the panel's opaque middle, and still shows
    // everywhere else, also through the panel's rounded corners.
    Scene s;
    s.push_retained_layer();
    s.fill_rounded_rect({20, 20, 100, 80}, 14, Color::rgb8(40, 44, 52));
    s.pop_layer();
    const Color bg = Color::rgb8(200, 10, 10);
    std::vector<uint32_t> kept(120 * 100, 0x12345678), flat(120 * 100, 0x12345678);
    ASSERT_TRUE(render_scene_argb(s, reinterpret_cast<uint8_t*>(kept.data()), 120, 100, 480, bg));
    ASSERT_TRUE(render_scene_argb(played_in_order(s), reinterpret_cast<uint8_t*>(flat.data()), 120,
                                  100, 480, bg));
    EXPECT_EQ(kept, flat);
}
