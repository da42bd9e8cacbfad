// Frames drawn over the frame before (only what changed drawn again, a scrolled viewport's
// pixels moved) are the same, pixel for pixel, as the same frames drawn whole, and every pixel
// that changed lies in a rectangle the repainter names, so that showing only those is right.
#include <morv_ui/icons.hpp>
#include <morv_ui/image.hpp>
#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace morv_ui;

namespace {

// Each test draws a run of scenes through one FrameRepainter into a buffer that persists between
// frames, and checks every frame against the same scene rendered from scratch by
// render_scene_argb. The scenes come from two sources: window_scene builds a file-manager-like
// scene from a Look, and RandomFrames builds one from seeded random items and changes a few of
// them between frames. Window::show does the checking: it runs the repainter, compares every
// pixel, and requires each pixel that differs from the previous whole frame to lie inside one of
// the rectangles listed in Repaint::changed. Window keeps that previous frame, so frames must be
// shown in order, and the first frame skips the changed-rectangle check. The table test also
// bounds how many pixels each later frame draws.
constexpr int kW = 480, kH = 320;
// The same colour serves as each scene's first fill and as the background argument to both
// renderers; one test draws with another background to force a whole redraw.
const Color kBackground = Color::rgb8(24, 26, 30);

// A picture with a gradient and a transparent corner.
ImageRef picture(uint32_t w, uint32_t h) {
    auto image = std::make_shared<Image>();
    image->width = w;
    image->height = h;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Alpha is 0 only on the triangle where x + y < 4, which is 10 pixels: rows y = 0 to 3
            // have 4, 3, 2 and 1 of them.
            const uint32_t a = (x + y < 4) ? 0 : 255;
            // Channels are multiplied by a / 255, so the transparent corner stores 0 in every
            // channel. For example, w = 18 and x = 9 give r = 127 on an opaque pixel.
            const uint32_t r = (x * 255 / w) * a / 255, g = (y * 255 / h) * a / 255,
                           b = ((x ^ y) & 0xFF) * a / 255;
            // Packs ARGB with alpha in the top byte. Pixels are pushed row by row, so pixel (x, y)
            // sits at index y * w + x, and the count comes to w * h as width and height declare.
            image->pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    return image;
}

// How the window looks in one frame.
struct Look {
    bool grid = false;
    double offset = 0; // the file list's scroll offset
    // This and renamed are compared with the row position i, which starts at 0, so -1 matches no
    // row.
    int hovered = -1;
    // Compared with the entry, not the row, so the selection moves down with its file when rows
    // are listed above it.
    int selected = 3;
    int renamed = -1; // a row whose name changed
    float bubble = 0; // the status bubble's opacity
    std::string bubble_text = "100,001 items";
    // Given by edges: x from 120 to 480 and y from 40 to 320, a viewport 360 wide and 280 high.
    Rect viewport{120, 40, kW, kH};
    bool panel = false;   // a modal panel over the window, on a scrim
    // With 2, rows 0 and 1 show entries -2 and -1, named "A new file 2.txt" and "A new file
    // 1.txt", and every other row shows the entry two before its position.
    int listed_above = 0; // new rows listed first, above the others
};

// A window like the file manager's: a sidebar, a toolbar, a scrolled list or grid of files
// (highlights, icons, tiles, thumbnails at their own size and scaled, status badges, names, a
// header that stays at the top, the focus ring), the scroll bar and the status bubble.
Scene window_scene(const TextRenderer& text, const Look& look) {
    // Built once on the first call, so every scene in the process draws the same image objects.
    static const ImageRef thumb = picture(18, 18);
    static const ImageRef tile_thumb = picture(46, 46);
    static const ImageRef large = picture(64, 48);
    const Color surface = Color::rgb8(34, 36, 42);
    const Color ink = Color::rgb8(230, 232, 236);
    const Color soft = Color::rgb8(150, 155, 165);
    const Color accent = Color::rgb8(90, 150, 250);
    const Color lift = Color::white(0.12f);
    Scene s;
    s.fill_rect({0, 0, kW, kH}, kBackground);
    s.fill_rect({0, 0, 120, kH}, surface);
    for (int i = 0; i < 6; ++i) {
        const double y = 50 + 30.0 * i;
        if (i == 1) {
            s.fill_rounded_rect({6, y, 114, y + 26}, 6, lift);
        }
        icons::draw_icon(s, icons::Icon{icons::kFolder}, {12, y + 5, 28, y + 21}, accent, 1.5);
        text.draw_text(s, "Place " + std::to_string(i), {34, y + 5}, 13, ink, 80);
    }
    s.fill_rect({120, 0, kW, 40}, surface);
    s.stroke_rounded_rect({128.5, 8.5, 160.5, 32.5}, 6, soft, 1);
    icons::draw_icon(s, icons::icon_by_name("close"), {136, 12, 152, 28}, ink, 1.5);
    text.draw_text(s, "/home/user/Big folder", {172, 12}, 14, ink);
    s.line({120, 40.5}, {kW, 40.5}, Color::white(0.1f), 1);

    const Rect& v = look.viewport;
    // Rows below are placed with this offset already subtracted from their y through origin.
    s.push_scroll_layer(v, {0, look.offset});
    const double header = look.grid ? 0 : 30;
    const double origin = v.top - look.offset + header;
    const int columns = look.grid ? 4 : 1;
    const double item_h = look.grid ? 96 : 34;
    const double item_w = look.grid ? (v.width() - 8) / columns : v.width();
    // Index of the first item whose row can reach into the viewport. In the list at offset 80, (80
    // - 30) / 34 truncates to 1: item 0 spans y -10 to 24, above the top at 40, and item 1 spans
    // 24 to 58. In the grid at offset 120, 120 / 96 gives row 1, so first is 4. Offsets below the
    // header give a negative quotient, which truncates to 0.
    const int first = std::max(0, static_cast<int>((look.offset - header) / item_h) * columns);
    // There are 400 entries in all. The loop stops at the first item whose top reaches the
    // viewport's bottom, so only the rows shown or cut by an edge are drawn.
    for (int i = first; i < 400; ++i) {
        const int row = i / columns, col = i % columns;
        const Rect item =
            Rect::from_xywh(v.left + col * item_w, origin + row * item_h, item_w, item_h);
        if (item.top >= v.bottom) {
            break;
        }
        const int entry = i - look.listed_above;
        // The key picks each row's look. Entry 5 gives key 1005, and 1005 % 5 == 0 gives the
        // thumbnail. Entry 1 gives key 1001, which is 7 * 143, so it gets the large picture, and
        // since 1001 % 4 == 1 it also gets the badge. When rows are listed above, every later
        // row's look shifts down with its entry.
        const int key = entry + 1000; // what the row shows follows its entry
        const bool selected = entry == look.selected;
        std::string name =
            entry < 0 ? "A new file " + std::to_string(-entry) + ".txt"
                      : "Document number " + std::to_string(entry) + (entry % 3 ? ".txt" : ".png");
        if (i == look.renamed) {
            name = "Renamed " + std::to_string(i) + ".txt";
        }
        // The accent fill marks the selection and the faint white fill marks the hover; both draw
        // only for those rows.
        const Color fill = selected ? accent : lift;
        if (look.grid) {
            if (selected || i == look.hovered) {
                s.fill_rounded_rect(item.inset(2, 2), 8, fill);
            }
            // A 46-pixel square centred in the item. With grid items 88 wide, (360 - 8) / 4, it
            // starts 21 pixels in.
            const Rect box = Rect::from_xywh(item.left + (item_w - 46) / 2, item.top + 8, 46, 46);
            if (key % 5 == 0) {
                s.image(DrawImage{tile_thumb, box, box, 8, 1});
            } else if (key % 7 == 0) {
                s.image(DrawImage{large, box.inset(-6, 0), box, 8, 1}); // scaled and cropped
            } else {
                s.fill_rounded_rect(box, 8, Color::rgb8(200, 120, 60, 40));
                s.stroke_rounded_rect(box, 8, Color::rgb8(200, 120, 60, 128), 1);
                icons::draw_icon(s, icons::Icon{icons::kFile}, box.inset(12, 10),
                                 Color::rgb8(200, 120, 60), 1.5);
                text.draw_text(s, "TXT", {box.left + 13, box.bottom - 14}, 9,
                               Color::rgb8(220, 140, 80));
            }
            if (key % 4 == 1) {
                s.fill_circle({box.right - 2, box.bottom - 2}, 7, surface);
                icons::draw_icon(s, icons::icon_by_name("cloud"),
                                 {box.right - 8, box.bottom - 8, box.right + 4, box.bottom + 4},
                                 soft, 1.5);
            }
            // Ellipsized to 10 less than the item width, then centred by its measured width.
            const std::string shown = text.ellipsize(name, 12, item_w - 10);
            const double tw = text.measure(shown, 12);
            text.draw_text(s, shown, {item.left + (item_w - tw) / 2, box.bottom + 8}, 12,
                           selected ? Color::white() : ink);
        } else {
            if (selected || i == look.hovered) {
                const Rect hl{item.left + 6, item.top + 2, item.right - 6, item.bottom - 2};
                s.fill_rounded_rect(hl, 8, fill);
            }
            const Rect box = Rect::from_xywh(item.left + 10, item.top + 8, 18, 18);
            if (key % 5 == 0) {
                s.image(DrawImage{thumb, box, box, 4, 1});
                s.stroke_rounded_rect(box, 4, lift, 1);
            } else if (key % 7 == 0) {
                s.image(DrawImage{large, box, box, 4, 1});
            } else {
                icons::draw_icon(s, icons::Icon{icons::kFile}, box,
                                 selected ? Color::white() : soft, 1.5);
            }
            if (key % 4 == 1) {
                s.fill_circle({box.right, box.bottom}, 6, surface);
            }
            // Equal to item.top + 7.9, so list text starts off whole pixels.
            const double text_top = item.top + 10.5 - 2.6;
            text.draw_text(s, text.ellipsize(name, 13, 180), {box.right + 10, text_top}, 13,
                           selected ? Color::white() : ink);
            // Entry 0 has key 1000, so this row reads 38000 KB and its date reads Mar 21, from 1 +
            // 1000 % 28.
            text.draw_text(s, std::to_string(1000 + 37 * key) + " KB", {v.left + 230, text_top}, 13,
                           soft);
            text.draw_text(s, "Mar " + std::to_string(1 + key % 28), {v.left + 300, text_top}, 13,
                           soft);
        }
        if (selected) {
            // The focus ring around the selected item, inset in the list the same way the
            // highlight is.
            s.stroke_rounded_rect(look.grid ? item : item.inset(6, 2), 8, accent, 2);
        }
    }
    // Drawn after the rows but still inside the scroll layer, at v.top whatever the offset, so it
    // covers the rows scrolled beneath it.
    if (!look.grid) {
        // The header stays at the top of the viewport.
        s.fill_rect({v.left, v.top, v.right, v.top + 30}, surface);
        const double w = text.draw_text(s, "Name", {v.left + 38, v.top + 8}, 12, soft);
        // Placed just after the width that draw_text returned for the header label.
        text.draw_text(s, "\xE2\x96\xB4", {v.left + 42 + w, v.top + 8}, 12, accent);
        text.draw_text(s, "Size", {v.left + 230, v.top + 8}, 12, soft);
        s.line({v.left + 10, v.top + 30}, {v.right - 10, v.top + 30}, Color::white(0.1f), 1);
    }
    s.pop_layer();
    // The scroll bar.
    const double content = header + std::ceil(400.0 / columns) * item_h;
    const double track = v.height() - 8;
    const double len = std::max(24.0, track * v.height() / content);
    const double pos = (track - len) * look.offset / (content - v.height());
    s.fill_rounded_rect({v.right - 6, v.top + 4 + pos, v.right - 2, v.top + 4 + pos + len}, 2,
                        soft.scale_alpha(0.45f));
    // The pill is 28 high with its right edge at 466 and its bottom at 306, outside the scroll
    // layer so it stays put as the list scrolls. Its layer bounds reach 12 and 14 pixels past the
    // pill, and at opacity 0 no layer is pushed at all.
    if (look.bubble > 0) {
        const double w = text.measure(look.bubble_text, 12) + 24;
        const Rect pill{kW - 14 - std::ceil(w), kH - 14 - 28, kW - 14.0, kH - 14.0};
        s.push_layer(look.bubble, pill.inset(-12, -14));
        s.fill_rounded_rect(pill, 14, Color::rgb8(48, 50, 58));
        s.stroke_rounded_rect(pill, 14, Color::rgb8(70, 72, 80), 1);
        text.draw_text(s, look.bubble_text, {pill.left + 12, pill.top + 7}, 12, ink);
        s.pop_layer();
    }
    if (look.panel) {
        // The scrim covers the whole frame. The panel after it has fractional edges at x 90.5 and
        // 390.5 and a bottom at 250.25.
        s.fill_rect({0, 0, kW, kH}, Color::black(0.45f));
        s.push_retained_layer();
        const Rect panel{90.5, 60, 390.5, 250.25};
        s.fill_rounded_rect(panel, 14, Color::rgb8(44, 46, 54));
        s.stroke_rounded_rect(panel, 14, Color::rgb8(80, 82, 92), 1);
        text.draw_text(s, "History of notes.txt", {panel.left + 20, panel.top + 18}, 18, ink, 240);
        const Rect button{panel.left + 20, panel.bottom - 50, panel.right - 20, panel.bottom - 14};
        s.fill_rounded_rect(button, 8, accent.scale_alpha(0.2f));
        text.draw_text(s, "Restore This Version", {button.left + 40, button.top + 9}, 14, accent);
        s.pop_layer();
    }
    return s;
}

// The frame drawn whole into a fresh buffer.
std::vector<uint32_t> drawn_whole(const Scene& scene) {
    // Prefilled with a value the renderer would not be expected to produce, so any pixel it leaves
    // unwritten shows up as a mismatch instead of matching a zeroed buffer.
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH, 0x12345678);
    EXPECT_TRUE(render_scene_argb(scene, reinterpret_cast<uint8_t*>(px.data()), kW, kH, kW * 4,
                                  kBackground));
    return px;
}

