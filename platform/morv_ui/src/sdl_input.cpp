// SDL2 events to toolkit events.
#include <morv_ui/sdl_input.hpp>

#include <cctype>

namespace morv_ui {

// The SDL masks cover the left and right keys alike, so either side sets the flag.
Modifiers modifiers_from_sdl(uint16_t mod) {
    Modifiers m;
    m.control = (mod & KMOD_CTRL) != 0;
    m.super = (mod & KMOD_GUI) != 0;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.alt = (mod & KMOD_ALT) != 0;
    return m;
}

// Keys not listed here, F7, F8, F11 and F12 among them, fall through to the printable check in
// map. Their SDL keycodes lie outside the printable range, so map drops them.
std::optional<Key> named_key_from_sdl(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2:
        return Key::Enter;
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_UP:
        return Key::Up;
    case SDLK_END:
        return Key::End;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_PAGEUP:
        return Key::PageUp;
    case SDLK_PAGEDOWN:
        return Key::PageDown;
    case SDLK_BACKSPACE:
        return Key::Backspace;
    case SDLK_INSERT:
        return Key::Insert;
    case SDLK_DELETE:
        return Key::Delete;
    case SDLK_APPLICATION:
    case SDLK_MENU:
        return Key::Menu;
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_F1:
        return Key::F1;
    case SDLK_F2:
        return Key::F2;
    case SDLK_F3:
        return Key::F3;
    case SDLK_F4:
        return Key::F4;
    case SDLK_F5:
        return Key::F5;
    case SDLK_F6:
        return Key::F6;
    case SDLK_F9:
        return Key::F9;
    case SDLK_F10:
        return Key::F10;
    default:
        return std::nullopt;
    }
}

namespace {

// The character of a printable key (SDL names printable keys by their unshifted ASCII).
std::optional<char> printable(SDL_Keycode sym) {
    // Space (32) is outside the range because it is the named key Space.
    if (sym >= 33 && sym <= 126) {
        return static_cast<char>(sym);
    }
    return std::nullopt;
}

std::optional<PointerButton> button_from_sdl(uint8_t b) {
    switch (b) {
    case SDL_BUTTON_LEFT:
        return PointerButton::Primary;
    case SDL_BUTTON_RIGHT:
        return PointerButton::Secondary;
    case SDL_BUTTON_MIDDLE:
        return PointerButton::Middle;
    default:
        return std::nullopt;
    }
}

} // namespace

// Key events take their modifiers from the key event itself, while the other events use the
// caller's held modifiers. Pointer coordinates are multiplied by scale; the unscaled position is
// kept for wheel and leave events.
std::optional<Event> SdlInputMapper::map(const SDL_Event& e, Modifiers held, double scale) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool press = e.type == SDL_KEYDOWN;
        const Modifiers m = modifiers_from_sdl(e.key.keysym.mod);
        Event ev;
        ev.kind = press ? EventKind::KeyPress : EventKind::KeyRelease;
        ev.modifiers = m;
        ev.scale_factor = scale;
        ev.repeat = e.key.repeat != 0;
        if (auto k = named_key_from_sdl(e.key.keysym.sym)) {
            ev.key = k;
            return ev;
        }
        auto c = printable(e.key.keysym.sym);
        if (!c) {
            return std::nullopt;
        }
        // A printable key yields an event only on release or with the primary modifier held.
        // Ctrl+Shift+A, for example, gives unmodified "a" and text "A".
        if (press && !m.primary()) {
            // The text comes with SDL_TEXTINPUT, already shaped by the keyboard layout.
            return std::nullopt;
        }
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        ev.unmodified = std::string(1, lower);
        // Shift upper-cases letters only; a shifted digit or symbol keeps its unshifted character,
        // because the keycode carries no layout.
        ev.text =
            m.shift && std::isalpha(static_cast<unsigned char>(*c))
                ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(*c))))
                : ev.unmodified;
        return ev;
    }
    case SDL_TEXTINPUT: {
        // Dropping text while the primary modifier is held keeps it from reaching listeners twice.
        if (held.primary()) {
            return std::nullopt; // the key press already delivered it
        }
        const std::string text(e.text.text);
        if (text.empty() || text == " ") {
            return std::nullopt; // the space bar is the named key Space
        }
        return Event::text_press(text, held, scale);
    }
    case SDL_MOUSEMOTION: {
        // The position is stored unscaled, and the wheel and leave cases scale it when they use
        // it.
        last_x_ = e.motion.x;
        last_y_ = e.motion.y;
        Event ev = Event::pointer_move(e.motion.x * scale, e.motion.y * scale, held, scale);
        ev.primary_held = (e.motion.state & SDL_BUTTON_LMASK) != 0;
        return ev;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        auto b = button_from_sdl(e.button.button);
        if (!b) {
            return std::nullopt;
        }
        last_x_ = e.button.x;
        last_y_ = e.button.y;
        Event ev =
            e.type == SDL_MOUSEBUTTONDOWN
                ? Event::pointer_press(e.button.x * scale, e.button.y * scale, *b, held, scale)
                : Event::pointer_release(e.button.x * scale, e.button.y * scale, *b, held, scale);
        // A click count of 0 from SDL is reported as 1, so the count is always at least one.
        ev.click_count = e.button.clicks == 0 ? 1 : e.button.clicks;
        return ev;
    }
    case SDL_MOUSEWHEEL: {
        // The precise fields carry fractional wheel motion. A flipped device is negated back to
        // physical direction. One notch away from the user, preciseY = 1, becomes dy =
        // -kWheelStep, scrolling towards the start.
        double dx = e.wheel.preciseX;
        double dy = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        // SDL counts a notch away from the user as +1; our positive dy scrolls towards the
        // end.
        return Event::scroll(last_x_ * scale, last_y_ * scale, dx * kWheelStep, -dy * kWheelStep,
                             held, scale);
    }
    case SDL_WINDOWEVENT:
        // A leave carries the last known pointer position, since the window event has none of its
        // own.
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            Event ev;
            ev.kind = EventKind::PointerLeave;
            ev.modifiers = held;
            ev.scale_factor = scale;
            ev.x = last_x_ * scale;
            ev.y = last_y_ * scale;
            return ev;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            Event ev = Event::focus_lost();
            ev.modifiers = held;
            ev.scale_factor = scale;
            return ev;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace morv_ui
