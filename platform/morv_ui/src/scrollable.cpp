// Scrollable: a viewport over one child laid out at origin minus offset.
#include <morv_ui/scrollable.hpp>

#include <morv_ui/scene.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

// Returns *this so calls can be chained while building the widget.
Scrollable& Scrollable::with_child(WidgetBox child) {
    child_ = std::move(child);
    return *this;
}

// A non-null pointer replaces the offset storage, so every holder of that Point reads and writes
// the same scroll position. A null pointer keeps the current storage and value.
Scrollable& Scrollable::with_persisted_offset(std::shared_ptr<Point> offset) {
    if (offset) {
        offset_ = std::move(offset);
    }
    return *this;
}

// The largest offset on each axis is content size minus viewport size, floored at 0. For example,
// content 900 high in a 300-high viewport clamps y into [0, 600], and content 200 high pins y to
// 0. A non-finite offset resets to 0, and a non-finite limit is treated as 0.
void Scrollable::clamp_offset() {
    const double max_x = std::max(0.0, content_.width - bounds_.width());
    const double max_y = std::max(0.0, content_.height - bounds_.height());
    auto fix = [](double v, double hi) {
        if (!std::isfinite(v)) {
            return 0.0;
        }
        return std::clamp(v, 0.0, std::isfinite(hi) ? hi : 0.0);
    };
    offset_->x = fix(offset_->x, max_x);
    offset_->y = fix(offset_->y, max_y);
}

// Before and after are compared after clamping, so a request past the end that leaves the offset
// unchanged marks nothing. A real change sets structure_dirty_ because apply_layout must place the
// child at the new origin.
void Scrollable::scroll_to(Point offset) {
    const Point before = *offset_;
    *offset_ = offset;
    clamp_offset();
    if (!(*offset_ == before)) {
        structure_dirty_ = true;
        redraw_ = true;
    }
}

// Non-finite deltas are dropped here; passed on, clamp_offset would turn the sum into 0 and jump
// to the start.
void Scrollable::scroll_by(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return;
    }
    scroll_to({offset_->x + dx, offset_->y + dy});
}

void Scrollable::sync(State& state) {
    if (child_) {
        child_->sync(state);
    }
}

bool Scrollable::update(State& state) {
    return child_ ? child_->update(state) : false;
}

NodeId Scrollable::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    std::vector<NodeId> kids;
    if (child_) {
        // The child is built first so its node can be listed as the only child of the viewport
        // node.
        child_node_ = child_->build_layout(tree, ctx);
        // The content keeps its own height: it overflows the viewport instead of shrinking.
        NodeStyle cs = tree.style(child_node_);
        cs.flex_shrink = 0;
        tree.set_style(child_node_, cs);
        kids.push_back(child_node_);
    }
    // The viewport takes its height from its parent, not its content: basis 0, min size 0 and grow
    // 1 let it fill the free space, and shrink 1 lets it get smaller than the content.
    NodeStyle s;
    s.direction = FlexDirection::Column;
    s.size.width = Dimension::percent(1.0f);
    s.min_size = {Dimension::points(0), Dimension::points(0)};
    s.flex_grow = 1;
    s.flex_shrink = 1;
    s.flex_basis = Dimension::points(0);
    return tree.new_with_children(s, kids);
}

void Scrollable::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    // structure_dirty_ is cleared here because this pass applies the current offset to the child's
    // position.
    bounds_ = tree.layout(node).rect_at(origin);
    structure_dirty_ = false;
    const auto& kids = tree.children(node);
    if (!child_ || kids.empty()) {
        content_ = {};
        return;
    }
    const NodeLayout& cl = tree.layout(kids.front());
    // Content size is the child's far corner inside this node (location plus size), so any offset
    // of the child inside the node counts as scrollable extent.
    content_ = {cl.location.x + cl.size.width, cl.location.y + cl.size.height};
    // The offset is clamped again because a new layout may have shrunk the content or grown the
    // viewport since the last scroll.
    clamp_offset();
    // The child is shifted up and left by the offset; with bounds top 100 and offset y 250 the
    // child's top lands at -150.
    child_->apply_layout(tree, kids.front(), {bounds_.left - offset_->x, bounds_.top - offset_->y});
}

void Scrollable::draw(DrawContext& ctx) {
    if (!child_) {
        return;
    }
    // The layer records the viewport and offset, and the child draws with its clip narrowed to the
    // viewport.
    ctx.scene.push_scroll_layer(bounds_, *offset_);
    DrawContext inner = ctx.with_clip(bounds_);
    child_->draw_with_presence(inner);
    ctx.scene.pop_layer();
    // A thin indicator while the content is taller than the viewport.
    const double vh = bounds_.height();
    // Worked example: vh 300, content 900 gives track 292, len max(24, 97.33) = 97.33, and max_off
    // 600. At offset y 300, pos is (292 - 97.33) * 0.5 = 97.33. The bar is 4 wide, 2 in from the
    // right edge.
    if (content_.height > vh + 0.5 && vh > 8) {
        const double track = vh - 8;
        const double len = std::max(24.0, track * vh / content_.height);
        const double max_off = content_.height - vh;
        const double pos = max_off > 0 ? (track - len) * (offset_->y / max_off) : 0;
        const Rect bar{bounds_.right - 6, bounds_.top + 4 + pos, bounds_.right - 2,
                       bounds_.top + 4 + pos + len};
        ctx.scene.fill_rounded_rect(bar, 2, ctx.theme.colors.text_secondary.scale_alpha(0.45f));
    }
    redraw_ = false;
}

