#pragma once
// Starting the application: a resizable window of the default size, the persisted document,
// the root widget from the application's builder, and the window loop on the calling thread
// until the window is closed.
#include <morv_ui/persist.hpp>
#include <morv_ui/widget.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morv_ui::launch {

// Why a launch failed.
struct LaunchError {
    enum class Kind : uint8_t {
        NoDisplay,     // the window system could not be reached
        Window,        // the window or its surface could not be made
        Root,          // the root builder failed (also a launch path that cannot be used)
        Configuration, // the configuration lacks a builder or holds an unusable value
    };
    Kind kind = Kind::Root;
    std::string message;

    static LaunchError root(std::string text) { return {Kind::Root, std::move(text)}; }
    // The text printed after "Error: " when the program gives up.
    std::string debug_text() const;
};

// What the desktop asked the program to open, and the process arguments.
struct LaunchRequest {
    // The arguments after the program name that are not options (an argument beginning with
    // "-", up to a lone "--" after which every argument is a path).
    std::vector<std::filesystem::path> paths;
    // Every argument, the program name first.
    std::vector<std::string> args;
};

struct WindowSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};

using RootBuilder = std::function<std::expected<WidgetBox, LaunchError>(const LaunchRequest&)>;
using StateOpener = std::function<std::expected<persist::Document, std::string>()>;

struct LaunchConfig {
    // Reverse-domain application id; also the window's class.
    std::string app_id;
    // Options that belong to the application: kept out of the launch paths.
    std::vector<std::string> pass_through_options;
    RootBuilder build_root;
    // The window's first size in logical pixels (1024 x 768 without a callback).
    std::function<WindowSize()> default_window_size;
    // Opens the persisted document before the root is built; the document lives until the
    // window closes. A failure is reported on the diagnostics channel and the window opens
    // without it.
    std::optional<StateOpener> open_persisted_state;
    // Extra resources, MIME types, URL schemes and search providers the window publishes
    // beyond the root's own (unused by this toolkit when empty).
    std::vector<std::string> extra_resources;
    std::vector<std::string> mime_types;
    std::vector<std::string> url_schemes;
    std::vector<std::string> extra_search_providers;
    // Runs after the control invocations of every event, before the next event: the place
    // where the root runs the commands that controls pushed.
    std::function<void(Widget&)> after_event;
    // Runs at every turn of the loop before sync, also after a wake (wake_event_loop): the
    // place where work that other threads handed to the window is served on the UI thread.
    std::function<void(Widget&)> on_turn;
    // Runs once after the loop ended, before the root is dropped.
    std::function<void(Widget&)> on_close;
    // The process arguments, the program name first; empty: read from the process.
    std::vector<std::string> process_args;
    // Version of this record's layout, and its revision.
    uint32_t config_version = 1;
    uint32_t config_revision = 0;
    bool single_instance = false;
    bool resizable = true;
    bool allow_high_dpi = true;
};

// The launch request for these arguments (the program name first).
LaunchRequest make_launch_request(std::vector<std::string> args,
                                  const std::vector<std::string>& pass_through_options);

// Opens the window and runs the loop until the window is closed (a quit request: the close
// button, or SIGTERM/SIGINT). Must be called on the thread that owns the UI.
std::expected<void, LaunchError> run(LaunchConfig config);

} // namespace morv_ui::launch
