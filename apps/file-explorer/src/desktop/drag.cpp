/*
 * Keeps one process-wide slot for the paths of the drag in progress, behind one mutex: set_active
 * replaces them, is_active peeks, and take_active empties the slot, so only one caller gets a
 * given payload.
 */
#include "desktop/drag.hpp"

#include <morv_base/named_logger.hpp>

#include <mutex>

namespace file_explorer::desktop::drag {

namespace {

struct ActiveDrag {
    std::mutex mutex;
    std::optional<std::vector<std::filesystem::path>> paths;
};

ActiveDrag& active_drag() {
    static ActiveDrag slot; // ACTIVE_DRAG
    return slot;
}

} // namespace

void set_active(const std::vector<std::filesystem::path>& paths) {
    ActiveDrag& slot = active_drag();
    std::lock_guard lock(slot.mutex);
    slot.paths = paths;
}

std::optional<std::vector<std::filesystem::path>> take_active() {
    ActiveDrag& slot = active_drag();
    std::lock_guard lock(slot.mutex);
    // Leaves the slot empty, so a second take, or is_active after it, sees no drag.
    return std::exchange(slot.paths, std::nullopt);
}

bool is_active() {
    ActiveDrag& slot = active_drag();
    std::lock_guard lock(slot.mutex);
    return slot.paths.has_value();
}

void log_debug(std::string_view message) {
    try {
        morv_base::named_logger("file_explorer::drag")->debug("{}", message);
    } catch (...) {
        // Logging never stops a drag.
    }
}

} // namespace file_explorer::desktop::drag
