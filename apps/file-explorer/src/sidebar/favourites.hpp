#pragma once
// The user's favourite folders: the record shown in the sidebar's first section, the
// `favorites` file in the configuration folder (one absolute path per line), the default list
// used when there is no file, and the operations that add, remove and reorder favourites.
// Labels and kinds are never stored; they are derived from the path and the user's standard
// folders each time a favourite is made.
#include <morv_ui/user_dirs.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::sidebar {

// What a place is, for its icon: the home folder, one of the standard content folders, or
// any other folder.
enum class PlaceKind : uint8_t {
    Home = 0,
    Music = 1,
    Downloads = 2,
    Pictures = 3,
    Videos = 4,
    Documents = 5,
    Other = 6,
};

struct Favourite {
    std::string label;
    std::filesystem::path path;
    bool home = false;
    PlaceKind kind = PlaceKind::Other;
    bool operator==(const Favourite&) const = default;
};

// The label, home flag and kind that a favourite of a path gets.
struct FavouriteLook {
    std::string label;
    bool home = false;
    PlaceKind kind = PlaceKind::Other;
    bool operator==(const FavouriteLook&) const = default;
};

// The toolkit icon of a place kind.
uint8_t place_icon_code(PlaceKind kind);
// The place kind of one of the toolkit's folder classes.
PlaceKind place_kind_for_class(morv_ui::FolderClass folder_class);

FavouriteLook favorite_for_path(const std::filesystem::path& path,
                                const std::optional<std::filesystem::path>& home,
                                const morv_ui::UserDirs& dirs);

// Why a path cannot become a favourite.
enum class FavouriteRefusal : uint8_t {
    // The file holds one path per line, trimmed when read: a path with a line break, white
    // space at either end, bytes that are not UTF-8 text, or no leading "/" would come back
    // as a different path (or none), so it is not taken.
    UnsupportedPath,
    // One more path would make the file larger than its reader takes.
    ListFull,
};

// Whether the path comes back unchanged from the favourites file.
bool favourite_path_round_trips(const std::filesystem::path& path);

namespace favorites {

// The name of the file inside the configuration folder.
inline constexpr const char* kFileName = "favorites";
// The largest file the reader takes; nothing larger is ever written.
inline constexpr size_t kMaxFileBytes = 1 << 20;

// The list a window starts with. When a file is there but cannot be read (too large, not a
// regular file, no permission), `unreadable` says why: the window shows the defaults and
// must not save over that file, or every favourite in it would be lost.
struct Loaded {
    std::vector<Favourite> list;
    std::optional<std::string> unreadable;
};

std::vector<Favourite> default_places(const std::filesystem::path& home,
                                      const morv_ui::UserDirs& dirs);
// The favourites of the file, in file order; the defaults when the file is missing, cannot be
// read or holds no path.
Loaded load(const std::filesystem::path& config, const std::filesystem::path& home,
                            const morv_ui::UserDirs& dirs);
// The favourites of a file's bytes (the reading rules of `load`); none when it names no path.
std::optional<std::vector<Favourite>> parse(std::string_view text,
                                            const std::optional<std::filesystem::path>& home,
                                            const morv_ui::UserDirs& dirs);
// The file's bytes for a list.
std::string serialize(const std::vector<Favourite>& list);
// Writes the file atomically (a reader sees the old or the new list, never a part), creating
// the configuration folder; the error is the system's text. A list whose file would be larger
// than the reader takes is refused and the file left as it is.
std::expected<void, std::string> save(const std::filesystem::path& config,
                                      const std::vector<Favourite>& list);

// Appends a favourite for the path unless one with an equal path exists; whether it was
// added. A path that would not survive the file, or that would make the file larger than its
// reader takes, is refused and the list is left alone.
std::expected<bool, FavouriteRefusal> add(std::vector<Favourite>& list,
                                          const std::filesystem::path& path,
                                          const std::optional<std::filesystem::path>& home,
                                          const morv_ui::UserDirs& dirs);
// Removes every favourite with this path; whether the list changed.
bool remove(std::vector<Favourite>& list, const std::filesystem::path& path);
// Moves the favourite at `from` to index `to` of the shortened list; nothing unless both
// indices are in range and differ.
void move_item(std::vector<Favourite>& list, size_t from, size_t to);

} // namespace favorites

} // namespace file_explorer::sidebar

// Spelled `favorites::` everywhere; short for the room's own namespace.
namespace file_explorer {
namespace favorites = sidebar::favorites;
} // namespace file_explorer
