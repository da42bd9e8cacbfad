#pragma once
// What the toolkit hands to widgets with each call: the toolkit State (clock) for sync, the
// drawing context for draw (scene, transform, text renderer, theme, presence context with the
// optional clip, permissions), the event context for handle_event (handled flag, focus
// request, routing list), and the interaction environment.
#include <morv_ui/geometry.hpp>

#include <morv_base/clock.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morv_ui {

class Scene;
class TextRenderer;
struct Theme;

// The toolkit state passed to sync and update: the clock the window loop runs on.
class State {
public:
    State() : clock_(morv_base::system_clock()) {}
    explicit State(std::shared_ptr<morv_base::Clock> clock) : clock_(std::move(clock)) {}
    morv_base::MonoInstant now() const { return clock_->now(); }
    const std::shared_ptr<morv_base::Clock>& clock() const { return clock_; }

private:
    std::shared_ptr<morv_base::Clock> clock_;
};

// Presence context of a frame: the optional clip rectangle (the part of the window that a
// container lets its child show) and nothing else yet.
struct PresenceCtx {
    std::optional<Rect> clip;
    static PresenceCtx empty() { return {}; }
    // This context with the clip narrowed to r (intersected with an existing clip).
    PresenceCtx with_clip(const Rect& r) const;
};

// Permission context of a frame. The file manager runs with the permissive one.
struct PermissionContext {
    bool allow_all = true;
    static PermissionContext permissive() { return {true}; }
};

// A widget's permission scope (which permission context governs it).
struct PermissionScope {
    std::string scope;
    bool operator==(const PermissionScope&) const = default;
};

struct DrawContext {
    Scene& scene;
    const TextRenderer& text;
    const Theme& theme;
    Transform transform = Transform::identity();
    PresenceCtx presence = PresenceCtx::empty();
    PermissionContext permissions = PermissionContext::permissive();
    morv_base::MonoInstant now = std::chrono::steady_clock::now();

    const std::optional<Rect>& clip() const { return presence.clip; }
    // A copy whose clip is narrowed to r.
    DrawContext with_clip(const Rect& r) const {
        DrawContext c = *this;
        c.presence = presence.with_clip(r);
        return c;
    }
};

struct EventContext {
    // Set by a widget that consumed the event.
    bool handled = false;
    // Set by a widget that wants keyboard focus: its widget id.
    std::optional<std::string> focus_request;
    // The toolkit's routing list for this event (ids of the widgets on the event's path,
    // outermost first); empty when the toolkit has none.
    std::vector<std::string> routing;
    morv_base::MonoInstant now = std::chrono::steady_clock::now();
    // Whether the event came from a focused text field (set by text inputs that consume keys).
    bool from_text_field = false;
};

struct InteractionEnvironment {
    bool reduced_motion = false;
    std::chrono::milliseconds multi_click_interval{400};
    bool pointer_is_touch = false;
    bool operator==(const InteractionEnvironment&) const = default;
};

} // namespace morv_ui