bool inside_any(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects) {
        // Rectangles are half-open: {0, 0, 480, 320} covers x from 0 to 479 and y from 0 to 319.
        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) {
            return true;
        }
    }
    return false;
}

// A window's buffer and its repainter, checked at every frame.
class Window {
public:
    // Draws the frame over the last one and checks it against the frame drawn whole; returns
    // how many pixels were drawn.
    int64_t show(const Scene& scene, const std::string& what) {
        // Draws into buffer_, which still holds whatever earlier calls left there. The result
        // carries both the rectangles to show and the count of pixels drawn.
        const FrameRepainter::Repaint r = repainter_.draw(
            scene, reinterpret_cast<uint8_t*>(buffer_.data()), kW, kH, kW * 4, kBackground);
        const std::vector<uint32_t> want = drawn_whole(scene);
        size_t differ = 0, unshown = 0;
        std::string first, first_unshown;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const size_t i = static_cast<size_t>(y) * kW + x;
                const std::string at = std::to_string(x) + "," + std::to_string(y);
                // The post-increment makes only the first mismatch record its coordinate; later
                // ones just count.
                if (buffer_[i] != want[i] && differ++ == 0) {
                    first = at;
                }
                // What changed since the frame before must be shown.
                if (!shown_.empty() && shown_[i] != want[i] && !inside_any(r.changed, x, y) &&
                    unshown++ == 0) {
                    first_unshown = at;
                }
            }
        }
        EXPECT_EQ(differ, 0u) << what << ": pixels differ from the frame drawn whole, first at "
                              << first;
        EXPECT_EQ(unshown, 0u) << what << ": changed pixels outside the rectangles named, first at "
                               << first_unshown;
        // Keeps the reference frame, not the buffer, as the frame before.
        shown_ = want;
        return r.drawn;
    }

