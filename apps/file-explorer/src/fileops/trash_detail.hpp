#pragma once
// What the trash's files share: a trash folder and the names of its parts. A trash folder
// holds <trash>/files/<name> and its record <trash>/info/<name>.trashinfo.
#include "fileops/fileops.hpp"

#include <string>
#include <string_view>

namespace file_explorer::fileops::detail {

inline constexpr std::string_view kInfoSuffix = ".trashinfo";

// One trash folder of the user.
struct TrashRoot {
    Path root;
    Path top; // the top folder of its volume for a per-volume trash; empty for the home trash
};

// The item a trash folder holds under `trash_name`, and its record.
inline Path trash_item_path(const TrashRoot& root, const std::string& trash_name) {
    return root.root / "files" / trash_name;
}
inline Path trash_info_path(const TrashRoot& root, const std::string& trash_name) {
    return root.root / "info" / (trash_name + std::string(kInfoSuffix));
}

} // namespace file_explorer::fileops::detail
