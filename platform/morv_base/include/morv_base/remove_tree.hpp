#pragma once
// Removing a file, link or whole folder tree without recursion. The walk keeps one open
// folder at a time and climbs back through "..", so neither the depth of a tree (an archive
// can nest tens of thousands of folders) nor the process's descriptor limit can make the
// removal crash or give up half-way; each climb checks that it came back to the folder it
// left, so a folder moved away meanwhile stops the walk instead of redirecting it.
//
// The walk stays on the file system it started on: a folder that is another mount (a
// device's file system, a network share, or a bind mount of a folder from anywhere, which
// shares a device number with its source) is never entered, nor made writable. It is left
// in place with the folders above it, each such place is logged, and the removal answers
// "Device or resource busy" once the rest is gone.
//
// Permissions are changed only on the user's own folders (root's own for root), and only
// through a handle of the very folder that was checked, never by name: a name can meet a link
// swapped in meanwhile by another user who may write to a folder of the tree. A folder of
// another user that cannot be opened is left in place the same way, as it is, and the removal
// answers "Permission denied" once the rest is gone.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace morv_base {

// Removes the entry `name` (one entry name) of the folder `parent_fd` (AT_FDCWD for the
// current folder) with everything below it. Links are removed, never followed. A missing
// entry counts as success. With `make_writable`, the user's own folders without owner
// permissions are given them first (for trees this process made, such as a copied read-only
// folder), and another user's folder that cannot be opened is left in place. The places left
// (on another file system, or another user's) are added to `left_in_place` when given, as
// paths from `name` on.
std::error_code remove_tree_at(int parent_fd, const char* name, bool make_writable,
                               std::vector<std::string>* left_in_place = nullptr);

// The same by path.
std::error_code remove_tree(const std::filesystem::path& path, bool make_writable,
                            std::vector<std::string>* left_in_place = nullptr);

} // namespace morv_base