private:
    // A stride of kW * 4 bytes means rows are packed with no padding.
    std::vector<uint32_t> buffer_ = std::vector<uint32_t>(static_cast<size_t>(kW) * kH, 0);
    std::vector<uint32_t> shown_;
    // Persists across calls to show, carrying whatever it keeps of the last frame into the next
    // draw.
    FrameRepainter repainter_;
};

} // namespace

TEST(FrameRepainter, FramesMatchTheFramesDrawnWhole) {
    const auto text = TextRenderer::create();
    struct Case {
        const char* name;
        std::vector<Look> frames;
        // After the first frame, the most pixels any frame draws, as a share of the frame.
        double most_drawn;
    };
    // Copies base once per value and applies change to each copy, giving one frame per value.
    const auto looks = [](Look base, auto change, std::initializer_list<double> values) {
        std::vector<Look> out;
        for (double v : values) {
            Look l = base;
            change(l, v);
            out.push_back(l);
        }
        return out;
    };
    const auto offset = [](Look& l, double v) {
        l.offset = v;
    };
    Look list;
    Look grid;
    grid.grid = true;
    Look with_bubble = list;
    with_bubble.bubble = 1;
    Look fractional_viewport = list;
    // Edges at 120.5, 40.25 and 479.5 put all four sides of the viewport off whole pixels.
    fractional_viewport.viewport = {120.5, 40.25, kW - 0.5, kH};
    Look hovered_grid = grid;
    hovered_grid.hovered = 6;
    Look under_panel = list;
    under_panel.panel = true;

    // Frame 1 lists one new row above and shows the bubble. Frame 2 lists a second new row and
    // changes the bubble's count. Frame 3 hides the bubble. Through these frames the selected
    // entry 3 moves from row 3 to row 4 and then to row 5.
    std::vector<Look> new_files{list, list, list, list};
    new_files[1].listed_above = 1;
    new_files[1].bubble = 1;
    new_files[2].listed_above = 2;
    new_files[2].bubble = 1;
    new_files[2].bubble_text = "100,002 items";
    new_files[3].listed_above = 2;
    std::vector<Look> renamed{list, list, list};
    // Frame 1 renames row 4. Frame 2 keeps that name and moves the selection from entry 3 to entry
    // 5.
    renamed[1].renamed = 4;
    renamed[2].renamed = 4;
    renamed[2].selected = 5;
    std::vector<Look> bubble_over_grid =
        looks(grid, [](Look& l, double v) { l.bubble = static_cast<float>(v); },
              {0, 0.2, 0.5, 1, 1, 0.4, 0});
    // Frame 4 keeps full opacity and changes only the bubble's text.
    bubble_over_grid[4].bubble_text = "100,002 items";

    // Limits in shares of the frame: a step of the bubble or the hover draws a few rows at
    // most, a wheel step in the list or the grid the rows that came in and those cut by the
    // viewport's edges (their edges are drawn differently where a clip cuts them); a step
    // that does not move by whole pixels, or further than the viewport, draws all of it.
    const Case cases[] = {
        {"the bubble fades in and out",
         looks(list, [](Look& l, double v) { l.bubble = static_cast<float>(v); },
               {0, 0.15, 0.3, 0.5, 0.7, 0.85, 1, 0.6, 0.2, 0}),
         0.05},
        {"the bubble over the grid, its text changed", bubble_over_grid, 0.15},
        {"the hover moves",
         looks(list, [](Look& l, double v) { l.hovered = static_cast<int>(v); },
               {-1, 2, 3, 7, 6, -1}),
         0.2},
        {"a row changes", renamed, 0.2},
        {"new files are listed above the rows shown, the bubble shows their count", new_files,
         0.25},
        {"the list scrolls by whole pixels", looks(list, offset, {0, 40, 80, 120, 80, 0, 41, 1}),
         0.45},
        {"the list scrolls by whole pixels at a fractional offset",
         looks(list, offset, {10.5, 50.5, 90.5, 50.5, 10.5}), 0.45},
        {"the list scrolls by whole pixels at another fractional offset",
         looks(list, offset, {13.25, 53.25, 93.25, 133.25}), 0.45},
        {"the list scrolls by fractions and further than the viewport",
         looks(list, offset, {50.5, 13.25, 93.75, 400, 13000, 12960}), 1.0},
        {"the grid scrolls by whole pixels", looks(grid, offset, {0, 40, 80, 120, 80, 0}), 0.6},
        {"the grid scrolls by whole pixels at a fractional offset",
         looks(grid, offset, {37.5, 77.5, 117.5, 77.5}), 0.6},
        {"the grid scrolls by fractions", looks(grid, offset, {120, 37.5, 96, 0.25}), 1.0},
        {"the grid scrolls under the pointer", looks(hovered_grid, offset, {0, 40, 80, 120, 160}),
         0.6},
        {"the list scrolls under the bubble", looks(with_bubble, offset, {0, 40, 80, 120}), 0.45},
        {"the viewport on fractional pixels", looks(fractional_viewport, offset, {0, 40, 80, 40}),
         1.0},
        {"the bubble fades under a panel",
         looks(under_panel, [](Look& l, double v) { l.bubble = static_cast<float>(v); },
               {0, 0.3, 0.7, 1, 0.5, 0}),
         0.05},
        {"the list scrolls under a panel", looks(under_panel, offset, {0, 40, 80, 0}), 1.0},
    };
    // Each case gets a fresh Window, so its frame 0 is drawn with nothing before it and is left
    // out of the maximum.
    for (const Case& c : cases) {
        Window window;
        int64_t most = 0;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            const int64_t drawn = window.show(window_scene(*text, c.frames[k]),
                                              std::string(c.name) + ", frame " + std::to_string(k));
            if (k > 0) {
                most = std::max(most, drawn);
            }
        }
        // At a share of 0.45, for example, the limit is 0.45 * 480 * 320 = 69120 pixels.
        EXPECT_LE(static_cast<double>(most), c.most_drawn * kW * kH) << c.name;
    }
}

