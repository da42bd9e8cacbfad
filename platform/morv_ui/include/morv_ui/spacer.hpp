#pragma once
// Spacer: an empty leaf that takes space (grows to fill its parent by default) and draws
// nothing.
#include <morv_ui/widget.hpp>

namespace morv_ui {

class Spacer final : public Widget {
public:
    Spacer() = default;
    // A fixed size instead of growing.
    static std::unique_ptr<Spacer> fixed(float width, float height);

    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override {}
    void handle_event(const Event& event, EventContext& ctx) override {}
    std::string_view widget_type_name() const override { return "Spacer"; }
    Rect widget_bounds() const override { return bounds_; }
    std::optional<std::string> presence_key() const override { return std::nullopt; }
    std::optional<PermissionScope> permission_scope() const override { return std::nullopt; }
    bool needs_redraw() const override { return false; }
    // True while its bounds are all zero.
    bool is_layout_dirty() const override { return bounds_.all_zero(); }
    void draw_with_presence(DrawContext& ctx) override {}

private:
    std::optional<SizeF> fixed_;
    Rect bounds_;
};

} // namespace morv_ui
