#pragma once
// Where the user's trash folders are: the home trash under the data folder, and on other
// mounted volumes "$top/.Trash/$uid" (when ".Trash" is a sticky real folder) or
// "$top/.Trash-$uid". A per-volume trash counts only where it and its parts are our own real
// folders.
#include "fileops/internal.hpp"
#include "fileops/trash_detail.hpp"

#include <optional>
#include <sys/types.h>
#include <vector>

namespace file_explorer::fileops::detail {

// $XDG_DATA_HOME/Trash (or ~/.local/share/Trash); none without a data folder.
std::optional<Path> home_trash_root();
// The per-volume trash folders of the user on every mounted volume, each once, in the order
// of the mount table.
std::vector<TrashRoot> volume_trash_roots();
// The trash folder an item of `canonical_parent` on device `device` goes to: the home trash
// on its own volume, else the volume's trash; created when missing.
Result<TrashRoot> trash_root_for(const Path& canonical_parent, dev_t device);
// The trash folder that directly holds a shown item path, when it is one we recognise.
std::optional<TrashRoot> recognise_trash_root(const Path& item_path);

} // namespace file_explorer::fileops::detail
