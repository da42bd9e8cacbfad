#pragma once
// Turning SDL2 input events into the toolkit's events. Printable keys without Control or
// Super arrive as text (SDL_TEXTINPUT); with Control or Super held they arrive from the key
// press as the key's own character (Control+Shift+N: text "N", unmodified "n", both
// modifiers), and the text event that some keyboards send as well is dropped, so a shortcut
// never arrives twice.
#include <morv_ui/event.hpp>

#include <SDL.h>

#include <optional>

namespace morv_ui {

// Logical pixels scrolled by one wheel notch.
inline constexpr double kWheelStep = 40.0;

Modifiers modifiers_from_sdl(uint16_t mod);
// The toolkit's named key for an SDL key, if it has one.
std::optional<Key> named_key_from_sdl(SDL_Keycode sym);

class SdlInputMapper {
public:
    // The event for one SDL event, or none when it carries no input for widgets. `held` is
    // the modifier state at the time (SDL_GetModState in the window; text, pointer and wheel
    // events carry none of their own). `scale` is the window's scale factor: pointer
    // coordinates are multiplied by it, as widgets divide by it.
    std::optional<Event> map(const SDL_Event& e, Modifiers held, double scale);

private:
    double last_x_ = 0; // pointer position in window coordinates, for wheel events
    double last_y_ = 0;
};

} // namespace morv_ui
