// NavShell: sidebar beside the content, or over it below the compact threshold.
#include <morv_ui/nav_shell.hpp>

#include <morv_ui/scene.hpp>
#include <morv_ui/text_widget.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

namespace {
// Length of the overlay fade-in; overlay_progress divides elapsed time by it, so 80 ms after the
// first drawn frame gives alpha 0.5.
constexpr auto kOverlayFade = std::chrono::milliseconds(160);
}

// Going through the setters raises layout_flag_, so the first take_structure_dirty reports that a
// layout is needed.
std::unique_ptr<NavShell> NavShell::sidebar_over_content(WidgetBox sidebar, WidgetBox content) {
    auto shell = std::make_unique<NavShell>();
    shell->set_sidebar(std::move(sidebar));
    shell->set_content(std::move(content));
    return shell;
}

void NavShell::set_sidebar(WidgetBox sidebar) {
    sidebar_ = std::move(sidebar);
    // Only build_layout clears layout_flag_; take_structure_dirty reads it without clearing it.
    layout_flag_ = true;
}

void NavShell::set_content(WidgetBox content) {
    content_ = std::move(content);
    layout_flag_ = true;
}

void NavShell::set_compact_threshold(double logical_px) {
    // A non-finite value falls back to 640, and anything below 1 is raised to 1, so 0.5 becomes 1.
    threshold_ = std::isfinite(logical_px) ? std::max(1.0, logical_px) : 640.0;
}
void NavShell::set_sidebar_width(double width) {
    // A negative, NaN or infinite width is ignored and the old width kept; anything above 4096 is
    // capped at 4096.
    if (std::isfinite(width) && width >= 0) {
        sidebar_width_ = std::min(width, 4096.0);
    }
}
void NavShell::set_overlay_width(double width) {
    if (std::isfinite(width) && width >= 0) {
        overlay_width_ = std::min(width, 4096.0);
    }
}
void NavShell::set_mode(uint8_t mode) {
    // Out-of-range values are dropped, and setting the current mode again does not mark the
    // structure dirty.
    if (mode <= kModeAutomatic && mode != mode_) {
        mode_ = mode;
        structure_dirty_ = true;
    }
}
void NavShell::set_open(bool open) {
    if (open != open_) {
        open_ = open;
        structure_dirty_ = true;
    }
}
void NavShell::set_overlay_open(bool open) {
    // The state is read before the mode changes, so only a closed-to-open change restarts the
    // fade.
    const bool before = is_overlay_open();
    // Closing goes back to automatic rather than hidden, so in a wide shell the sidebar follows
    // open_ again.
    set_mode(open ? kModeShown : kModeAutomatic);
    if (open && !before) {
        // Clearing the start makes draw_overlay stamp it with that frame's time.
        overlay_started_.reset(); // starts fading in at the next drawn frame
        snapped_ = false;
    }
}
void NavShell::toggle_sidebar() {
    // When compact, the toggle works through the overlay's mode; otherwise it flips open_, and a
    // hidden mode is lifted to automatic so the flip can show.
    if (is_compact()) {
        set_overlay_open(!is_overlay_open());
    } else {
        set_open(!open_);
        if (mode_ == kModeHidden) {
            set_mode(kModeAutomatic);
        }
    }
}

bool NavShell::is_sidebar_shown() const {
    if (!sidebar_) {
        return false;
    }
    switch (mode_) {
    case kModeHidden:
        return false;
    case kModeShown:
        return true;
    default:
        // bounds_ is the width from the last apply_layout; in automatic mode a shell narrower than
        // the threshold hides the sidebar whatever open_ says.
        return bounds_.width() >= threshold_ ? open_ : false;
    }
}

std::optional<Rect> NavShell::overlay_rect() const {
    // The rectangle comes from the last apply_layout, so it can lag behind a mode change until the
    // next layout.
    if (is_compact() && is_sidebar_shown()) {
        return sidebar_rect_;
    }
    return std::nullopt;
}

void NavShell::snap() {
    // Forces overlay_progress to 1; set_overlay_open clears it when the overlay opens again.
    snapped_ = true;
}

double NavShell::overlay_progress(morv_base::MonoInstant now) const {
    // No start yet (never drawn), a snap or reduced motion all give full opacity.
    if (snapped_ || reduced_motion_ || !overlay_started_) {
        return 1.0;
    }
    const double t = std::chrono::duration<double>(now - *overlay_started_).count() /
                     std::chrono::duration<double>(kOverlayFade).count();
    return std::clamp(t, 0.0, 1.0);
}

