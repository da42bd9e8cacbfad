#pragma once
// The action context of an entry: what an activity request names (three texts), the kind
// "files.entry", this application, and the version facet.
#include <morv_actions/actions.hpp>

#include <string>

namespace file_explorer::actions {

// The desktop-entry identifier and name of this application.
inline constexpr const char* kApplicationId = "io.morv.Files";
inline constexpr const char* kApplicationName = "Files";

morv_actions::ActionContext entry_action_context(std::string subject, std::string detail,
                                                 std::string reference, std::string version);

} // namespace file_explorer::actions
