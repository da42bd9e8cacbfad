/*
 * A container widget that keeps its children in push order and hands the widget interface on to
 * them: sync, update, layout, drawing, events, commit, damage and redraw queries. For itself it
 * answers its own bounds, its type name "Column", and no presence key or permission scope.
 */
#pragma once
// Column: a container laying out its children top to bottom (flex column, full width, grows
// to fill its parent). Passes every operation on to its children in order.
#include <morv_ui/widget.hpp>

namespace morv_ui {

class Column final : public Widget {
public:
    Column() = default;
    // Appends a child; returns *this for chaining.
    Column& push(WidgetBox child);
    size_t size() const { return children_.size(); }
    // Checks bounds, so any i at or past size() gives nullptr rather than failing; callers must
    // test the result before using it.
    Widget* child(size_t i) { return i < children_.size() ? children_[i].get() : nullptr; }

    void sync(State& state) override;
    bool update(State& state) override;
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::vector<const Widget*> children() const override;
    void for_each_child(const std::function<void(const Widget&)>& visit) const override;
    std::vector<Widget*> children_mut() override;
    std::string_view widget_type_name() const override { return "Column"; }
    Rect widget_bounds() const override { return bounds_; }
    bool needs_commit() const override;
    void on_commit() override;
    // Both this and permission_scope answer none, so the column itself carries neither a presence
    // key nor a permission scope.
    std::optional<std::string> presence_key() const override { return std::nullopt; }
    std::optional<PermissionScope> permission_scope() const override { return std::nullopt; }
    StartOutcome start_resource_operation_with_document(const OperationId& id,
                                                        const ResourceInvocation& inv,
                                                        persist::Document* document) override;
    bool wants_pointer_capture() const override;
    bool take_structure_dirty() override;
    bool needs_redraw() const override;
    void collect_damage(std::vector<Rect>& damage) const override;
    void mark_drawn() override;
    void release_scene_cache() override;
    bool is_layout_dirty() const override;
    void draw_with_presence(DrawContext& ctx) override;

private:
    std::vector<WidgetBox> children_;
    std::vector<NodeId> child_nodes_;
    // The rectangle that widget_bounds answers.
    Rect bounds_;
    float gap_ = 0;
    Edges padding_;
};

} // namespace morv_ui