void NavShell::set_interaction_environment(const InteractionEnvironment& env) {
    reduced_motion_ = env.reduced_motion;
    Widget::set_interaction_environment(env);
}

void NavShell::sync(State& state) {
    if (sidebar_) {
        sidebar_->sync(state);
    }
    if (content_) {
        content_->sync(state);
    }
}

bool NavShell::update(State& state) {
    bool any = false;
    if (sidebar_) {
        // The call sits before `|| any` so that it is not short-circuited once an earlier part has
        // reported a change.
        any = sidebar_->update(state) || any;
    }
    if (content_) {
        any = content_->update(state) || any;
    }
    return any;
}

NodeId NavShell::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    layout_flag_ = false;
    // Records which arrangement this tree holds; apply_layout compares it to detect a threshold
    // crossing, and drawing uses it to pick inline or overlay.
    built_compact_ = is_compact();
    std::vector<NodeId> kids;
    has_content_node_ = has_sidebar_node_ = false;
    const bool shown = is_sidebar_shown();
    if (sidebar_ && shown) {
        sidebar_node_ = sidebar_->build_layout(tree, ctx);
        NodeStyle s = tree.style(sidebar_node_);
        // Compact: the sidebar leaves the row flow and is pinned to the left, top and bottom at
        // the overlay width, capped at 85% of the shell's width.
        if (built_compact_) {
            s.position = Position::Absolute;
            s.inset_left = Dimension::points(0);
            s.inset_top = Dimension::points(0);
            s.inset_bottom = Dimension::points(0);
            s.size.width = Dimension::points(static_cast<float>(overlay_width_));
            s.size.height = Dimension::auto_();
            s.max_size.width = Dimension::percent(0.85f);
        } else {
            // Wide: a fixed width that neither grows nor shrinks, so the content takes every
            // change in width.
            s.size.width = Dimension::points(static_cast<float>(sidebar_width_));
            s.size.height = Dimension::auto_();
            s.flex_grow = 0;
            s.flex_shrink = 0;
            s.flex_basis = Dimension::auto_();
        }
        tree.set_style(sidebar_node_, s);
        kids.push_back(sidebar_node_);
        has_sidebar_node_ = true;
    }
    if (content_) {
        content_node_ = content_->build_layout(tree, ctx);
        NodeStyle s = tree.style(content_node_);
        s.size.width = Dimension::auto_();
        s.size.height = Dimension::auto_();
        s.min_size = {Dimension::points(0), Dimension::points(0)};
        s.flex_grow = 1;
        s.flex_shrink = 1;
        // Basis 0 with grow 1 and min 0 gives the content all leftover space, even below its own
        // minimum: a 1000-wide shell with a 240 sidebar leaves 760.
        s.flex_basis = Dimension::points(0);
        tree.set_style(content_node_, s);
        kids.push_back(content_node_);
        has_content_node_ = true;
    }
    NodeStyle s;
    s.direction = FlexDirection::Row;
    s.size.width = Dimension::percent(1.0f);
    s.flex_grow = 1;
    s.min_size.height = Dimension::points(0);
    // apply_layout relies on this child order, sidebar first and then content.
    return tree.new_with_children(s, kids);
}

void NavShell::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    const auto& kids = tree.children(node);
    size_t i = 0;
    // With no sidebar node, this stays a zero-width strip on the left edge, which never contains a
    // point.
    sidebar_rect_ = {bounds_.left, bounds_.top, bounds_.left, bounds_.bottom};
    content_rect_ = bounds_;
    // i walks the children in the order build_layout pushed them; the sidebar takes index 0 only
    // when it was built.
    if (has_sidebar_node_ && i < kids.size()) {
        sidebar_rect_ = tree.layout(kids[i]).rect_at(bounds_.origin());
        sidebar_->apply_layout(tree, kids[i], bounds_.origin());
        ++i;
    }
    if (has_content_node_ && i < kids.size()) {
        content_rect_ = tree.layout(kids[i]).rect_at(bounds_.origin());
        content_->apply_layout(tree, kids[i], bounds_.origin());
    }
    // The arrangement depends on the width: crossing the threshold needs a new layout, and
    // so does a sidebar that became shown or hidden.
    if (is_compact() != built_compact_ || is_sidebar_shown() != has_sidebar_node_) {
        structure_dirty_ = true;
    }
}

void NavShell::draw_parts(DrawContext& ctx, bool presence) {
    auto paint = [&](Widget& w) {
        if (presence) {
            w.draw_with_presence(ctx);
        } else {
            w.draw(ctx);
        }
    };
    // The content is painted first, and an inline sidebar over it; a compact sidebar is painted
    // only by draw_overlay, above everything.
    if (content_) {
        paint(*content_);
    }
    if (sidebar_ && has_sidebar_node_ && !built_compact_) {
        paint(*sidebar_);
    }
}

