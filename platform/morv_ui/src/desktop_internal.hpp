#pragma once
// Between the window and the desktop helpers: which event type wakes the running loop.
#include <cstdint>

namespace morv_ui::detail {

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
