#pragma once
// The mounted volumes, read from the kernel's mount table (or the table a test named with
// set_mount_table): where a per-volume trash may live and which volume holds a path.
#include "fileops/internal.hpp"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace file_explorer::fileops::detail {

struct Mount {
    Path point;
    std::string type;
    // The file system's device as the table names it ("major:minor"): the mounts of one file
    // system share it.
    std::string device;
    // The folder of its file system that the mount shows ("/" for the whole; a bind mount
    // shows a folder inside).
    Path root;
};

// The mounted volumes, in the order of the mount table; none when it cannot be read.
std::vector<Mount> mounted_volumes();
// Whether a user's trash may live on the volume (not a kernel or automount file system).
bool may_hold_trash(const Mount& mount);
// The top folder of the volume that holds `path` (canonical) on device `device`.
std::optional<Path> volume_top(const Path& path, dev_t device);

} // namespace file_explorer::fileops::detail