namespace {

// Random frames: commands of every kind, layers with clips (whole pixels, fractional, rounded)
// and opacity, and a scrolled viewport, each frame a few random changes from the one before.
class RandomFrames {
public:
    // The seed fixes the whole sequence of scenes and changes. Every third initial item, 14 of the
    // 40, lies in the scrolled viewport.
    explicit RandomFrames(uint32_t seed) : rng_(seed) {
        for (int i = 0; i < 40; ++i) {
            items_.push_back(random_item(i % 3 == 0));
        }
    }

    Scene scene(const TextRenderer& text) const {
        Scene s;
        s.fill_rect({0, 0, kW, kH}, kBackground);
        bool in_scroll = false;
        for (const Item& item : items_) {
            // Consecutive scrolled items share one scroll layer; an unscrolled item closes it, so
            // one frame may open several.
            if (item.scrolled && !in_scroll) {
                s.push_scroll_layer(viewport_, {0, offset_});
                in_scroll = true;
            } else if (!item.scrolled && in_scroll) {
                s.pop_layer();
                in_scroll = false;
            }
            // Scrolled items are shifted by the viewport's top less the offset, as window_scene
            // does for its rows.
            const double dy = item.scrolled ? viewport_.top - offset_ : 0;
            draw(s, text, item, dy);
        }
        if (in_scroll) {
            s.pop_layer();
        }
        return s;
    }

