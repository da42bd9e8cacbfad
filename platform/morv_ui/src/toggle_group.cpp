// The segmented control.
#include <morv_ui/toggle_group.hpp>

#include <morv_ui/contrast.hpp>
#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

namespace {
// kPadX is added on each side of a segment's text width; kHeight is the group's fixed height.
constexpr double kPadX = 12;
constexpr double kHeight = 32;
} // namespace

ToggleGroup::ToggleGroup(std::vector<std::string> segments, size_t selected)
    : segments_(std::move(segments)), selected_(selected) {}

ToggleGroup& ToggleGroup::with_key(std::string key) {
    key_ = std::move(key);
    return *this;
}
// Gives every segment this width in place of its measured one.
ToggleGroup& ToggleGroup::with_segment_width(double width) {
    fixed_segment_width_ = width;
    return *this;
}
// Kept in a shared pointer so each invocation carries the same callback without copying it.
ToggleGroup& ToggleGroup::on_action(ControlCallback callback) {
    callback_ = std::make_shared<const ControlCallback>(std::move(callback));
    return *this;
}
// A binding makes the group available until refresh_control_action_availability says otherwise.
ToggleGroup& ToggleGroup::with_binding(morv_actions::ActionBinding binding) {
    binding_ = std::move(binding);
    available_ = true;
    return *this;
}
ToggleGroup& ToggleGroup::with_resource(morv_actions::Resource resource) {
    resource_ = std::move(resource);
    return *this;
}

// Out-of-range indexes are ignored. Unlike choose, this queues no invocation.
void ToggleGroup::set_selected(size_t index) {
    if (index < segments_.size()) {
        selected_ = index;
    }
}

// Does nothing for an out-of-range index or an unavailable group. Otherwise it selects and queues
// an invocation; a second choose before take_control_invocation replaces the first.
void ToggleGroup::choose(size_t index) {
    if (index >= segments_.size() || !available_) {
        return;
    }
    selected_ = index;
    ControlInvocation inv;
    inv.control_id = key_.value_or("");
    inv.segment = static_cast<int64_t>(index);
    inv.callback = callback_;
    pending_ = std::move(inv);
}

// Each queued invocation is handed out once.
std::optional<ControlInvocation> ToggleGroup::take_control_invocation() {
    auto out = std::move(pending_);
    pending_.reset();
    return out;
}

// A fixed width wins. Otherwise the measured width is used when there is one per segment, or else
// 0.55 × size per byte, plus padding on both sides. A text width of 40 gives 64.
double ToggleGroup::segment_width(size_t i) const {
    if (fixed_segment_width_) {
        return *fixed_segment_width_;
    }
    const double tw = measured_widths_.size() == segments_.size()
                          ? measured_widths_[i]
                          : segments_[i].size() * text_size_ * 0.55;
    return tw + 2 * kPadX;
}

void ToggleGroup::measure_segments(const TextRenderer& text) {
    measured_widths_.clear();
    for (const std::string& segment : segments_) {
        measured_widths_.push_back(text.measure(segment, text_size_));
    }
}

// Segments split the actual width in proportion to their natural widths. In a 200 px bar with
// natural widths 64 and 96, the total is 160, so segment 0 is 80 wide and segment 1 starts 80 in
// and is 120 wide. Out-of-range indexes give an empty rect.
Rect ToggleGroup::segment_rect(size_t i) const {
    if (i >= segments_.size() || segments_.empty()) {
        return {};
    }
    // Segments share the width in proportion to their natural widths.
    double total = 0;
    for (size_t k = 0; k < segments_.size(); ++k) {
        total += segment_width(k);
    }
    double x = bounds_.left;
    for (size_t k = 0; k < i; ++k) {
        x += total > 0 ? bounds_.width() * segment_width(k) / total : 0;
    }
    const double w = total > 0 ? bounds_.width() * segment_width(i) / total : 0;
    return Rect{x, bounds_.top, x + w, bounds_.bottom};
}

NodeId ToggleGroup::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    if (ctx.theme != nullptr) {
        // Segment text is one point above the theme's small size, both here and in draw.
        text_size_ = ctx.theme->text_small + 1;
    }
    if (ctx.text != nullptr) {
        measure_segments(*ctx.text);
    }
    double total = 0;
    for (size_t k = 0; k < segments_.size(); ++k) {
        total += segment_width(k);
    }
    NodeStyle style;
    // Asks for the sum of the natural widths and never shrinks below it.
    style.size = {Dimension::points(static_cast<float>(total)),
                  Dimension::points(static_cast<float>(kHeight))};
    style.flex_shrink = 0;
    return tree.new_leaf(style);
}

