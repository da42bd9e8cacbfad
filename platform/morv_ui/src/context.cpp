// Presence and event helpers shared by every widget.
#include <morv_ui/context.hpp>
#include <morv_ui/event.hpp>

#include <cmath>

namespace morv_ui {

// Narrows clips for presence checks and builds events. with_clip returns a copy whose clip is the
// intersection of the old clip and r, or r itself when no clip was set. Events store coordinates
// together with a scale factor, and position divides the coordinates by it.
PresenceCtx PresenceCtx::with_clip(const Rect& r) const {
    PresenceCtx c = *this;
    c.clip = clip ? intersect(*clip, r) : r;
    return c;
}

Point Event::position() const {
    // A zero, negative, NaN or infinite scale counts as 1, so a default event never divides by
    // zero. x = 300 at scale 2 gives 150.
    const double s = (std::isfinite(scale_factor) && scale_factor > 0) ? scale_factor : 1.0;
    return {x / s, y / s};
}

Event Event::key_press(Key k, Modifiers m, double scale) {
    Event e;
    e.kind = EventKind::KeyPress;
    e.key = k;
    e.modifiers = m;
    e.scale_factor = scale;
    return e;
}
Event Event::key_release(Key k, Modifiers m, double scale) {
    // Derived factories start from a base factory and change only the kind, keeping every other
    // field the base set.
    Event e = key_press(k, m, scale);
    e.kind = EventKind::KeyRelease;
    return e;
}
Event Event::text_press(std::string text, Modifiers m, double scale) {
    Event e;
    e.kind = EventKind::KeyPress;
    e.text = std::move(text);
    e.modifiers = m;
    e.scale_factor = scale;
    return e;
}
Event Event::pointer_move(double x, double y, Modifiers m, double scale) {
    Event e;
    e.kind = EventKind::PointerMove;
    e.x = x;
    e.y = y;
    e.modifiers = m;
    e.scale_factor = scale;
    return e;
}
// Carries no position, key or scale beyond the defaults.
Event Event::focus_lost() {
    Event e;
    e.kind = EventKind::FocusLost;
    return e;
}
Event Event::pointer_press(double x, double y, PointerButton b, Modifiers m, double scale) {
    Event e = pointer_move(x, y, m, scale);
    e.kind = EventKind::PointerPress;
    e.button = b;
    return e;
}
Event Event::pointer_release(double x, double y, PointerButton b, Modifiers m, double scale) {
    Event e = pointer_press(x, y, b, m, scale);
    e.kind = EventKind::PointerRelease;
    return e;
}
Event Event::scroll(double x, double y, double dx, double dy, Modifiers m, double scale) {
    Event e = pointer_move(x, y, m, scale);
    e.kind = EventKind::Scroll;
    e.scroll_dx = dx;
    e.scroll_dy = dy;
    return e;
}

} // namespace morv_ui