    // A few changes: the offset, an item moved, recoloured, added or taken away.
    void change() {
        // Makes one to three changes per frame.
        const int changes = 1 + pick(3);
        for (int k = 0; k < changes; ++k) {
            switch (pick(6)) {
            case 0:
            case 1: {
                // The steps mix whole pixels, fractions and a jump of 120, so the offset moves
                // both by whole pixels and by fractions. The clamp keeps it within 0 to 600.
                static const double steps[] = {40, -40, 13, -1, 2.5, 0.25, -120};
                offset_ = std::clamp(offset_ + steps[pick(7)], 0.0, 600.0);
                break;
            }
            case 2:
                if (!items_.empty()) {
                    Item& it = items_[pick(static_cast<int>(items_.size()))];
                    it.x += real(-30, 30);
                    // x always moves by a fraction; y moves by a fraction or by whole pixels, one
                    // or the other with even odds.
                    it.y += pick(2) ? real(-30, 30) : std::round(real(-30, 30));
                }
                break;
            case 3:
                if (!items_.empty()) {
                    items_[pick(static_cast<int>(items_.size()))].colour = colour();
                }
                break;
            case 4:
                // There are size + 1 choices, so the new item may also go at the end. Half of new
                // items are scrolled.
                items_.insert(items_.begin() + pick(static_cast<int>(items_.size()) + 1),
                              random_item(pick(2) == 0));
                break;
            default:
                // Removal stops at two items, so the picks in the cases above never get 0 items.
                if (items_.size() > 2) {
                    items_.erase(items_.begin() + pick(static_cast<int>(items_.size())));
                }
                break;
            }
        }
    }

private:
    struct Item {
        int kind = 0;
        double x = 0, y = 0, w = 0, h = 0, r = 0;
        Color colour;
        bool scrolled = false;
        int layer = 0; // 0: none, 1: clip on whole pixels, 2: fractional clip, 3: rounded
        float opacity = 1;
    };

