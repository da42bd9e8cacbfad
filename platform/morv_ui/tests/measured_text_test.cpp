// Widgets that size or hit-test by text keep the widths their last layout or drawing measured,
// not the text renderer that measured them: a window may rebuild its renderer (or go) while
// the widgets live on, and a hit test between frames must not read a renderer that is gone.
// Each case measures with a renderer, destroys it, then asks again; the sanitizer build reports
// any read of the freed renderer.
#include <morv_ui/button.hpp>
#include <morv_ui/context_menu.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/text_input.hpp>
#include <morv_ui/text_widget.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/toggle_group.hpp>

#include <gtest/gtest.h>

#include <memory>

using namespace morv_ui;

namespace {

// Every character is one size wide: far from the 0.55 x size guess used without any
// measurement, so a guess in place of the kept width shows.
std::shared_ptr<TextRenderer> wide_text() {
    return TextRenderer::fixed_advance(1.0);
}

void draw_with(Widget& w, const TextRenderer& text) {
    const Theme theme = Theme::dark();
    Scene scene;
    DrawContext dc{scene, text, theme};
    w.draw(dc);
}

} // namespace

TEST(MeasuredText, TextInputPlacesTheCursorByKeptWidths) {
    TextInput in;
    in.set_text("abcdef");
    in.move_to(Rect::from_xywh(100, 10, 300, 32));
    {
        auto text = wide_text();
        draw_with(in, *text);
    }
    // Text starts at 100 + 8, 14 px a character: x = 108 + 3 * 14 is the boundary after "abc"
    // (a guess of 7.7 px a character would put it after "abcde").
    EventContext ctx;
    in.handle_event(Event::pointer_press(108 + 3 * 14, 20), ctx);
    EXPECT_EQ(in.cursor(), 3u);

    // A text changed since the last drawing has no kept widths yet: it is guessed, not read
    // from a renderer, and the next drawing measures it again.
    in.set_text("abcdefgh");
    EventContext again;
    in.handle_event(Event::pointer_press(108 + 3 * 14, 20), again);
    EXPECT_EQ(in.cursor(), 5u);
    {
        auto text = wide_text();
        draw_with(in, *text);
    }
    EventContext measured;
    in.handle_event(Event::pointer_press(108 + 7 * 14, 20), measured);
    EXPECT_EQ(in.cursor(), 7u);
}

TEST(MeasuredText, LongTextInputAddsUpCharacterWidths) {
    // Past the exact-measure limit the widths are summed a character at a time; with a fixed
    // advance the sum is exact, multi-byte characters included.
    TextInput in;
    std::string long_text(600, 'x');
    long_text += "\xc3\xa9z"; // "éz"
    in.set_text(long_text);
    in.move_to(Rect::from_xywh(0, 0, 20000, 32));
    {
        auto text = wide_text();
        draw_with(in, *text);
    }
    EventContext ctx;
    in.handle_event(Event::pointer_press(8 + 601 * 14, 10), ctx);
    EXPECT_EQ(in.cursor(), 602u); // after "é", which is two bytes
}

TEST(MeasuredText, ButtonKeepsItsLabelWidth) {
    Button b("files.sort_menu", "Sort by name");
    Button empty("files.empty", "");
    const Theme theme = Theme::dark();
    double expected = 0;
    {
        auto text = wide_text();
        LayoutTree tree;
        b.build_layout(tree, LayoutContext{1.0f, text.get(), &theme});
        expected = empty.measure({}, {}).width +
                   text->measure("Sort by name", theme.text_body, FontWeight::Medium);
    }
    EXPECT_FLOAT_EQ(b.measure({}, {}).width, expected);

    // A new label is not the measured one: guessed until measured again.
    b.set_label("Sort");
    EXPECT_FLOAT_EQ(b.measure({}, {}).width,
                    empty.measure({}, {}).width + 4 * theme.text_body * 0.55);
}

TEST(MeasuredText, ContextMenuSizeAndHitsUseKeptWidths) {
    ContextMenu menu;
    menu.push(menu_item("Open", [] {}))
        .push(MenuItem::separator_item())
        .push(menu_item("A much longer item label than the minimum width", [] {}));
    menu.open_at({10, 10});
    Size measured;
    {
        auto text = wide_text();
        draw_with(menu, *text);
        measured = menu.menu_size();
    }
    EXPECT_EQ(menu.menu_size(), measured);
    EXPECT_GT(measured.width, 48 * 14); // the long label at 14 px a character
    const Rect r = menu.rect();
    EXPECT_EQ(menu.item_at({r.right - 2, menu.item_rect(2).center().y}), std::optional<size_t>(2));
}

TEST(MeasuredText, TextWidgetMeasuresWhenItsLayoutIsBuilt) {
    Text label("Quarterly");
    const Theme theme = Theme::dark();
    {
        auto text = wide_text();
        LayoutTree tree;
        label.build_layout(tree, LayoutContext{1.0f, text.get(), &theme});
    }
    const SizeF s = label.measure({}, {});
    EXPECT_FLOAT_EQ(s.width, 9 * theme.base_text_size());
    EXPECT_FLOAT_EQ(s.height, 1.2f * theme.base_text_size());
}

TEST(MeasuredText, ToggleGroupSegmentsKeepTheirWidths) {
    ToggleGroup g({"A", "Much longer"}, 0);
    const Theme theme = Theme::dark();
    Rect first;
    {
        auto text = wide_text();
        LayoutTree tree;
        const NodeId node = g.build_layout(tree, LayoutContext{1.0f, text.get(), &theme});
        ASSERT_TRUE(tree.compute_layout(
            node, {AvailableSpace::definite(800), AvailableSpace::definite(100)}));
        g.apply_layout(tree, node, Point{0, 0});
        first = g.segment_rect(0);
    }
    EXPECT_EQ(g.segment_rect(0), first);
    // The segments share the width by their measured text widths (plus 12 px padding a side).
    const double size = theme.text_small + 1;
    const double share = (size + 24) / (size + 24 + 11 * size + 24);
    EXPECT_NEAR(first.width(), g.widget_bounds().width() * share, 0.01);
}
