#pragma once
// ToggleGroup: a row of segments of which one is chosen (a segmented control). A press on a
// segment, Left/Right while focused (Enter or Space: the next one, wrapping), or the select
// action choose one; the choice becomes a control invocation carrying the segment's index, taken
// by the window loop.
#include <morv_ui/button.hpp>
#include <morv_ui/widget.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morv_ui {

class ToggleGroup final : public Widget {
public:
    ToggleGroup(std::vector<std::string> segments, size_t selected);
    static std::unique_ptr<ToggleGroup> create(std::vector<std::string> segments, size_t selected) {
        return std::make_unique<ToggleGroup>(std::move(segments), selected);
    }

    ToggleGroup& with_key(std::string key);
    ToggleGroup& with_segment_width(double width); // default: measured
    ToggleGroup& on_action(ControlCallback callback);
    // The "select" binding (replaces an earlier one); the availability list is emptied and
    // the availability flag set.
    ToggleGroup& with_binding(morv_actions::ActionBinding binding);
    ToggleGroup& with_resource(morv_actions::Resource resource);
    // Publishes the group as a segmented control under the id: the key, the resource
    // "morv.control:<id>" with one "select" action (view) taking the integer "index", its
    // binding, the availability reset to available, and the callback that runs a choice.
    ToggleGroup& with_segmented_control(std::string control_id, ControlCallback callback);
    // The "select" payload for an invocation's arguments: {"control": id, "index": n}, the
    // index 0 when the argument is missing or not an integer.
    static std::string segmented_payload(const std::string& control_id,
                                         const morv_actions::ActionArgs& args);

    const std::vector<std::string>& segments() const { return segments_; }
    size_t selected() const { return selected_; }
    // Chooses a segment as a press would (nothing out of range); also makes the invocation.
    void choose(size_t index);
    // Sets the shown segment without an invocation.
    void set_selected(size_t index);
    void set_available(bool available) { available_ = available; }
    // The rectangle of segment i as last laid out.
    Rect segment_rect(size_t i) const;
    void mark_dirty() { dirty_ = true; }

    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::vector<const Widget*> children() const override { return {}; }
    std::vector<std::string> resource_operation_handlers() const override;
    std::string_view widget_type_name() const override { return "ToggleGroup"; }
    std::optional<std::string> widget_key() const override { return key_; }
    Rect widget_bounds() const override { return bounds_; }
    std::optional<uint32_t> cursor_shape(Point p) const override;
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override { focused_ = focused; }
    bool has_focus() const override { return focused_; }
    std::optional<AccessNode> accessibility() const override;
    bool perform_semantic_action(std::string_view id, const SemanticAction& action) override;
    bool is_enabled() const override { return available_; }
    std::optional<ControlInvocation> take_control_invocation() override;
    std::vector<ControlActionBinding> control_action_bindings() const override;
    void refresh_control_action_availability(const ActionAvailability& available) override;
    std::vector<morv_actions::Resource>
    resources(const morv_actions::ActionContext& ctx) const override;
    InvokeAnswer invoke_resource_operation(bool descend, const ResourceInvocation& inv) override;
    bool needs_redraw() const override;
    void mark_drawn() override;
    bool is_layout_dirty() const override { return bounds_.all_zero(); }

    static constexpr const char* kSelectActionId = "morv.ui.segmented.select";

private:
    double segment_width(size_t i) const;

    std::vector<std::string> segments_;
    size_t selected_ = 0;
    std::optional<std::string> key_;
    std::optional<double> fixed_segment_width_;
    std::shared_ptr<const ControlCallback> callback_;
    std::optional<morv_actions::ActionBinding> binding_;
    std::optional<morv_actions::Resource> resource_;
    bool available_ = true;
    std::optional<ControlInvocation> pending_;
    Rect bounds_;
    bool focused_ = false;
    std::optional<size_t> hovered_;
    bool dirty_ = true;
    size_t drawn_selected_ = SIZE_MAX;
    bool drawn_focus_ = false;
    // Text widths of the segments, measured whenever a text renderer is at hand (layout and
    // drawing) and kept for hit tests between frames; the renderer itself is not kept, since it
    // may go before this control does.
    std::vector<double> measured_widths_;
    float text_size_ = 13;
    void measure_segments(const TextRenderer& text);
};

} // namespace morv_ui
