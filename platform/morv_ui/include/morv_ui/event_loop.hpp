#pragma once
// The body of the window loop without the window: it drives the root widget through one turn
// at a time (input events, control invocations, the after-event hook, sync, layout, frames)
// and tells the window how long it may sleep. The SDL window (launch.hpp) feeds it events and
// shows its frames; tests feed it synthetic events and read what it did.
#include <morv_ui/context.hpp>
#include <morv_ui/event.hpp>
#include <morv_ui/focus.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/widget.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morv_ui {

class Scene;
class TextRenderer;
struct Theme;

class EventLoop {
public:
    // Sleep of a loop that waits for input only.
    using Wait = std::optional<std::chrono::milliseconds>;
    // Frame interval while the root animates, and the longest gap between frames while the
    // root asks for idle syncs only.
    static constexpr std::chrono::milliseconds kFrameInterval{16};
    static constexpr std::chrono::milliseconds kIdleFrameInterval{50};

    EventLoop(Widget& root, std::shared_ptr<morv_base::Clock> clock, const TextRenderer& text,
              const Theme& theme);

    // Runs after the control invocations of every event (the root drains its commands here).
    void set_after_event(std::function<void(Widget&)> hook) { after_event_ = std::move(hook); }
    // The window's size in logical pixels and its scale factor; a change lays out again.
    void set_viewport(Size logical, double scale);
    Size viewport() const { return viewport_; }
    double scale() const { return scale_; }

    // One input event: handle_event with the scale factor, the focus request (or, for a Tab
    // that no widget took, a step along the focus stops), then every control invocation (taken
    // until none is left and run in order), then the after-event hook. Returns the event
    // context as the root left it.
    EventContext dispatch(const Event& event);
    // A worker asked for attention: the next turn syncs and draws.
    void wake();
    // The part of a turn after the input: sync, then layout when it is due (the first turn,
    // a new viewport, or take_structure_dirty). A frame becomes due through input, a wake,
    // a layout or an animation; a wake deadline alone only syncs.
    void idle_turn();
    // Whether the window should draw a frame now.
    bool needs_frame() const;
    // Records one frame (draw_with_presence, then draw_overlay) and marks the tree drawn.
    void draw_frame(Scene& scene);
    // After a frame: when drawing marked the structure dirty (the root does so when it drew
    // before its first layout), lays out again and answers true so the window draws again.
    bool relayout_after_frame();
    // How long the loop may sleep before the next turn: zero while the root asks for idle
    // syncs, one frame interval while it animates, until the wake deadline when it has one,
    // else until input (none).
    Wait wait_timeout() const;

    // The cursor shape at a point in logical pixels: the first widget of the tree (depth
    // first, the root first) that answers one.
    std::optional<uint32_t> cursor_at(Point p) const;
    // Whether any widget of the tree wants the pointer captured.
    bool wants_pointer_capture() const;

    // The root's window title when it differs from the one this answered last; none when it
    // did not change (or the root names none).
    std::optional<std::string> take_window_title();

    size_t layout_count() const { return layout_count_; }
    size_t sync_count() const { return sync_count_; }
    // The key of the widget that has the keyboard, as the loop gave it last.
    const std::optional<std::string>& focus_key() const { return focus_.key(); }

private:
    void layout();

    Widget& root_;
    State state_;
    const TextRenderer& text_;
    const Theme& theme_;
    std::function<void(Widget&)> after_event_;
    Size viewport_{0, 0};
    double scale_ = 1.0;
    bool layout_due_ = true;
    bool frame_due_ = true;
    std::optional<morv_base::MonoInstant> last_frame_;
    std::optional<Point> pointer_;
    std::optional<std::string> title_;
    FocusTracker focus_;
    size_t layout_count_ = 0;
    size_t sync_count_ = 0;
};

// The ids on an event's path through the tree, outermost first: for each widget from the
// root down to the deepest one containing the point, its key, else its type name.
std::vector<std::string> routing_path(const Widget& root, Point p);

} // namespace morv_ui
