// Clipboard, double-click interval, desktop drags out of the window, loop wake-ups and the
// diagnostics line.
#include <morv_ui/desktop.hpp>
#include "desktop_internal.hpp"
#include <morv_ui/user_dirs.hpp>

#include "xdnd_source.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <mutex>

namespace morv_ui {

namespace {

// The SDL user event type pushed to wake the loop; 0 means no loop runs and wakes do nothing.
std::atomic<uint32_t> g_wake_type{0};
// Set while a frame wake sits in SDL's queue, so further wakes push nothing; cleared when the loop
// takes it or the push fails.
std::atomic<bool> g_wake_queued{false};
// The same mark for sync wakes, kept apart from the frame wake's.
std::atomic<bool> g_sync_wake_queued{false};
// Chooses between the SDL clipboard and the process-local string below.
std::atomic<bool> g_window_clipboard{false};
// Window used for file drags out of the program; null keeps every drag inside.
std::atomic<SDL_Window*> g_drag_window{nullptr};

std::mutex g_clip_mutex;
// The clipboard used while no window does; nullopt until the first copy.
std::optional<std::string> g_process_clipboard;

std::mutex g_interval_mutex;
// nullopt means the 400 ms default.
std::optional<std::chrono::steady_clock::duration> g_interval_override;

} // namespace

namespace detail {
void set_wake_event_type(uint32_t type) {
    g_wake_type.store(type);
    // Both marks are cleared with the new type, so one left from an earlier loop cannot block the
    // first wake.
    g_wake_queued.store(false);
    g_sync_wake_queued.store(false);
}
void wake_consumed() {
    g_wake_queued.store(false);
}
void sync_wake_consumed() {
    g_sync_wake_queued.store(false);
}
void set_window_clipboard(bool on) {
    g_window_clipboard.store(on);
}
void set_window_title(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, title.c_str());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return;
    }
    Display* display = info.info.x11.display;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // Written as 8-bit `UTF8_STRING` with the title's byte count, so no terminating null goes with
    // it; `XFlush` sends it at once.
    XChangeProperty(display, info.info.x11.window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XFlush(display);
}

} // namespace detail

namespace text_selection {

bool clipboard_copy(std::string_view text) {
    if (g_window_clipboard.load()) {
        // SDL takes a null-terminated string, so the view is copied first; false means SDL
        // reported failure.
        const std::string copy(text);
        return SDL_SetClipboardText(copy.c_str()) == 0;
    }
    std::lock_guard lock(g_clip_mutex);
    g_process_clipboard = std::string(text);
    return true;
}

std::optional<std::string> clipboard_text() {
    if (g_window_clipboard.load()) {
        if (SDL_HasClipboardText() != SDL_TRUE) {
            return std::nullopt;
        }
        // SDL's buffer is copied and then released with `SDL_free`; no text, or a null result,
        // gives nullopt.
        char* raw = SDL_GetClipboardText();
        if (raw == nullptr) {
            return std::nullopt;
        }
        std::string out(raw);
        SDL_free(raw);
        return out;
    }
    std::lock_guard lock(g_clip_mutex);
    return g_process_clipboard;
}

} // namespace text_selection

namespace gesture {

std::chrono::steady_clock::duration multi_click_interval() {
    std::lock_guard lock(g_interval_mutex);
    if (g_interval_override) {
        return *g_interval_override;
    }
    return std::chrono::milliseconds(400);
}

void set_multi_click_interval(std::optional<std::chrono::steady_clock::duration> interval) {
    std::lock_guard lock(g_interval_mutex);
    // nullopt brings back the default.
    g_interval_override = interval;
}

} // namespace gesture

namespace dnd {

FileDragResult start_file_drag(const std::vector<std::filesystem::path>& paths) {
    SDL_Window* window = g_drag_window.load();
    // An empty list, no drag window, a non-X11 window or a path that cannot be made absolute all
    // give `StaysInWindow` without offering anything.
    if (paths.empty() || window == nullptr) {
        return FileDragResult::StaysInWindow;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return FileDragResult::StaysInWindow;
    }
    std::string uri_list;
    for (const auto& path : paths) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (ec || absolute.empty()) {
            return FileDragResult::StaysInWindow;
        }
        // Each absolute path becomes one file URI line ended by CR LF.
        uri_list += detail::file_uri(absolute.native());
        uri_list += "\r\n";
    }
    const detail::DragEnd end = detail::offer_uri_list(DisplayString(info.info.x11.display),
                                                       info.info.x11.window, uri_list);
    // Motion that queued up while the drag ran outside is stale now.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEMOTION);
    switch (end) {
    case detail::DragEnd::Taken:
        return FileDragResult::Taken;
    case detail::DragEnd::OverOwnWindow:
        return FileDragResult::StaysInWindow;
    case detail::DragEnd::Declined:
    case detail::DragEnd::Failed:
        break;
    }
    // Refused, or the offer could not run: whether the drag goes on depends on the button.
    // The release happened outside, where our window never hears of it.
    const bool held = (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    return held ? FileDragResult::StaysInWindow : FileDragResult::Ended;
}

void set_drag_window(SDL_Window* window) {
    g_drag_window.store(window);
}

} // namespace dnd

void wake_event_loop() {
    const uint32_t type = g_wake_type.load();
    // No loop runs, so there is nothing to wake.
    if (type == 0) {
        return;
    }
    // One queued wake is enough: the loop syncs and redraws once for all of them.
    if (g_wake_queued.exchange(true)) {
        return;
    }
    SDL_Event ev{};
    ev.type = type;
    // The mark is set before the push and cleared again if SDL refuses, so a failed push cannot
    // block later wakes.
    if (SDL_PushEvent(&ev) != 1) {
        g_wake_queued.store(false);
    }
}

void wake_event_loop_to_sync() {
    const uint32_t type = g_wake_type.load();
    if (type == 0) {
        return;
    }
    // Queued apart from the frame wakes, so one never swallows the other.
    if (g_sync_wake_queued.exchange(true)) {
        return;
    }
    SDL_Event ev{};
    ev.type = type;
    ev.user.code = detail::kSyncWakeCode;
    if (SDL_PushEvent(&ev) != 1) {
        g_sync_wake_queued.store(false);
    }
}

} // namespace morv_ui
