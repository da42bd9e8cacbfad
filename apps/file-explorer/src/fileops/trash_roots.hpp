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
// The trash folder whose "files" folder is `files` (a shown item's parent), when it is one we
// recognise.
std::optional<TrashFolder> recognise_trash_files(const Path& files);
// The names of the user's trash folders by the trash layout; nothing is opened. The home
// trash's path is resolved once, for the many paths one question asks about.
class TrashLayout {
public:
    TrashLayout();
    // The trash folder that the canonical path `folder` names: the home trash, or a volume's
    // ".Trash-$uid" or ".Trash/$uid" right under its top.
    std::optional<TrashRoot> root_named(const Path& folder) const;
    // Whether the canonical path `folder` is a volume's shared ".Trash", which holds the trash
    // folders of every user of the volume.
    static bool is_shared_trash(const Path& folder);

private:
    std::optional<Path> home_;
    std::string uid_;
};
// The trash folder of the user that `path` is or lies in: found by the trash layout on the
// path with its links resolved, and counted only where the folder opened there is the very
// folder met on the path.
std::optional<TrashFolder> trash_folder_holding(const Path& path);

} // namespace file_explorer::fileops::detail