    // Takes the raw generator output modulo n, so n must be positive.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    double real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    Color colour() {
        return Color{static_cast<float>(real(0, 1)), static_cast<float>(real(0, 1)),
                     static_cast<float>(real(0, 1)),
                     pick(3) ? 1.0f : static_cast<float>(real(0.2, 0.9))};
    }
    Item random_item(bool scrolled) {
        Item it;
        it.kind = pick(9);
        it.scrolled = scrolled;
        // Half the positions are rounded to whole pixels, the rest left fractional.
        it.x = pick(2) ? std::round(real(-20, kW)) : real(-20, kW);
        it.y =
            pick(2) ? std::round(real(-20, scrolled ? 900 : kH)) : real(-20, scrolled ? 900 : kH);
        it.w = real(2, 90);
        it.h = real(2, 60);
        it.r = real(0, 12);
        it.colour = colour();
        // Four picks in six give no layer; the rest split evenly among the three clip kinds.
        it.layer = pick(6) < 4 ? 0 : 1 + pick(3);
        it.opacity = pick(2) ? 1.0f : static_cast<float>(real(0.2, 0.9));
        return it;
    }

    void draw(Scene& s, const TextRenderer& text, const Item& it, double dy) const {
        static const ImageRef own = picture(24, 20);
        static const ImageRef scaled = picture(50, 40);
        const Rect box = Rect::from_xywh(it.x, it.y + dy, it.w, it.h);
        if (it.layer != 0) {
            // The clip reaches 4 pixels past the box on each side. Kind 1 widens it outward to
            // whole pixels: a left edge of 10.3 becomes 6.3, then 6.
            Rect clip = box.inset(-4, -4);
            if (it.layer == 1) {
                clip = {std::floor(clip.left), std::floor(clip.top), std::ceil(clip.right),
                        std::ceil(clip.bottom)};
            }
            // Only kind 3 gets a corner radius, 6.
            s.push_layer(it.opacity, clip, it.layer == 3 ? 6 : 0);
        }
        switch (it.kind) {
        case 0:
            s.fill_rect(box, it.colour);
            break;
        case 1:
            s.fill_rounded_rect(box, it.r, it.colour);
            break;
        case 2:
            s.stroke_rounded_rect(box, it.r, it.colour, 1 + it.r / 6);
            break;
        case 3:
            s.fill_circle(box.origin(), it.h / 2, it.colour);
            break;
        case 4:
            s.line(box.origin(), {box.right, box.bottom}, it.colour, 1.5);
            break;
        case 5:
            text.draw_text(s, "Quarterly report final.pdf", box.origin(), 13, it.colour);
            break;
        case 6: {
            // Draws the 24x20 picture into a 24x20 rectangle at a rounded position, at its own
            // size.
            const Rect at = Rect::from_xywh(std::round(box.left), std::round(box.top), 24, 20);
            s.image(DrawImage{own, at, at, it.r / 2, 1});
            break;
        }
        case 7:
            // The 50x40 picture is stretched to the box's random size.
            s.image(DrawImage{scaled, box, box, it.r, 1});
            break;
        default:
            icons::draw_icon(s, icons::Icon{icons::kFile},
                             {box.left, box.top, box.left + 18, box.top + 18}, it.colour, 1.5);
            break;
        }
        if (it.layer != 0) {
            s.pop_layer();
        }
    }

