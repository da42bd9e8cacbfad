// Button: presses become control invocations collected by the window loop.
#include <morv_ui/button.hpp>

#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

namespace {
// Implements a push button that queues a ControlInvocation for the owner to take once with
// take_control_invocation. Any of these queues it: a primary press released inside it, Enter or
// Space while focused, a Default semantic action, or an invoke resource operation whose payload
// names its id. It counts as enabled only when the interactive flag is set and, if an action
// binding exists, the last availability reported for it is not false. Measuring adds the icon,
// gap, label and padding, with fixed or minimum sizes taking precedence; drawing uses the same
// constants to centre the content. State changes set redraw_ or state_changed_.
constexpr double kIconSize = 18;
constexpr double kPadX = 10;
constexpr double kGap = 6;
constexpr double kMinHeight = 32;
} // namespace

Button::Button(std::string id, std::string label) : id_(std::move(id)), label_(std::move(label)) {}

Button& Button::with_icon(icons::Icon icon) {
    icon_ = icon;
    redraw_ = true;
    return *this;
}
Button& Button::with_size(double width, double height) {
    fixed_size_ = Size{width, height};
    return *this;
}
Button& Button::with_min_size(double width, double height) {
    min_size_ = Size{width, height};
    return *this;
}
Button& Button::with_accessible_name(std::string name) {
    accessible_name_ = std::move(name);
    return *this;
}
Button& Button::with_hint_text(std::string text) {
    hint_ = std::move(text);
    return *this;
}
Button& Button::with_enabled(bool enabled) {
    set_enabled(enabled);
    return *this;
}
Button& Button::on_action(ControlCallback callback) {
    // Each invocation that press queues shares this one const callback.
    callback_ = std::make_shared<const ControlCallback>(std::move(callback));
    return *this;
}
// A new binding forgets the previous availability, so the button counts as enabled until the next
// refresh reports on it.
Button& Button::on_action(morv_actions::ActionBinding binding) {
    binding_ = std::move(binding);
    available_.reset();
    return *this;
}
Button& Button::with_resource(morv_actions::Resource resource) {
    resource_ = std::move(resource);
    return *this;
}

// Only a real change drops the cached width and requests a redraw.
void Button::set_label(std::string label) {
    if (label != label_) {
        label_ = std::move(label);
        label_width_.reset();
        redraw_ = true;
    }
}

// Disabling also cancels a press in progress, so the later release cannot fire press.
void Button::set_enabled(bool enabled) {
    if (interactive_ != enabled) {
        interactive_ = enabled;
        redraw_ = true;
    }
    if (!enabled) {
        pressed_ = false;
    }
}

// With a binding but no availability reported yet, the button counts as enabled.
bool Button::is_enabled() const {
    if (!interactive_) {
        return false;
    }
    if (binding_ && available_) {
        return *available_;
    }
    return true;
}

// Does not call the callback. It only stores an invocation carrying this id and no value,
// replacing any that has not been taken yet.
void Button::press() {
    if (!is_enabled()) {
        return;
    }
    pending_ = ControlInvocation{id_, std::nullopt, callback_};
    state_changed_ = true;
}

std::optional<ControlInvocation> Button::take_control_invocation() {
    auto out = std::move(pending_);
    pending_.reset();
    return out;
}

// Does nothing for an empty ActionAvailability or a button without a binding, and redraws only
// when the answer changes.
void Button::refresh_control_action_availability(const ActionAvailability& available) {
    if (binding_ && available) {
        const bool now = available(*binding_);
        if (available_ != now) {
            available_ = now;
            redraw_ = true;
        }
    }
}

// Derived from the same node that accessibility() builds.
std::vector<ControlActionBinding> Button::control_action_bindings() const {
    return semantic_action_bindings(accessibility());
}

std::vector<std::string> Button::resource_operation_handlers() const {
    if (resource_) {
        return {kInvokeActionId};
    }
    return {};
}

std::vector<morv_actions::Resource>
Button::resources(const morv_actions::ActionContext& ctx) const {
    if (resource_) {
        return {*resource_};
    }
    return {};
}

