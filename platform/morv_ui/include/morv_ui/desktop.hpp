#pragma once
// What the toolkit offers from the desktop session: the text clipboard, the double-click
// interval, desktop file drags out to other applications, cursor shapes and waking the window loop
// from another thread. Every call works without a window: the clipboard then lives inside the
// process, the interval is the default and a wake does nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace morv_ui {

// Cursor shapes that widgets answer from cursor_shape (the window maps them to the system's
// cursors).
namespace cursor {
inline constexpr uint32_t kDefault = 0; // arrow
inline constexpr uint32_t kText = 1;    // I-beam
inline constexpr uint32_t kCrosshair = 2;
inline constexpr uint32_t kPointer = 3; // pointing hand (buttons, links)
inline constexpr uint32_t kMove = 4;    // dragging
inline constexpr uint32_t kNotAllowed = 5;
inline constexpr uint32_t kResizeHorizontal = 6;
inline constexpr uint32_t kResizeVertical = 7;
inline constexpr uint32_t kWait = 8;
} // namespace cursor

namespace text_selection {
// Puts the text on the system clipboard (the window's clipboard while a window runs, else a
// clipboard inside the process). False when the system refused it.
bool clipboard_copy(std::string_view text);
// The clipboard's text; none when it holds no text.
std::optional<std::string> clipboard_text();
} // namespace text_selection

namespace gesture {
// The longest time between two presses that still makes a double click. The window system
// offers no setting through our window library, so this is 400 ms unless overridden.
std::chrono::steady_clock::duration multi_click_interval();
// Replaces the interval (tests, settings); none restores the default.
void set_multi_click_interval(std::optional<std::chrono::steady_clock::duration> interval);
} // namespace gesture

namespace dnd {
// How an offer of a desktop drag ended.
enum class FileDragResult : uint8_t {
    Taken,         // another application accepted the files
    StaysInWindow, // the pointer is over our window (or no desktop drag could start) and the
                   // button is still held: the caller's in-window drag goes on
    Ended,         // the button was released out there over nothing, or over an application
                   // that refused the files: the drag is over and nothing was dropped
};
// Offers these files to other applications as a desktop drag (X11: the XDND protocol, as
// text/uri-list) while the primary button stays down. It answers StaysInWindow at once without
// a window, away from X11, or while the pointer is over our own window. Once the pointer is
// outside, it runs until the button is released (Taken when a target accepted and finished,
// else Ended) or the pointer comes back over our window (StaysInWindow).
FileDragResult start_file_drag(const std::vector<std::filesystem::path>& paths);
// The window that drags start from; the window loop sets it while its window exists.
void set_drag_window(SDL_Window* window);
} // namespace dnd

// Wakes the window loop so that it syncs and redraws at once (for example after a worker
// stored a result). Safe from any thread; does nothing while no window loop runs.
void wake_event_loop();
// Wakes the window loop for one turn (sync, and a layout and frame only when the sync changed
// something), for news that may not change what is shown, such as a change notice.
void wake_event_loop_to_sync();

} // namespace morv_ui