void ToggleGroup::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    dirty_ = true;
}

void ToggleGroup::handle_event(const Event& event, EventContext& ctx) {
    const Point p = event.position();
    switch (event.kind) {
    // When segments overlap the point, the last one wins. Only a change of hover marks a redraw.
    case EventKind::PointerMove: {
        std::optional<size_t> h;
        for (size_t i = 0; i < segments_.size(); ++i) {
            if (segment_rect(i).contains(p)) {
                h = i;
            }
        }
        if (h != hovered_) {
            hovered_ = h;
            dirty_ = true;
        }
        return;
    }
    case EventKind::PointerPress:
        if (event.button != PointerButton::Primary || !bounds_.contains(p)) {
            return;
        }
        for (size_t i = 0; i < segments_.size(); ++i) {
            if (segment_rect(i).contains(p)) {
                choose(i);
                break;
            }
        }
        // A press inside the bar is handled even when it hits no segment.
        ctx.handled = true;
        return;
    case EventKind::KeyPress:
        if (!focused_ || segments_.empty()) {
            return;
        }
        // Left and Right clamp at the ends but still call choose, so an invocation is queued even
        // when the index stays the same. Enter or Space with no modifiers cycles: with 3 segments,
        // 2 goes to 0.
        if (event.key == Key::Left) {
            choose(selected_ == 0 ? 0 : selected_ - 1);
            ctx.handled = true;
        } else if (event.key == Key::Right) {
            choose(std::min(selected_ + 1, segments_.size() - 1));
            ctx.handled = true;
        } else if ((event.key == Key::Enter || event.key == Key::Space) && event.modifiers.none()) {
            // Activating the group as a whole goes on to the next segment, as a press on it
            // would choose it.
            choose((selected_ + 1) % segments_.size());
            ctx.handled = true;
        }
        return;
    default:
        return;
    }
}

std::optional<uint32_t> ToggleGroup::cursor_shape(Point p) const {
    if (bounds_.contains(p)) {
        return cursor::kPointer;
    }
    return std::nullopt;
}

bool ToggleGroup::perform_semantic_action(std::string_view id, const SemanticAction& action) {
    // The segment nodes carry "<key>:segment:<i>"; their default action chooses the segment.
    const std::string prefix = key_.value_or("") + ":segment:";
    // Without a key the prefix is just ":segment:". The digits after the prefix are parsed below;
    // an empty or non-numeric rest is refused.
    if (id.starts_with(prefix) &&
        (action.is(SemanticActionKind::Default) || action.is(SemanticActionKind::Select))) {
        const std::string_view rest = id.substr(prefix.size());
        size_t index = 0;
        for (char c : rest) {
            if (c < '0' || c > '9') {
                return false;
            }
            index = index * 10 + static_cast<size_t>(c - '0');
            // Stops as soon as the number passes the segment count, so a long digit string cannot
            // overflow. "k:segment:1" with 3 segments chooses 1.
            if (index > segments_.size()) {
                return false;
            }
        }
        if (rest.empty() || index >= segments_.size()) {
            return false;
        }
        choose(index);
        return true;
    }
    return Widget::perform_semantic_action(id, action);
}

std::optional<AccessNode> ToggleGroup::accessibility() const {
    // Each segment's child id is built from the same prefix perform_semantic_action parses, and
    // positions count from 1.
    AccessNode node(Role::RadioGroup);
    if (key_) {
        node = std::move(node).with_id(*key_);
    }
    node = std::move(node).with_bounds(bounds_).with_focused(focused_);
    node.focusable = true;
    node.disabled = !available_;
    if (binding_) {
        node = std::move(node).with_action(*binding_);
    }
    std::vector<AccessNode> kids;
    for (size_t i = 0; i < segments_.size(); ++i) {
        kids.push_back(AccessNode(Role::RadioButton)
                           .with_id(key_.value_or("") + ":segment:" + std::to_string(i))
                           .with_label(segments_[i])
                           .with_selected(i == selected_)
                           .with_position(i + 1, segments_.size())
                           .with_bounds(segment_rect(i)));
    }
    return std::move(node).with_children(std::move(kids));
}