// Handles only the invoke action whose JSON payload is a string equal to this button's id.
// Malformed JSON parses to a discarded value without throwing and falls through to the base
// Widget. A matching but disabled button is refused, yet still reported as handled.
InvokeAnswer Button::invoke_resource_operation(bool descend, const ResourceInvocation& inv) {
    if (inv.action_id == kInvokeActionId) {
        const auto payload = nlohmann::json::parse(inv.payload, nullptr, false);
        if (payload.is_string() && payload.get<std::string>() == id_) {
            if (!is_enabled()) {
                return {InvokeResult::refuse("the control is disabled"), true};
            }
            press();
            return {InvokeResult::done(), true};
        }
    }
    return Widget::invoke_resource_operation(descend, inv);
}

std::optional<uint32_t> Button::cursor_shape(Point p) const {
    if (bounds_.contains(p)) {
        return cursor::kPointer;
    }
    return std::nullopt;
}

void Button::set_focus(bool focused) {
    if (focused_ != focused) {
        focused_ = focused;
        state_changed_ = true;
    }
}

// The measured width is cached per text size and remeasured only after a label or size change.
void Button::measure_label(const TextRenderer& text) {
    if (!label_width_ || label_width_size_ != text_size_) {
        label_width_ = text.measure(label_, text_size_, FontWeight::Medium);
        label_width_size_ = text_size_;
    }
}

// Before any measurement, the label width is estimated at 0.55 * size per byte: 10 bytes at size
// 14 give 77. With the 18 px icon, the width is 18 + 6 + 77 + 20 = 121. The height is always
// kMinHeight.
SizeF Button::content_size() const {
    double w = 0;
    if (icon_) {
        w += kIconSize;
    }
    if (!label_.empty()) {
        const double tw = label_width_ ? *label_width_ : label_.size() * text_size_ * 0.55;
        w += (icon_ ? kGap : 0) + tw;
    }
    w += 2 * kPadX;
    return {static_cast<float>(w), static_cast<float>(kMinHeight)};
}

// A fixed size overrides both content and minimum, and sizes already known from the parent
// override each axis.
SizeF Button::measure(KnownSize known, AvailableSize available) {
    SizeF s = fixed_size_ ? SizeF{static_cast<float>(fixed_size_->width),
                                  static_cast<float>(fixed_size_->height)}
                          : content_size();
    if (!fixed_size_ && min_size_) {
        s.width = std::max(s.width, static_cast<float>(min_size_->width));
        s.height = std::max(s.height, static_cast<float>(min_size_->height));
    }
    if (known.width) {
        s.width = *known.width;
    }
    if (known.height) {
        s.height = *known.height;
    }
    return s;
}

// Also writes a fixed size into the style and disables shrinking, so flex layout cannot squeeze
// the button.
void Button::adjust_layout_style(NodeStyle& style) {
    if (fixed_size_) {
        style.size = {Dimension::points(static_cast<float>(fixed_size_->width)),
                      Dimension::points(static_cast<float>(fixed_size_->height))};
        style.flex_shrink = 0;
    }
}

// Theme and renderer may be null here; in that case the previous text size and cached width are
// kept.
NodeId Button::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    if (ctx.theme != nullptr) {
        text_size_ = ctx.theme->text_body;
    }
    if (ctx.text != nullptr) {
        measure_label(*ctx.text);
    }
    NodeStyle style;
    style.flex_shrink = 0;
    adjust_layout_style(style);
    return tree.new_leaf_for_widget(style, this);
}

void Button::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    const Rect r = tree.layout(node).rect_at(origin);
    if (r != bounds_) {
        bounds_ = r;
        redraw_ = true;
    }
}

void Button::handle_event(const Event& event, EventContext& ctx) {
    const Point p = event.position();
    switch (event.kind) {
    case EventKind::PointerMove: {
        const bool inside = bounds_.contains(p);
        if (inside != hovered_) {
            hovered_ = inside;
            state_changed_ = true;
        }
        return;
    }
    case EventKind::PointerLeave:
        if (hovered_) {
            hovered_ = false;
            state_changed_ = true;
        }
        return;
    case EventKind::PointerPress:
        // A primary press inside is consumed even when disabled, so later siblings never get it;
        // only an enabled button records pressed_.
        if (event.button == PointerButton::Primary && bounds_.contains(p)) {
            if (is_enabled()) {
                pressed_ = true;
                state_changed_ = true;
            }
            ctx.handled = true;
        }
        return;
    case EventKind::PointerRelease:
        // Fires only if the press began here and the pointer is still inside; releasing outside
        // cancels the click.
        if (event.button == PointerButton::Primary && pressed_) {
            pressed_ = false;
            state_changed_ = true;
            if (bounds_.contains(p)) {
                press();
            }
            ctx.handled = true;
        }
        return;
    case EventKind::KeyPress:
        // Enter or Space with any modifier held is left for other handlers.
        if (focused_ && event.modifiers.none() &&
            (event.key == Key::Enter || event.key == Key::Space)) {
            press();
            ctx.handled = true;
        }
        return;
    default:
        return;
    }
}

