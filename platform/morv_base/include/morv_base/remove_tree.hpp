#pragma once
// Removing a file, link or whole folder tree without recursion. The walk keeps one open
// folder at a time and climbs back through "..", so neither the depth of a tree (an archive
// can nest tens of thousands of folders) nor the process's descriptor limit can make the
// removal crash or give up half-way; each climb checks that it came back to the folder it
// left, so a folder moved away meanwhile stops the walk instead of redirecting it.
#include <filesystem>
#include <system_error>

namespace morv_base {

// Removes the entry `name` of the folder `parent_fd` (AT_FDCWD for a path) with everything
// below it. Links are removed, never followed. A missing entry counts as success. With
// `make_writable`, folders without owner permissions are given them first (for trees this
// process made, such as a copied read-only folder).
std::error_code remove_tree_at(int parent_fd, const char* name, bool make_writable);

// The same by path.
std::error_code remove_tree(const std::filesystem::path& path, bool make_writable);

} // namespace morv_base
