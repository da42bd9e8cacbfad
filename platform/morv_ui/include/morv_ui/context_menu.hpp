#pragma once
// ContextMenu: a pop-up list of items (labels, separators, disabled items, items with a check
// mark) opened at a point and kept inside its viewport. The keyboard moves the highlight over
// the items that can be chosen (separators and disabled items are skipped), Enter or Space
// chooses, Escape closes. A chosen item is reported by its index (take_activated); the owner
// runs what the item stands for.
//
// A menu taller than its viewport is cut to the viewport's height and its items scroll between
// two arrows at its top and bottom edges: the wheel over the menu and a press on an arrow
// scroll it, and the keyboard keeps the highlighted item in view. Every rectangle the menu
// reports (item_rect, item_at, its accessibility) is where the item is drawn now. A menu that
// fits looks and answers exactly as one that cannot scroll.
#include <morv_ui/widget.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morv_ui {

struct MenuItem {
    std::string label;
    std::shared_ptr<const std::function<void()>> callback;
    // Style bytes: the third is 0 (check mark off), 1 (check mark on) or 2 (no check mark).
    std::array<uint8_t, 4> style{0, 1, 2, 0xFF};
    bool separator = false;
    bool enabled = true;

    static MenuItem separator_item();
    // The same item shown disabled.
    MenuItem disabled() && {
        enabled = false;
        return std::move(*this);
    }
    // none without a check mark, else whether it is marked.
    std::optional<bool> checked() const;
    bool selectable() const { return !separator && enabled; }
};

// A menu item with a label and a callback; `check` is the third style byte (2: plain item,
// 0 or 1: an item with a check mark, off or on).
MenuItem menu_item(std::string label, std::function<void()> callback, uint8_t check = 2);

class ContextMenu final : public Widget {
public:
    static constexpr double kItemHeight = 30;
    static constexpr double kSeparatorHeight = 9;
    static constexpr double kPadY = 6;
    static constexpr double kMinWidth = 180;
    // The height of each scroll arrow's strip while the items scroll (less in a viewport too
    // low for two strips and one item).
    static constexpr double kScrollArrowHeight = 20;

    ContextMenu() = default;

    ContextMenu& push(MenuItem item);
    void clear();
    const std::vector<MenuItem>& items() const { return items_; }

    // Opens the menu with its top-left corner at p (moved inside the viewport when it would
    // stick out); nothing is highlighted and the items are scrolled to the top.
    void open_at(Point p);
    // Moves the open menu's corner to p, keeping its highlight and scroll.
    void move_to(Point p) { requested_ = p; }
    void close();
    bool is_open() const { return open_; }
    // The area the menu must stay inside (usually the window); an empty one lets it go
    // anywhere.
    void set_viewport(const Rect& viewport);
    const Rect& viewport() const { return viewport_; }

    // The menu's rectangle (open or not), at the place it opens: no taller than the viewport.
    Rect rect() const;
    // The menu's size for all its items (as the last text renderer it saw measured them); the
    // menu is drawn this size unless the viewport is lower.
    Size menu_size() const;
    // The rectangle of item i where it is drawn now (scrolled): it may lie partly or wholly
    // outside items_clip().
    Rect item_rect(size_t i) const;
    // The index of the item that can be chosen under the point (none over separators,
    // disabled items, the scroll arrows and outside the open menu).
    std::optional<size_t> item_at(Point p) const;

    // Whether the items are taller than the viewport lets the menu be, so that they scroll.
    bool scrolls() const;
    // The part of rect() where items show: all of it, or the part between the scroll arrows.
    Rect items_clip() const;
    // How far the items are scrolled up (0 at the top), and the most they can be.
    double scroll_offset() const;
    double max_scroll() const;
    // Scrolls the items by dy (positive: towards the end), within their range.
    void scroll_by(double dy);
    // Scrolls as little as needed for item i to show whole (with the padding next to it).
    void scroll_into_view(size_t i);
    // A press at p on a scroll arrow scrolls the items one row that way; whether p lies on an
    // arrow of the open menu (such a press chooses nothing and keeps the menu open).
    bool press_scroll_arrow(Point p);
    std::optional<size_t> highlighted() const { return highlighted_; }
    void set_highlighted(std::optional<size_t> index);
    // The item chosen by keyboard or pointer since the last call (the menu is closed then).
    std::optional<size_t> take_activated();
    // Chooses item i as Enter would: runs its callback, closes and records it.
    bool activate(size_t i);

    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::string_view widget_type_name() const override { return "ContextMenu"; }
    Rect widget_bounds() const override { return open_ ? rect() : Rect{}; }
    std::optional<uint32_t> cursor_shape(Point p) const override;
    bool has_open_overlay() const override { return open_; }
    std::optional<AccessNode> accessibility() const override;
    bool perform_semantic_action(std::string_view id, const SemanticAction& action) override;
    std::optional<Rect> open_overlay_rect() const override;

private:
    void move_highlight(int direction);
    // Moves the highlight about one visible page of rows that way (to the first or last
    // choosable item when less is left).
    void move_highlight_by_page(int direction);
    // The height of each scroll arrow's strip (0 while the items fit).
    double arrow_height() const;
    // The top of item i and its height, below the menu's top padding, before scrolling.
    std::pair<double, double> item_span(size_t i) const;
    void draw_scroll_arrows(DrawContext& ctx, const Rect& r) const;
    double label_width(size_t i) const;
    void measure_labels(const TextRenderer& text);
    bool has_checks() const;

    std::vector<MenuItem> items_;
    bool open_ = false;
    Point requested_;
    Rect viewport_;
    std::optional<size_t> highlighted_;
    std::optional<size_t> activated_;
    // How far the items are scrolled up; clamped to the range of the current viewport when used.
    double scroll_ = 0;
    // The items' label widths as the text renderer last measured them (layout and drawing), at
    // the size given; kept for sizes and hit tests between frames. The renderer itself is not
    // kept, since it may go before this menu does.
    std::vector<double> label_widths_;
    float label_widths_size_ = 0;
    float text_size_ = 14;
};

} // namespace morv_ui