bool Button::perform_action(const SemanticAction& action) {
    if (action.is(SemanticActionKind::Default) && is_enabled()) {
        press();
        return true;
    }
    if (action.is(SemanticActionKind::Focus)) {
        set_focus(true);
        return true;
    }
    return false;
}

std::optional<AccessNode> Button::accessibility() const {
    // accessible_name_ wins whenever it is set, even if empty, in which case no label is added;
    // otherwise the visible label is used.
    AccessNode node = AccessNode(Role::Button).with_id(id_);
    const std::string& name = accessible_name_ ? *accessible_name_ : label_;
    if (!name.empty()) {
        node = std::move(node).with_label(name);
    }
    if (hint_ && !hint_->empty()) {
        node = std::move(node).with_description(*hint_);
    }
    node = std::move(node).with_bounds(bounds_).with_focused(focused_);
    node.focusable = true;
    node.disabled = !is_enabled();
    if (binding_) {
        node = std::move(node).with_action(*binding_);
    }
    return node;
}

void Button::draw(DrawContext& ctx) {
    text_size_ = ctx.theme.text_body;
    measure_label(ctx.text);
    if (bounds_.is_empty()) {
        return;
    }
    const Colors& c = ctx.theme.colors;
    Scene& scene = ctx.scene;
    const bool enabled = is_enabled();
    const double radius = ctx.theme.radius_corner;
    if (enabled && pressed_) {
        scene.fill_rounded_rect(bounds_, radius, c.accent.with_alpha(0.35f));
    } else if (enabled && hovered_) {
        scene.fill_rounded_rect(bounds_, radius, c.lift(0.72));
    } else if (!label_.empty()) {
        scene.fill_rounded_rect(bounds_, radius, c.lift(0.3));
    }
    if (focused_) {
        // Two whole pixels along the edge, as wide as the other parts' rings: a thinner line
        // falls between pixels and blurs into the bar.
        scene.stroke_rounded_rect(bounds_.inset(1, 1), radius, c.focus_ring, 2.0);
    }
    const Color fg = enabled ? c.text_primary : c.text_secondary.scale_alpha(0.5f);
    const SizeF content = content_size();
    // Centres the content: spare width is split evenly, and kPadX is added because the content
    // width already includes padding. Bounds 200 wide with content 121 give x = left + 39.5 + 10 =
    // 49.5. An icon-only button centres the icon itself instead.
    double x = bounds_.left + std::max(kPadX, (bounds_.width() - content.width) / 2 + kPadX);
    if (label_.empty() && icon_) {
        x = bounds_.left + (bounds_.width() - kIconSize) / 2;
    }
    const double cy = bounds_.top + bounds_.height() / 2;
    if (icon_) {
        icons::draw_icon(scene, *icon_,
                         Rect::from_xywh(x, cy - kIconSize / 2, kIconSize, kIconSize), fg, 1.5);
        x += kIconSize + kGap;
    }
    if (!label_.empty()) {
        const double lh = ctx.text.line_height(text_size_);
        // The label may run up to half a pad before the right edge.
        ctx.text.draw_text(scene, label_, Point{x, cy - lh / 2}, text_size_, fg,
                           std::max(0.0, bounds_.right - kPadX / 2 - x), FontWeight::Medium);
    }
}

// Skips drawing when clip_leaves_visible reports the bounds are not visible under the current
// clip.
void Button::draw_with_presence(DrawContext& ctx) {
    if (clip_leaves_visible(ctx.clip(), bounds_)) {
        draw(ctx);
    }
}

} // namespace morv_ui
