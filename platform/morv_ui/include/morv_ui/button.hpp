#pragma once
// Button: a press target with a label and/or an icon. A primary press and release inside it,
// Enter or Space while it has focus, or its default accessibility action make a control
// invocation that waits in the button until the window loop takes it (take_control_invocation)
// and runs its callback. A disabled button ignores all of these.
#include <morv_ui/icons.hpp>
#include <morv_ui/widget.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morv_ui {

using ControlCallback = std::function<void(const ControlInvocation&)>;

class Button final : public Widget {
public:
    // The button's id (its key and control id) and its label (may be empty for icon buttons).
    Button(std::string id, std::string label);
    static std::unique_ptr<Button> create(std::string id, std::string label) {
        return std::make_unique<Button>(std::move(id), std::move(label));
    }

    Button& with_icon(icons::Icon icon);
    // Publishes the button as a control: the resource "morv.control:<id>" with one "invoke"
    // action (effect) whose payload is the id, the invoke binding as its click action, and the
    // callback that runs its presses. Each part replaces an earlier one.
    Button& with_control(ControlCallback callback);
    // A fixed size in logical pixels; without one the button measures its content.
    Button& with_size(double width, double height);
    // At least this size in logical pixels, wider when the icon and the whole label need more
    // (a label in a longer language is not shortened). A fixed size takes precedence.
    Button& with_min_size(double width, double height);
    Button& with_accessible_name(std::string name);
    Button& with_hint_text(std::string text);
    // The interactive flag: a button that is off ignores presses and reads as disabled.
    Button& with_enabled(bool enabled);
    // The callback that runs a press (replaces an earlier one).
    Button& on_action(ControlCallback callback);
    // The bound action that activating the button stands for (its "invoke" binding).
    Button& on_action(morv_actions::ActionBinding binding);
    // The resource the button publishes as a control (replaces an earlier one).
    Button& with_resource(morv_actions::Resource resource);

    const std::string& id() const { return id_; }
    const std::string& label() const { return label_; }
    void set_label(std::string label);
    void set_enabled(bool enabled);
    bool interactive() const { return interactive_; }
    bool is_pressed() const { return pressed_; }
    bool is_hovered() const { return hovered_; }
    const std::optional<morv_actions::ActionBinding>& binding() const { return binding_; }
    const std::optional<morv_actions::Resource>& resource() const { return resource_; }
    // Makes the press now, as a click would (nothing while disabled).
    void press();
    void set_bounds(const Rect& r) { bounds_ = r; }

    void set_interaction_environment(const InteractionEnvironment& env) override {}
    void sync(State& state) override {}
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    SizeF measure(KnownSize known, AvailableSize available) override;
    void adjust_layout_style(NodeStyle& style) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::vector<std::string> resource_operation_handlers() const override;
    std::string_view widget_type_name() const override { return "Button"; }
    std::optional<std::string> widget_key() const override { return id_; }
    Rect widget_bounds() const override { return bounds_; }
    std::optional<uint32_t> cursor_shape(Point p) const override;
    std::optional<std::string> hint_text() const override { return hint_; }
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override;
    bool has_focus() const override { return focused_; }
    std::optional<AccessNode> accessibility() const override;
    bool perform_action(const SemanticAction& action) override;
    bool is_enabled() const override;
    std::optional<ControlInvocation> take_control_invocation() override;
    std::vector<ControlActionBinding> control_action_bindings() const override;
    void refresh_control_action_availability(const ActionAvailability& available) override;
    std::optional<std::string> presence_key() const override { return std::nullopt; }
    bool needs_idle_sync() const override { return false; }
    std::optional<PermissionScope> permission_scope() const override { return std::nullopt; }
    std::vector<morv_actions::Resource>
    resources(const morv_actions::ActionContext& ctx) const override;
    InvokeAnswer invoke_resource_operation(bool descend, const ResourceInvocation& inv) override;
    bool needs_redraw() const override { return redraw_ || state_changed_; }
    void mark_drawn() override {
        redraw_ = false;
        state_changed_ = false;
    }
    bool is_layout_dirty() const override { return bounds_.all_zero(); }
    void draw_with_presence(DrawContext& ctx) override;

    static constexpr const char* kInvokeActionId = "morv.ui.control.invoke";

private:
    SizeF content_size() const;

    std::string id_;
    std::string label_;
    std::optional<icons::Icon> icon_;
    std::optional<Size> fixed_size_;
    std::optional<Size> min_size_;
    std::optional<std::string> accessible_name_;
    std::optional<std::string> hint_;
    bool interactive_ = true;
    std::optional<bool> available_; // availability of the bound control, once asked
    std::shared_ptr<const ControlCallback> callback_;
    std::optional<morv_actions::ActionBinding> binding_;
    std::optional<morv_actions::Resource> resource_;
    std::optional<ControlInvocation> pending_;
    Rect bounds_;
    bool pressed_ = false;
    bool hovered_ = false;
    bool focused_ = false;
    bool redraw_ = true;        // content changed
    bool state_changed_ = true; // hover, press or focus changed
    // The label's width as the text renderer last measured it (layout and drawing), for the
    // label and size it was measured at; the renderer itself is not kept, since it may go
    // before this button does.
    std::optional<double> label_width_;
    float label_width_size_ = 0;
    float text_size_ = 14;
    void measure_label(const TextRenderer& text);
};

} // namespace morv_ui
