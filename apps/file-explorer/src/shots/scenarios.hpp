#pragma once
// The screenshot scenarios: the demonstration folder each one builds, the state it puts the
// root widget in before the layout, and what it does after the first frame (open a menu,
// start a drag, move the pointer). Names are matched exactly, case included.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace file_explorer {
class FileExplorerWidget;
}

namespace file_explorer::shots {

bool is_scenario(std::string_view name);

// Builds the scenario's demonstration folder (or archive) in the private fixture folder and
// returns the path to open; none when the scenario has no fixture. Only the demonstration
// archive's failures, and a fixture folder that cannot be made safely, are errors.
std::expected<std::optional<std::filesystem::path>, std::string>
build_scenario_fixture(std::string_view scenario);

// The fixture folders and files, by their names inside the private fixture folder.
inline constexpr std::string_view kSyncFolder = "morv-files-sync-demo";
inline constexpr std::string_view kThumbnailsFolder = "morv-files-thumbnails-demo";
inline constexpr std::string_view kThumbnailsFsFolder = "morv-files-thumbnails-fs-demo";
inline constexpr std::string_view kHistoryFolder = "morv-files-history-demo";
inline constexpr std::string_view kArchiveFile = "morv-files-archive-demo.zip";

struct FrameExtent {
    double width = 0;
    double height = 0;
};

// The steps before the layout and after the first frame.
void apply_before_layout(FileExplorerWidget& root, std::string_view scenario);
void apply_after_first_frame(FileExplorerWidget& root, std::string_view scenario,
                             FrameExtent frame);
// Whether the scenario's folder shows records of the synchronisation layer (sync states,
// a history, stored thumbnails), which are read only inside a workspace root.
bool fixture_is_workspace(std::string_view scenario);
// Whether the run draws once more and waits for thumbnails before the final frame.
bool waits_for_thumbnails(std::string_view scenario);

// The demonstration remote account's details panel (an example account that needs signing in
// again).
void show_demo_account_details(FileExplorerWidget& root);
// The version-history panel of the history folder's file, its second version selected and
// compared with the current text.
void show_demo_history(FileExplorerWidget& root);

} // namespace file_explorer::shots
