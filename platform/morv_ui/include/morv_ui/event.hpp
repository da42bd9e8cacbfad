#pragma once
// Input events as widgets receive them: key presses and releases (a named key or text, with
// modifiers), pointer moves, button presses and releases, and scrolling. Coordinates are
// physical; widgets divide them by the scale factor delivered with each event (`position()`).
#include <morv_ui/geometry.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace morv_ui {

// Named key codes.
enum class Key : uint16_t {
    Enter = 14,
    Tab = 15,
    Space = 16,
    Down = 17,
    Left = 18,
    Right = 19,
    Up = 20,
    End = 21,
    Home = 22,
    PageUp = 23,
    PageDown = 24,
    Backspace = 25,
    Insert = 29,
    Delete = 30,
    Menu = 41, // the context-menu key
    Escape = 42,
    F1 = 271,
    F2 = 272,
    F3 = 273,
    F4 = 274,
    F5 = 275,
    F6 = 276,
    F9 = 279,
    F10 = 280,
};

struct Modifiers {
    bool control = false;
    bool super = false;
    bool shift = false;
    bool alt = false;
    // The primary modifier of the shortcuts: Control or Super.
    bool primary() const { return control || super; }
    bool none() const { return !control && !super && !shift && !alt; }
    bool operator==(const Modifiers&) const = default;
};

enum class PointerButton : uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

enum class EventKind : uint8_t {
    KeyPress,
    KeyRelease,
    PointerMove,
    PointerPress,
    PointerRelease,
    Scroll,
    PointerLeave,
    // The window lost the keyboard focus: a button held down may be released where the window
    // never hears of it.
    FocusLost,
};

struct Event {
    EventKind kind = EventKind::PointerMove;
    Modifiers modifiers;
    double scale_factor = 1.0;

    // Key events: a named key, or text (UTF-8). While Control is held, `unmodified` holds the
    // key's text without modifiers applied (Control+Shift+N gives "n"), when it has one.
    std::optional<Key> key;
    std::string text;
    std::string unmodified;
    bool repeat = false;

    // Pointer events, in physical coordinates.
    double x = 0;
    double y = 0;
    PointerButton button = PointerButton::Primary;
    uint8_t click_count = 1;
    // Pointer moves from the window system: whether the primary button is held. None when
    // the source does not say (synthetic events).
    std::optional<bool> primary_held;
    // Scroll deltas in logical pixels (positive dy scrolls the content down: towards the end).
    double scroll_dx = 0;
    double scroll_dy = 0;

    // The pointer position in logical pixels: the coordinates divided by the scale factor
    // (a factor that is not a positive finite number counts as 1).
    Point position() const;

    bool is_key_press() const { return kind == EventKind::KeyPress; }
    bool is_key_press(Key k) const { return kind == EventKind::KeyPress && key == k; }
    bool is_press(PointerButton b) const { return kind == EventKind::PointerPress && button == b; }
    bool is_release(PointerButton b) const {
        return kind == EventKind::PointerRelease && button == b;
    }
    bool is_pointer() const {
        return kind == EventKind::PointerMove || kind == EventKind::PointerPress ||
               kind == EventKind::PointerRelease || kind == EventKind::Scroll;
    }

    // Builders (mainly for tests and the window loop).
    static Event key_press(Key k, Modifiers m = {}, double scale = 1.0);
    static Event key_release(Key k, Modifiers m = {}, double scale = 1.0);
    static Event text_press(std::string text, Modifiers m = {}, double scale = 1.0);
    static Event pointer_move(double x, double y, Modifiers m = {}, double scale = 1.0);
    static Event pointer_press(double x, double y, PointerButton b = PointerButton::Primary,
                               Modifiers m = {}, double scale = 1.0);
    static Event pointer_release(double x, double y, PointerButton b = PointerButton::Primary,
                                 Modifiers m = {}, double scale = 1.0);
    static Event focus_lost();
    static Event scroll(double x, double y, double dx, double dy, Modifiers m = {},
                        double scale = 1.0);
};

} // namespace morv_ui
