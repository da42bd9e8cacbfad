// The program's entry: logging, the command line, and the window through the toolkit.
#include "actions/bus_channel.hpp"
#include "app/files_app.hpp"
#include "desktop/startup.hpp"
#include "i18n/i18n.hpp"
#include "sharing/received_shares.hpp"
#include "shots/screenshot.hpp"

#include <morv_ui/desktop.hpp>
#include <morv_ui/launch.hpp>
#include <morv_ui/user_dirs.hpp>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace file_explorer;
namespace launch = morv_ui::launch;

constexpr const char* kAppId = startup::kApplicationId;
// Listed in pass_through_options below, so the launcher leaves this flag in request.args, where
// build_root_widget looks for it.
constexpr const char* kOpenShareStdin = "--open-share-stdin";

// Returns nullopt when the variable is unset; otherwise it returns a std::string made from the
// value.
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// Decides the window's first place and message. An attempted share admission takes priority over a
// command-line folder, and only a command-line path that cannot be made absolute fails the launch.
std::expected<morv_ui::WidgetBox, launch::LaunchError>
build_root_widget(const launch::LaunchRequest& request) {
    // Drops the program name when one is present: {"files", "--open-share-stdin"} becomes
    // {"--open-share-stdin"}.
    std::vector<std::string> args(request.args.begin() + (request.args.empty() ? 0 : 1),
                                  request.args.end());
    std::optional<received_shares::AdmitOutcome> admission;
    if (startup::has_flag(args, kOpenShareStdin)) {
        auto link = startup::read_share_link(STDIN_FILENO);
        if (link) {
            admission = received_shares::admit_link(*link);
        } else {
            // A link that cannot be read still opens the window, which then shows the translated
            // error as its failure message.
            admission = received_shares::Failure{i18n::message(link.error())};
        }
    }

    // A folder given on the command line is where the window starts (a received share opens
    // its own place below).
    std::optional<std::filesystem::path> start;
    // Only the first launch path is used. It is ignored whenever a share was read, whether or not
    // that succeeded.
    if (!admission && !request.paths.empty()) {
        auto absolute = startup::absolute_launch_path(request.paths.front().native());
        if (!absolute) {
            return std::unexpected(launch::LaunchError::root(absolute.error()));
        }
        start = std::move(*absolute);
    }
    // With no start, for_launch picks the window's own starting place.
    auto widget = FileExplorerWidget::for_launch(std::move(start));

    if (admission) {
        if (auto* failure = std::get_if<received_shares::Failure>(&*admission)) {
            widget->set_failure_message(failure->text);
        } else {
            const auto& admitted = std::get<received_shares::Admitted>(*admission);
            // The share was admitted but gave no place to open, so only a status message is shown.
            if (!admitted.path) {
                widget->set_status_message(i18n::message("files-received-admitted"));
            } else {
                // A single file is revealed among its neighbours, while anything else is opened as
                // a folder. The status text follows the same choice.
                if (admitted.single_file) {
                    widget->reveal(*admitted.path);
                } else {
                    widget->navigate_to(*admitted.path);
                }
                widget->set_status_message(i18n::message(admitted.single_file
                                                             ? "files-received-file"
                                                             : "files-received-mount-starting"));
            }
        }
    }
    return widget;
}

// Opens the store under the app id and sets its actor before handing it to the launcher. An open
// error is passed through unchanged.
std::expected<morv_ui::persist::Document, std::string> open_persisted_state() {
    auto doc = morv_ui::persist::open(kAppId);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    // The two environment values and the store's own actor are weighed by choose_actor_name. The
    // result is written to the diagnostics and then set on the document.
    const std::string actor = startup::choose_actor_name(
        env_value("VOKRA_APP_ID"), env_value("MORV_USER_ID"), doc->actor_hex());
    morv_ui::diag::write_line(std::string("file-explorer: ") +
                              morv_ui::persist::Document::store_kind() + " actor " + actor);
    doc->set_actor(actor);
    return doc;
}

} // namespace

int main(int argc, char** argv) {
    // Set first, so that everything after it, the screenshot path included, logs to stderr.
    spdlog::set_default_logger(spdlog::stderr_color_mt("file-explorer"));

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Screenshot mode never opens a window, and its result is the process exit code.
    if (startup::option_value(args, "--shots")) {
        return screenshot::run_from_args(args);
    }

    launch::LaunchConfig config;
    config.app_id = kAppId;
    config.pass_through_options = {kOpenShareStdin};
    config.build_root = build_root_widget;
    config.default_window_size = [] {
        return launch::WindowSize{1280, 800};
    };
    config.open_persisted_state = open_persisted_state;
    // Runs after each event, only when the root is the explorer widget. If drain_commands reports
    // work, the structure is marked for rebuilding.
    config.after_event = [](morv_ui::Widget& root) {
        if (auto* files = dynamic_cast<FileExplorerWidget*>(&root)) {
            if (files->drain_commands()) {
                files->mark_structure_dirty();
            }
        }
    };
    // Unlike args above, this keeps argv[0].
    config.process_args.assign(argv, argv + argc);

    // Other processes reach the window's actions over the session bus; without one the
    // window runs all the same.
    auto channel = actions::BusChannel::open({actions::kBusName, morv_ui::wake_event_loop, {}});
    if (channel) {
        // A caller's next call usually follows its answer within a few milliseconds: serve it
        // in the same turn. A turn takes no further call after 50 ms, so the window draws at
        // least that often however many calls keep coming.
        config.on_turn = [bus = channel->get()](morv_ui::Widget& root) {
            bus->serve(root, std::chrono::milliseconds(5), std::chrono::milliseconds(50));
        };
    } else {
        // The bus is optional, so the reason is only written to the diagnostics and the launch
        // goes on.
        morv_ui::diag::write_line("file-explorer: no published actions: " + channel.error());
    }

    auto result = launch::run(std::move(config));
    if (!result) {
        // Any launch failure prints its debug text and exits with status 1.
        std::fprintf(stderr, "Error: %s\n", result.error().debug_text().c_str());
        return 1;
    }
    return 0;
}
