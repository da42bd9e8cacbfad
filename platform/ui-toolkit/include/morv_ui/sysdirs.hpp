#pragma once
// The toolkit's view of the user's folders.
#include <filesystem>
#include <optional>

namespace morv_ui::sysdirs {

// A home folder that overrides the system's, for sandboxed sessions: MORV_HOME when set and
// not empty.
std::optional<std::filesystem::path> user_home_override();

} // namespace morv_ui::sysdirs
