// One turn of the window loop at a time, independent of the window system.
#include <morv_ui/event_loop.hpp>

#include <morv_ui/desktop.hpp>
#include <morv_ui/focus.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/user_dirs.hpp>

#include <cmath>

namespace morv_ui {

namespace {

// Guards against a control whose callback leaves a new invocation behind every time.
constexpr size_t kMaxInvocationsPerEvent = 1024;

std::optional<uint32_t> cursor_in(const Widget& w, Point p) {
    if (auto shape = w.cursor_shape(p)) {
        return shape;
    }
    for (const Widget* c : w.children()) {
        if (c == nullptr) {
            continue;
        }
        if (auto shape = cursor_in(*c, p)) {
            return shape;
        }
    }
    return std::nullopt;
}

bool capture_in(const Widget& w) {
    if (w.wants_pointer_capture()) {
        return true;
    }
    for (const Widget* c : w.children()) {
        if (c != nullptr && capture_in(*c)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> routing_path(const Widget& root, Point p) {
    std::vector<std::string> out;
    const Widget* w = &root;
    while (w != nullptr) {
        auto key = w->widget_key();
        out.push_back(key ? *key : std::string(w->widget_type_name()));
        const Widget* next = nullptr;
        for (const Widget* c : w->children()) {
            if (c != nullptr && c->widget_bounds().contains(p)) {
                next = c;
                break;
            }
        }
        w = next;
    }
    return out;
}

EventLoop::EventLoop(Widget& root, std::shared_ptr<morv_base::Clock> clock,
                     const TextRenderer& text, const Theme& theme)
    : root_(root), state_(std::move(clock)), text_(text), theme_(theme) {}

void EventLoop::set_viewport(Size logical, double scale) {
    if (!(std::isfinite(scale) && scale > 0)) {
        scale = 1.0;
    }
    if (logical != viewport_ || scale != scale_) {
        viewport_ = logical;
        scale_ = scale;
        layout_due_ = true;
        frame_due_ = true;
    }
}

EventContext EventLoop::dispatch(const Event& event) {
    Event e = event;
    e.scale_factor = scale_;
    EventContext ctx;
    ctx.now = state_.now();
    if (e.is_pointer()) {
        pointer_ = e.position();
        ctx.routing = routing_path(root_, *pointer_);
    }
    root_.handle_event(e, ctx);
    if (ctx.focus_request) {
        focus_.focus(root_, *ctx.focus_request);
    } else if (!ctx.handled && is_focus_step(e)) {
        // Tab that no widget took moves the keyboard on; with an overlay open it stays there.
        focus_.step(root_, e.modifiers.shift);
        ctx.handled = true;
    }
    // Presses of buttons and segments wait in their controls; they run after the event, and
    // the commands they push are drained by the hook right after them.
    for (size_t n = 0; n < kMaxInvocationsPerEvent; ++n) {
        auto inv = root_.take_control_invocation();
        if (!inv) {
            break;
        }
        inv->run();
    }
    if (after_event_) {
        after_event_(root_);
    }
    frame_due_ = true;
    return ctx;
}

std::optional<std::string> EventLoop::take_window_title() {
    std::optional<std::string> title = root_.window_title();
    if (!title || title == title_) {
        return std::nullopt;
    }
    title_ = title;
    return title;
}

void EventLoop::wake() {
    frame_due_ = true;
}

void EventLoop::idle_turn() {
    const auto now = state_.now();
    const bool animating = root_.needs_animation_frame();
    const bool idle_sync = root_.needs_idle_sync();
    root_.sync(state_);
    ++sync_count_;
    // A passed wake deadline only syncs: what the sync changed asks for a frame itself (a new
    // structure, an animation), so a quiet tick draws nothing.
    if (animating) {
        frame_due_ = true;
    } else if (idle_sync && (!last_frame_ || now - *last_frame_ >= kIdleFrameInterval)) {
        frame_due_ = true;
    }
    // take_structure_dirty is asked every turn: it also clears the flags it reports.
    const bool dirty = root_.take_structure_dirty();
    if (dirty || layout_due_) {
        layout();
    }
}

void EventLoop::layout() {
    layout_due_ = false;
    frame_due_ = true;
    ++layout_count_;
    LayoutTree tree;
    LayoutContext ctx;
    ctx.text_scale = theme_.text_scale;
    ctx.text = &text_;
    ctx.theme = &theme_;
    const NodeId node = root_.build_layout(tree, ctx);
    AvailableSize available{AvailableSpace::definite(static_cast<float>(viewport_.width)),
                            AvailableSpace::definite(static_cast<float>(viewport_.height))};
    if (auto r = tree.compute_layout(node, available); !r) {
        diag::write_line("morv_ui: layout failed: " + r.error().message);
        return;
    }
    root_.apply_layout(tree, node, Point{0, 0});
    // Widgets made anew by this layout: the one with the keyboard gets it back.
    focus_.restore(root_);
    // New widgets may have been made by this layout: hand them the environment.
    InteractionEnvironment env;
    env.reduced_motion = theme_.reduced_motion;
    env.multi_click_interval =
        std::chrono::duration_cast<std::chrono::milliseconds>(gesture::multi_click_interval());
    root_.set_interaction_environment(env);
}

bool EventLoop::needs_frame() const {
    return frame_due_ || layout_due_;
}

void EventLoop::draw_frame(Scene& scene) {
    const auto now = state_.now();
    DrawContext ctx{scene, text_, theme_};
    ctx.now = now;
    root_.draw_with_presence(ctx);
    root_.draw_overlay(ctx);
    root_.mark_drawn();
    last_frame_ = now;
    frame_due_ = false;
}

bool EventLoop::relayout_after_frame() {
    if (!root_.take_structure_dirty()) {
        return false;
    }
    layout();
    return true;
}

EventLoop::Wait EventLoop::wait_timeout() const {
    using std::chrono::milliseconds;
    if (frame_due_ || layout_due_) {
        return milliseconds(0);
    }
    if (root_.needs_idle_sync()) {
        return milliseconds(0);
    }
    Wait wait;
    if (root_.needs_animation_frame()) {
        wait = kFrameInterval;
    }
    if (auto d = root_.next_wake_deadline()) {
        const auto now = state_.now();
        const auto at = d->to_instant();
        milliseconds until{0};
        if (now < at) {
            // Round up so the turn after the sleep is not before the deadline.
            until = std::chrono::ceil<milliseconds>(at - now);
        }
        if (!wait || until < *wait) {
            wait = until;
        }
    }
    return wait;
}

std::optional<uint32_t> EventLoop::cursor_at(Point p) const {
    return cursor_in(root_, p);
}

bool EventLoop::wants_pointer_capture() const {
    return capture_in(root_);
}

} // namespace morv_ui