    std::mt19937 rng_;
    std::vector<Item> items_;
    // Spans x from 60 to 440 and y from 30 to 300.
    Rect viewport_{60, 30, kW - 40, kH - 20};
    double offset_ = 0;
};

} // namespace

// Four seeds with 60 frames each; every frame after the first differs by the changes made after
// the last show. No limit on pixels drawn is checked here.
TEST(FrameRepainter, RandomFramesMatchTheFramesDrawnWhole) {
    const auto text = TextRenderer::create();
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        RandomFrames frames(seed);
        Window window;
        for (int k = 0; k < 60; ++k) {
            window.show(frames.scene(*text),
                        "seed " + std::to_string(seed) + ", frame " + std::to_string(k));
            frames.change();
        }
    }
}

TEST(FrameRepainter, TheWholeFrameIsDrawnWhenTheBufferCannotHoldTheLastOne) {
    const auto text = TextRenderer::create();
    FrameRepainter repainter;
    std::vector<uint32_t> buffer(static_cast<size_t>(kW) * kH, 0);
    auto* data = reinterpret_cast<uint8_t*>(buffer.data());
    Look look;
    const Scene first = window_scene(*text, look);
    // A new repainter draws every pixel of the first frame: 480 * 320 = 153600.
    EXPECT_EQ(repainter.draw(first, data, kW, kH, kW * 4, kBackground).drawn, int64_t{kW} * kH);
    // The same picture again: nothing to draw or show.
    EXPECT_TRUE(repainter.draw(first, data, kW, kH, kW * 4, kBackground).changed.empty());
    look.bubble = 1;
    const Scene second = window_scene(*text, look);
    // The pixels were lost: all of the frame is drawn, none of the old one trusted.
    repainter.forget();
    // The buffer is filled with a value no scene draws, so any pixel left from before would fail
    // the comparison below.
    std::fill(buffer.begin(), buffer.end(), 0xFF00FF00);
    const FrameRepainter::Repaint after_loss =
        repainter.draw(second, data, kW, kH, kW * 4, kBackground);
    // After forget, the whole frame is named as one rectangle.
    EXPECT_EQ(after_loss.changed, (std::vector<PixelRect>{{0, 0, kW, kH}}));
    EXPECT_EQ(buffer, drawn_whole(second));
    // Another buffer, or another background: drawn whole too.
    std::vector<uint32_t> other(buffer.size(), 0xFF00FF00);
    repainter.draw(first, reinterpret_cast<uint8_t*>(other.data()), kW, kH, kW * 4, kBackground);
    EXPECT_EQ(other, drawn_whole(first));
    const Color dark = Color::rgb8(0, 0, 0);
    // The same scene over another background still draws every pixel.
    EXPECT_EQ(
        repainter.draw(first, reinterpret_cast<uint8_t*>(other.data()), kW, kH, kW * 4, dark).drawn,
        int64_t{kW} * kH);
    // A buffer that can't be used draws nothing.
    EXPECT_TRUE(repainter.draw(first, nullptr, kW, kH, kW * 4, kBackground).changed.empty());
    // A stride of 16 bytes is less than the 1920 one row of 480 pixels needs.
    EXPECT_TRUE(repainter.draw(first, data, kW, kH, 16, kBackground).changed.empty());
}

