#pragma once
// The process-wide payload of the file drag in progress: the paths being dragged, set when a
// drag begins and taken when it ends (dropped in the window or carried out to the desktop).
// One mutex guards it; it is held only for one set, peek or take.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace file_explorer::desktop::drag {

void set_active(const std::vector<std::filesystem::path>& paths);
std::optional<std::vector<std::filesystem::path>> take_active();
bool is_active();

// Debug-level log line of target `file_explorer::drag`.
void log_debug(std::string_view message);

} // namespace file_explorer::desktop::drag

// Spelled `drag::` everywhere; short for the room's own namespace.
namespace file_explorer {
namespace drag = desktop::drag;
} // namespace file_explorer
