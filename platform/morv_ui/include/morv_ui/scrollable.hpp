#pragma once
// Scrollable: a viewport over one child. The child is laid out at the viewport's origin minus
// the scroll offset, so every rectangle it records is in window coordinates; it is drawn with
// the viewport as its clip. Scroll events over the viewport move the offset (clamped to the
// content), which may be shared with the owner so it survives rebuilds of the widget tree.
#include <morv_ui/widget.hpp>

#include <memory>

namespace morv_ui {

class Scrollable final : public Widget {
public:
    Scrollable() : offset_(std::make_shared<Point>()) {}
    Scrollable& with_child(WidgetBox child);
    // Shares the offset cell with the owner (a null cell is ignored).
    Scrollable& with_persisted_offset(std::shared_ptr<Point> offset);

    Point offset() const { return *offset_; }
    // Moves the offset (clamped to the content at the next layout) and asks for a new layout.
    void scroll_to(Point offset);
    void scroll_by(double dx, double dy);
    Size content_size() const { return content_; }
    Rect viewport() const { return bounds_; }
    Widget* child() { return child_.get(); }

    void sync(State& state) override;
    bool update(State& state) override;
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::vector<const Widget*> children() const override;
    void for_each_child(const std::function<void(const Widget&)>& visit) const override;
    std::vector<Widget*> children_mut() override;
    std::string_view widget_type_name() const override { return "Scrollable"; }
    Widget* as_any() override { return this; }
    // Also scrolls so the target's bounds come into view when it is the child or inside it.
    bool reveal_descendant(const Widget* target) override;
    Rect widget_bounds() const override { return bounds_; }
    std::optional<Rect> child_clip_rect() const override { return bounds_; }
    bool is_focusable() const override { return false; }
    void set_focus(bool focused) override { focused_ = focused; }
    bool has_focus() const override { return focused_; }
    std::optional<AccessNode> accessibility() const override;
    bool wants_pointer_capture() const override;
    bool needs_animation_frame() const override;
    bool take_structure_dirty() override;
    bool needs_redraw() const override;
    void collect_damage(std::vector<Rect>& damage) const override;
    void mark_drawn() override;
    bool is_layout_dirty() const override;
    bool layout_needs_measure() const override;
    void draw_with_presence(DrawContext& ctx) override;

private:
    void clamp_offset();
    WidgetBox child_;
    NodeId child_node_ = 0;
    std::shared_ptr<Point> offset_;
    Rect bounds_;
    Size content_;
    bool structure_dirty_ = false;
    bool redraw_ = true;
    bool focused_ = false;
};

} // namespace morv_ui