TEST(FrameRepainter, ShapesCutByTheViewportsEdgesAsTheyScroll) {
    // Shapes whose edges cairo rasterises, cut by the scrolled viewport's edges in one frame and
    // not in the next, or cut elsewhere (above and below, where their pixels may move, and at
    // the right, where they may not): the frames come out as drawn whole.
    static const ImageRef thumb = picture(40, 30);
    const Rect viewport{20, 30, kW - 20, kH - 30};
    const auto scene = [&](double offset) {
        Scene s;
        s.fill_rect({0, 0, kW, kH}, kBackground);
        s.push_scroll_layer(viewport, {0, offset});
        const double top = viewport.top - offset;
        for (int i = 0; i < 60; ++i) {
            // Columns 72.3 apart and rows 37.7 apart, plus 0.37 or 0.74 on some rows, put the
            // shapes' edges off whole pixels.
            const double x = viewport.left + 10 + (i % 6) * 72.3;
            const double y = top + (i / 6) * 37.7 + (i % 3) * 0.37;
            const Color c = Color::rgb8(static_cast<uint8_t>(60 + i * 3), 140, 200);
            s.stroke_rounded_rect({x, y, x + 50.5, y + 27.25}, 7.5, c, 1.5);
            s.fill_rounded_rect({x + 4.25, y + 3.5, x + 30.5, y + 22.75}, 6, c.scale_alpha(0.5f));
            s.stroke_circle({x + 40.5, y + 13.5}, 8.25, Color::white(0.8f), 1);
            s.line({x, y + 30.5}, {x + 60.25, y + 34.75}, Color::white(0.6f), 1.25);
            if (i % 4 == 0) {
                const Rect at = Rect::from_xywh(x + 8, std::round(y) + 4, 40, 30);
                s.image(DrawImage{thumb, at, at, 5, 1});
            }
        }
        s.pop_layer();
        return s;
    };
    Window window;
    // Every offset is whole, and the list mixes one-pixel steps (5 to 6, 30 to 31) with jumps of
    // up to 31.
    for (double offset : {0.0, 3.0, 10.0, 17.0, 12.0, 5.0, 6.0, 37.0, 30.0, 31.0, 24.0, 0.0}) {
        window.show(scene(offset), "offset " + std::to_string(offset));
    }
}

TEST(FrameRepainter, BandsDrawnAgainAcrossPicturesAndClippedShapes) {
    // Bands across the frame change colour: the boxes drawn again cut scaled pictures (sampled
    // relative to the area drawn) and shapes within rounded clips (intersected with the clip
    // first) above and below, which come out as drawn whole all the same.
    static const ImageRef large = picture(37, 29);
    const auto scene = [&](int step) {
        Scene s;
        s.fill_rect({0, 0, kW, kH}, kBackground);
        for (int i = 0; i < 24; ++i) {
            const double x = 6.37 + (i % 8) * 58.71, y = 12.13 + (i / 8) * 101.3 + (i % 3) * 3.7;
            const Rect box{x, y, x + 31.9 + i, y + 77.45 + i % 5};
            s.image(DrawImage{large, box, box, (i % 4) * 3.3, 0.9f});
            s.push_layer(1, Rect{x + 20.5, y + 10.25, x + 57.75, y + 95.5}, 3 + i % 7);
            s.fill_rounded_rect({x + 14, y + 4.5, x + 50.5, y + 80}, 5 + i % 9,
                                Color::rgb8(200, 120, 60, 180));
            s.stroke_circle({x + 38, y + 50}, 20.5 + i % 4, Color::white(0.7f), 1.5 + (i % 3));
            s.pop_layer();
        }
        for (int band = 0; band < 12; ++band) {
            // Each band is 3 high and moves by step % 3, from 0 to 2 pixels.
            const double top = 7 + band * 26 + step % 3;
            // The largest value is 40 + 40 * 4 + 11 = 211 at step 4, band 11, so it fits in
            // uint8_t.
            const uint8_t shade = static_cast<uint8_t>(40 + 40 * step + band);
            s.fill_rect({0, top, kW, top + 3}, Color::rgb8(shade, 90, 200, 160));
        }
        return s;
    };
    Window window;
    // Five steps, each drawn over the one before.
    for (int step = 0; step < 5; ++step) {
        window.show(scene(step), "step " + std::to_string(step));
    }
}