std::vector<ControlActionBinding> ToggleGroup::control_action_bindings() const {
    // The bindings are derived from the accessibility tree above.
    return semantic_action_bindings(accessibility());
}

void ToggleGroup::refresh_control_action_availability(const ActionAvailability& available) {
    // Availability changes only when both a binding and a check are present.
    if (binding_ && available) {
        available_ = available(*binding_);
    }
}

std::vector<std::string> ToggleGroup::resource_operation_handlers() const {
    if (resource_) {
        return {kSelectActionId};
    }
    return {};
}

std::vector<morv_actions::Resource>
ToggleGroup::resources(const morv_actions::ActionContext& ctx) const {
    if (resource_) {
        return {*resource_};
    }
    return {};
}

InvokeAnswer ToggleGroup::invoke_resource_operation(bool descend, const ResourceInvocation& inv) {
    if (inv.action_id == kSelectActionId && key_) {
        // Parsed without exceptions: bad JSON gives a value that is not an object, so the request
        // falls through to the base widget.
        const auto payload = nlohmann::json::parse(inv.payload, nullptr, false);
        if (payload.is_object() && payload.contains("control") && payload["control"].is_string() &&
            payload["control"].get<std::string>() == *key_) {
            if (!available_) {
                return {InvokeResult::refuse("the control is disabled"), true};
            }
            // The payload must name this group's key. The index must then be a non-negative
            // integer below the segment count, as in {"control":"view","index":1}.
            const auto& index = payload.contains("index") ? payload["index"] : nlohmann::json();
            if (!index.is_number_integer() || index.get<int64_t>() < 0 ||
                static_cast<uint64_t>(index.get<int64_t>()) >= segments_.size()) {
                return {InvokeResult::refuse("the segment index is out of range"), true};
            }
            choose(static_cast<size_t>(index.get<int64_t>()));
            return {InvokeResult::done(), true};
        }
    }
    return Widget::invoke_resource_operation(descend, inv);
}

// Compares against the values saved by mark_drawn, so a change of selection or focus from any path
// asks for a redraw.
bool ToggleGroup::needs_redraw() const {
    return dirty_ || drawn_selected_ != selected_ || drawn_focus_ != focused_;
}

void ToggleGroup::mark_drawn() {
    dirty_ = false;
    drawn_selected_ = selected_;
    drawn_focus_ = focused_;
}

void ToggleGroup::draw(DrawContext& ctx) {
    text_size_ = ctx.theme.text_small + 1;
    // Measures again at the current theme size before drawing.
    measure_segments(ctx.text);
    if (bounds_.is_empty()) {
        return;
    }
    const Colors& c = ctx.theme.colors;
    Scene& scene = ctx.scene;
    const double radius = ctx.theme.radius_corner;
    scene.fill_rounded_rect(bounds_, radius, c.lift(0.3));
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Rect r = segment_rect(i);
        if (i == selected_) {
            // The selected fill takes precedence over the hover fill on the same segment.
            scene.fill_rounded_rect(r.inset(2, 2), radius - 2, selection_fill(c));
        } else if (hovered_ == i) {
            scene.fill_rounded_rect(r.inset(2, 2), radius - 2, c.lift(0.72));
        }
        const double tw = ctx.text.measure(segments_[i], text_size_);
        const double lh = ctx.text.line_height(text_size_);
        // An unavailable group fades every label, the selected one included.
        const Color fg = !available_        ? c.text_secondary.scale_alpha(0.5f)
                         : (i == selected_) ? Color::white()
                                            : c.text_secondary;
        // Text is centred but starts at least 4 px in from the left, and its width is limited to
        // the segment minus 8.
        ctx.text.draw_text(
            scene, segments_[i],
            Point{r.left + std::max(4.0, (r.width() - tw) / 2), r.top + (r.height() - lh) / 2},
            text_size_, fg, std::max(0.0, r.width() - 8));
    }
    if (focused_) {
        // Two whole pixels along the edge, as wide as the other parts' rings: a thinner line
        // falls between pixels and blurs into the bar.
        scene.stroke_rounded_rect(bounds_.inset(1, 1), radius, c.focus_ring, 2.0);
    }
}

} // namespace morv_ui
