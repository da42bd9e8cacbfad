#pragma once
// Where the user's trash folders are: the home trash under the data folder, and on other
// mounted volumes "$top/.Trash/$uid" (when ".Trash" is root's sticky real folder) or
// "$top/.Trash-$uid". A trash folder counts only where it and its parts are our own real
// folders, and it is used through the descriptors that were checked (trash_folder.hpp).
#include "fileops/internal.hpp"
#include "fileops/trash_detail.hpp"
#include "fileops/trash_folder.hpp"

#include <optional>
#include <sys/types.h>
#include <vector>

namespace file_explorer::fileops::detail {

// $XDG_DATA_HOME/Trash (or ~/.local/share/Trash); none without a data folder.
std::optional<Path> home_trash_root();
// The home trash opened (and made with `create`); none when it is missing or not ours.
std::optional<TrashFolder> open_home_trash(bool create);
// The per-volume trash folders of the user on every mounted volume that answers in time, each
// once, in the order of the mount table.
std::vector<TrashFolder> volume_trash_folders();
// The trash folder an item of `canonical_parent` on device `device` goes to: the home trash
// on its own volume, else the volume's trash; created when missing.
Result<TrashFolder> trash_folder_for(const Path& canonical_parent, dev_t device);
// The user's own trash folder whose "files" folder is `files` (a shown item's parent, reached
// by any path: a link or a bind mount included), opened from its own place and checked to be
// the very folder `files` names.
std::optional<TrashFolder> recognise_trash_files(const Path& files);

} // namespace file_explorer::fileops::detail
