#pragma once
// Which trash folder a path lies in, found by the trash layout on the path's real place in its
// file system. A bind mount shows a folder under a second path, on what looks like the top of
// another volume: a trash checked by the layout of the path it was reached by is missed there.
// The mount table says which folder of its file system each mount shows, so the layout is
// checked from every top of the path's file system instead. Trash folders are the user's home
// trash (wherever it is shown), "$top/.Trash-<uid>" and "$top/.Trash/<uid>" of any user, a
// volume's shared "$top/.Trash" itself, and any ".local/share/Trash". Nothing is opened here:
// whoever acts on a trash folder opens it (trash_folder.hpp) and checks that it is the one met.
#include "fileops/internal.hpp"
#include "fileops/trash_detail.hpp"
#include "fileops/trash_volumes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace file_explorer::fileops::detail {

// A path's place in a trash folder.
struct TrashLayoutPlace {
    // The trash folder reached from its own place: the home trash as the data folder names it,
    // or from the top of the volume where the layout matched. Empty for a trash folder found
    // only inside another mount's folder (someone's ".local/share/Trash" shown by a bind mount).
    TrashRoot root;
    // The user's home trash, or a volume trash folder of the user's uid.
    bool users_own = false;
    // A volume's shared ".Trash" itself, or what it holds beside the users' folders.
    bool shared = false;
    // The names below the trash folder ("files", "x.txt", ...).
    std::vector<std::string> below;
};

// Where "files" of a place is: the trash's items are directly in it.
TrashSpot spot_of(const TrashLayoutPlace& place);

// The mount table and the home trash, read once for the many paths one question asks about.
class TrashLayout {
public:
    TrashLayout();
    // The trash folder that the absolute, link-free path `path` is or lies in (it need not
    // exist); none when it lies in no trash folder.
    std::optional<TrashLayoutPlace> place_of(const Path& path) const;
    // Whether a mount shows a folder that lies in a trash folder (a trash bound elsewhere):
    // such a mount is no volume of its own.
    bool shows_trash(const Mount& mount) const;

private:
    std::optional<TrashLayoutPlace> volume_place(const Path& top,
                                                 std::vector<std::string> rel) const;

    std::vector<Mount> mounts_;
    std::optional<Path> home_;            // the home trash as the data folder names it
    std::optional<Path> home_resolved_;   // the same with its links resolved
    std::optional<size_t> home_mount_;    // the mount that shows it
    std::vector<std::string> home_in_fs_; // its place in the file system of that mount
    std::string uid_;
};

} // namespace file_explorer::fileops::detail
