#include "desktop/drag.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

namespace file_explorer::drag {

namespace {

struct ActiveDrag {
    std::mutex mutex;
    std::optional<std::vector<std::filesystem::path>> paths;
};

ActiveDrag& active_drag() {
    static ActiveDrag slot; // ACTIVE_DRAG
    return slot;
}

std::shared_ptr<spdlog::logger> drag_logger() {
    constexpr const char* kTarget = "file_explorer::drag";
    if (auto existing = spdlog::get(kTarget)) {
        return existing;
    }
    try {
        auto created = spdlog::default_logger()->clone(kTarget);
        spdlog::register_logger(created);
        return created;
    } catch (...) {
        auto existing = spdlog::get(kTarget); // another thread registered it first
        return existing ? existing : spdlog::default_logger();
    }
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
    return std::exchange(slot.paths, std::nullopt);
}

bool is_active() {
    ActiveDrag& slot = active_drag();
    std::lock_guard lock(slot.mutex);
    return slot.paths.has_value();
}

void log_debug(std::string_view message) {
    try {
        drag_logger()->debug("{}", message);
    } catch (...) {
        // Logging never stops a drag.
    }
}

} // namespace file_explorer::drag
