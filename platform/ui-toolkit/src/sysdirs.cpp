/*
 * Reads MORV_HOME from the environment; an unset or empty value means there is no override.
 */
#include "morv_ui/sysdirs.hpp"

#include <cstdlib>

namespace morv_ui::sysdirs {

std::optional<std::filesystem::path> user_home_override() {
    const char* value = std::getenv("MORV_HOME");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

} // namespace morv_ui::sysdirs
