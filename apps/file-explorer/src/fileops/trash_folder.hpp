#pragma once
// One trash folder opened once: its own folder, "files" and "info", each opened without
// following a link and checked to be our own real folder. Every step inside the trash (a
// record written or read, an item moved in or out, a purge) goes through these descriptors and
// never looks a path up again, so whoever may rename things next to the trash (the owner of a
// sticky folder above it can swap names atomically) cannot redirect a step that was checked.
#include "fileops/internal.hpp"
#include "fileops/trash_detail.hpp"

#include <optional>
#include <string>
#include <sys/types.h>

namespace file_explorer::fileops::detail {

class TrashFolder {
public:
    // Opens the trash folder `root` (home: "<data>/Trash"; volume: "$top/.Trash/$uid" under a
    // shared ".Trash" that root owns, sticky and not a link, or "$top/.Trash-$uid"). With
    // `create`, missing parts are made private. None when the folder is missing, or it or a part
    // is a link, not a folder or not ours.
    static std::optional<TrashFolder> open(const TrashRoot& root, bool create);

    const TrashRoot& root() const { return root_; }
    // The "files" and "info" folders; -1 for one that is not there (opened without `create`).
    int files() const { return files_.get(); }
    int info() const { return info_.get(); }
    // The identity of the trash folder itself (two tops of one volume show the same one).
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

private:
    TrashRoot root_;
    Fd files_;
    Fd info_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The name of an item's record inside "info".
inline std::string info_name(const std::string& trash_name) {
    return trash_name + std::string(kInfoSuffix);
}

// Whether a shared "$top/.Trash" may hold the user's trash: root's own real folder with the
// sticky bit, so nobody but root and the user can rename the user's folder inside it.
bool shared_trash_acceptable(int top_fd);

} // namespace file_explorer::fileops::detail
