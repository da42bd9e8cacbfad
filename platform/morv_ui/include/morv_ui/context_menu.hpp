#pragma once
// ContextMenu: a pop-up list of items (labels, separators, disabled items, items with a check
// mark) opened at a point and kept inside its viewport. The keyboard moves the highlight over
// the items that can be chosen (separators and disabled items are skipped), Enter or Space
// chooses, Escape closes. A chosen item is reported by its index (take_activated); the owner
// runs what the item stands for.
#include <morv_ui/widget.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

    ContextMenu() = default;

    ContextMenu& push(MenuItem item);
    void clear();
    const std::vector<MenuItem>& items() const { return items_; }

    // Opens the menu with its top-left corner at p (moved inside the viewport when it would
    // stick out); nothing is highlighted.
    void open_at(Point p);
    void close();
    bool is_open() const { return open_; }
    // The area the menu must stay inside (usually the window); an empty one lets it go
    // anywhere.
    void set_viewport(const Rect& viewport);
    const Rect& viewport() const { return viewport_; }

    // The menu's rectangle (open or not), at the place it opens.
    Rect rect() const;
    // The menu's size for its items (as the last text renderer it saw measured them).
    Size menu_size() const;
    // The rectangle of item i within rect().
    Rect item_rect(size_t i) const;
    // The index of the item that can be chosen under the point (none over separators,
    // disabled items and outside the open menu).
    std::optional<size_t> item_at(Point p) const;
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
    double label_width(size_t i) const;
    void measure_labels(const TextRenderer& text);
    bool has_checks() const;

    std::vector<MenuItem> items_;
    bool open_ = false;
    Point requested_;
    Rect viewport_;
    std::optional<size_t> highlighted_;
    std::optional<size_t> activated_;
    // The items' label widths as the text renderer last measured them (layout and drawing), at
    // the size given; kept for sizes and hit tests between frames. The renderer itself is not
    // kept, since it may go before this menu does.
    std::vector<double> label_widths_;
    float label_widths_size_ = 0;
    float text_size_ = 14;
};

} // namespace morv_ui