void Scrollable::handle_event(const Event& event, EventContext& ctx) {
    if (!child_) {
        return;
    }
    const Point p = event.position();
    // Pointer presses outside the viewport belong to nobody inside it.
    const bool pointer_outside = event.is_pointer() && event.kind != EventKind::PointerMove &&
                                 event.kind != EventKind::PointerRelease && !bounds_.contains(p);
    // Moves and releases still reach the child when the pointer is outside, so a drag begun inside
    // can follow the pointer and end.
    if (!pointer_outside) {
        child_->handle_event(event, ctx);
        if (ctx.handled) {
            return;
        }
    }
    // Scrolling with the primary modifier held is left to the owner (zoom).
    if (event.kind == EventKind::Scroll && !event.modifiers.primary() && bounds_.contains(p)) {
        const Point before = *offset_;
        double dx = event.scroll_dx, dy = event.scroll_dy;
        // Shift with a vertical-only wheel turns it into horizontal scrolling.
        if (event.modifiers.shift && dx == 0) {
            std::swap(dx, dy);
        }
        scroll_by(dx, dy);
        // The event counts as handled only if the offset moved, so a scroll at the end of the
        // range stays unhandled.
        if (!(*offset_ == before)) {
            ctx.handled = true;
        }
    }
}

std::vector<const Widget*> Scrollable::children() const {
    if (child_) {
        return {child_.get()};
    }
    return {};
}

void Scrollable::for_each_child(const std::function<void(const Widget&)>& visit) const {
    if (child_) {
        visit(*child_);
    }
}

std::vector<Widget*> Scrollable::children_mut() {
    if (child_) {
        return {child_.get()};
    }
    return {};
}

// Returns false when the target is not this scroller's child or inside it. Scrolling is vertical
// only. A null target returns whatever the child's own reveal_descendant(nullptr) returns, without
// scrolling.
bool Scrollable::reveal_descendant(const Widget* target) {
    if (!child_) {
        return false;
    }
    if (child_.get() != target && !child_->reveal_descendant(target)) {
        return false;
    }
    if (child_.get() != target && target != nullptr) {
        // Bring the target's box into the viewport (rectangles are in window coordinates).
        const Rect r = target->widget_bounds();
        if (std::isfinite(r.top) && std::isfinite(r.bottom)) {
            double dy = 0;
            if (r.top < bounds_.top) {
                dy = r.top - bounds_.top;
            } else if (r.bottom > bounds_.bottom) {
                // For a target below the viewport, the scroll brings its bottom into view but
                // never lifts its top above the viewport top. With bounds 100..400, target
                // 350..450 scrolls 50, while target 300..800 scrolls only 200.
                dy = std::min(r.bottom - bounds_.bottom, r.top - bounds_.top);
            }
            if (dy != 0) {
                scroll_by(0, dy);
            }
        }
    }
    return true;
}

std::optional<AccessNode> Scrollable::accessibility() const {
    AccessNode n(Role::ScrollView);
    n.bounds = bounds_;
    return n;
}

bool Scrollable::wants_pointer_capture() const {
    return child_ && child_->wants_pointer_capture();
}

bool Scrollable::needs_animation_frame() const {
    return child_ && child_->needs_animation_frame();
}

bool Scrollable::take_structure_dirty() {
    const bool own = structure_dirty_;
    structure_dirty_ = false;
    // The child's flag is taken even when this widget's own flag is already set, so both are
    // cleared in one call.
    const bool child = child_ && child_->take_structure_dirty();
    return own || child;
}

bool Scrollable::needs_redraw() const {
    return redraw_ || (child_ ? child_->needs_redraw() : true);
}

void Scrollable::collect_damage(std::vector<Rect>& damage) const {
    // A pending redraw of this widget damages the whole viewport. Otherwise only the child's
    // damage, cut to the viewport, is reported, and pieces with no area are dropped.
    if (redraw_) {
        damage.push_back(bounds_);
        return;
    }
    if (child_) {
        std::vector<Rect> inner;
        child_->collect_damage(inner);
        for (const Rect& r : inner) {
            const Rect c = intersect(r, bounds_);
            if (c.area() > 0) {
                damage.push_back(c);
            }
        }
    }
}

void Scrollable::mark_drawn() {
    redraw_ = false;
    if (child_) {
        child_->mark_drawn();
    }
}

bool Scrollable::is_layout_dirty() const {
    return child_ ? child_->is_layout_dirty() : true;
}

bool Scrollable::layout_needs_measure() const {
    return child_ ? child_->layout_needs_measure() : is_layout_dirty();
}

void Scrollable::draw_with_presence(DrawContext& ctx) {
    // Nothing is drawn when the clip leaves no part of the bounds visible.
    if (!clip_leaves_visible(ctx.clip(), bounds_)) {
        return;
    }
    draw(ctx);
}

} // namespace morv_ui