void NavShell::draw(DrawContext& ctx) {
    draw_parts(ctx, false);
}

void NavShell::draw_with_presence(DrawContext& ctx) {
    if (!clip_leaves_visible(ctx.clip(), bounds_)) {
        return;
    }
    draw_parts(ctx, true);
}

void NavShell::draw_overlay(DrawContext& ctx) {
    // The tree must also have been built compact, so after a mode change nothing is drawn until
    // the new layout arrives.
    if (auto r = overlay_rect(); r && has_sidebar_node_ && built_compact_) {
        if (!overlay_started_) {
            overlay_started_ = ctx.now;
        }
        const float alpha = static_cast<float>(overlay_progress(ctx.now));
        // The layer fades the background and the sidebar together; the border line is drawn after
        // the pop at full opacity, half a unit past the right edge.
        ctx.scene.push_layer(alpha, *r);
        ctx.scene.fill_rect(*r, ctx.theme.colors.window_background);
        sidebar_->draw(ctx);
        ctx.scene.pop_layer();
        ctx.scene.line({r->right + 0.5, r->top}, {r->right + 0.5, r->bottom},
                       ctx.theme.colors.border, 1.0);
    }
    Widget::draw_overlay(ctx);
}

void NavShell::handle_event(const Event& event, EventContext& ctx) {
    const Point p = event.position();
    // While the overlay is open it captures everything: pointer events outside reach no part, with
    // only a press closing it, and all other events go to the sidebar alone.
    if (auto r = overlay_rect()) {
        if (event.is_pointer() && !r->contains(p)) {
            if (event.kind == EventKind::PointerPress) {
                set_overlay_open(false); // a press beside the overlay closes it
                ctx.handled = true;
            }
            return;
        }
        if (sidebar_) {
            sidebar_->handle_event(event, ctx);
        }
        return;
    }
    // Moves and releases skip hit-testing and fall through to the pass below, which offers them to
    // the sidebar and then, unless handled, to the content.
    if (event.is_pointer() && event.kind != EventKind::PointerMove &&
        event.kind != EventKind::PointerRelease) {
        // Presses and scrolls go to the part under the pointer.
        if (sidebar_ && has_sidebar_node_ && sidebar_rect_.contains(p)) {
            sidebar_->handle_event(event, ctx);
        } else if (content_) {
            content_->handle_event(event, ctx);
        }
        return;
    }
    if (sidebar_ && has_sidebar_node_) {
        sidebar_->handle_event(event, ctx);
        if (ctx.handled) {
            return;
        }
    }
    if (content_) {
        content_->handle_event(event, ctx);
    }
}

std::vector<const Widget*> NavShell::children() const {
    std::vector<const Widget*> out;
    // The sidebar is listed even while hidden, since this checks only that it is set.
    if (sidebar_) {
        out.push_back(sidebar_.get());
    }
    if (content_) {
        out.push_back(content_.get());
    }
    return out;
}

void NavShell::for_each_child(const std::function<void(const Widget&)>& visit) const {
    if (sidebar_) {
        visit(*sidebar_);
    }
    if (content_) {
        visit(*content_);
    }
}

std::vector<Widget*> NavShell::children_mut() {
    std::vector<Widget*> out;
    if (sidebar_) {
        out.push_back(sidebar_.get());
    }
    if (content_) {
        out.push_back(content_.get());
    }
    return out;
}

bool NavShell::needs_idle_sync() const {
    return (sidebar_ && sidebar_->needs_idle_sync()) || (content_ && content_->needs_idle_sync());
}

bool NavShell::needs_animation_frame() const {
    // Frames are requested only while a fade is actually running; after that the base class
    // decides.
    if (overlay_rect() && overlay_started_ && !snapped_ && !reduced_motion_ &&
        overlay_progress(std::chrono::steady_clock::now()) < 1.0) {
        return true;
    }
    return Widget::needs_animation_frame();
}

bool NavShell::take_structure_dirty() {
    // Each child's take_structure_dirty is still called after dirty is set, so their flags are
    // cleared too.
    bool dirty = structure_dirty_ || layout_flag_;
    structure_dirty_ = false;
    if (sidebar_ && sidebar_->take_structure_dirty()) {
        dirty = true;
    }
    if (content_ && content_->take_structure_dirty()) {
        dirty = true;
    }
    return dirty;
}

} // namespace morv_ui
