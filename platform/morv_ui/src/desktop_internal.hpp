#pragma once
// Between the window and the desktop helpers: which event type wakes the running loop.
#include <cstdint>
#include <string>

struct SDL_Window;

namespace morv_ui::detail {

// Titles the window. SDL writes the UTF-8 name (_NET_WM_NAME) only when Xlib knows the C
// library's locale, which C.UTF-8 is not; on X11 that name is written here directly, so the
// title shows whatever the locale.
void set_window_title(SDL_Window* window, const std::string& title);

// The SDL user event type of the running window loop; 0 when no loop runs.
void set_wake_event_type(uint32_t type);
// Clears the mark that a wake is queued, so that the next wake pushes a new event.
void wake_consumed();
// The same for a wake that asks for a turn only (wake_event_loop_to_sync); such wakes carry
// kSyncWakeCode as their event code.
void sync_wake_consumed();
inline constexpr int32_t kSyncWakeCode = 1;
// Whether the clipboard calls go to the window system (set while the window runs).
void set_window_clipboard(bool on);

} // namespace morv_ui::detail
