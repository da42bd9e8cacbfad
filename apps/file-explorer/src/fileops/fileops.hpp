#pragma once
// File operations of the explorer: copy and move through a hidden staging folder, rename,
// new folder, and the user's trash. Everything runs synchronously on the caller's thread,
// never replaces an existing item, and reports failures as values.
//
// Namespace: file_explorer::fileops.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace file_explorer::fileops {

using Path = std::filesystem::path;

// ---------------------------------------------------------------------------------------
// Errors and message texts

// Named arguments of a message id ("name" without the leading '$').
using MessageArgs = std::vector<std::pair<std::string, std::string>>;
// Builds the user's text of a message id. The default is the message catalog lookup of the
// current language; tests may install their own.
using MessageFormatter = std::function<std::string(std::string_view id, const MessageArgs&)>;
void set_message_formatter(MessageFormatter formatter);
std::string format_message(std::string_view id, const MessageArgs& args);

enum class ErrorKind {
    Io,              // a system error (see `code`)
    Exists,          // the name is taken ("files-name-exists")
    InvalidName,     // "files-name-empty", "files-name-slash", "files-folder-name-empty"
    NoName,          // "files-source-no-name"
    NoParent,        // "files-no-parent" or "source has no parent directory"
    IntoItself,      // "cannot copy or move a folder into itself"
    AlreadyInFolder, // "the item is already in this folder"
    NamesExhausted,  // "files-destination-names-exhausted"
    InspectFailed,   // "files-destination-inspect-failed"
    TypeChanged,     // "source type changed during copy" (pipes, devices, sockets...)
    Staging,         // staging or quarantine names could not be allocated
    NoTrash,         // no usable trash folder
    BadTrashEntry,   // a trash record that is malformed or points outside its volume
};

struct Error {
    ErrorKind kind = ErrorKind::Io;
    std::error_code code;   // the system error behind an Io error, when there is one
    std::string message_id; // the message id the text was built from, when there is one
    MessageArgs args;       // its arguments
    std::string text;       // the text shown to the user (inside "$error")
};

template <class T> using Result = std::expected<T, Error>;

// ---------------------------------------------------------------------------------------
// Names

// Name parts of an item name: the extension is the text after the last '.', absent when the
// name has no '.' or its only '.' is the first character; the stem is the rest. Bytes are
// kept as they are (a name that is not UTF-8 keeps its bytes).
struct NameParts {
    std::string name;
    std::optional<std::string> extension;
    std::string stem;
};
NameParts name_parts(std::string_view name);

// "stem n.ext" (or "stem n" without an extension), for n of 2 or more.
std::string numbered_name(std::string_view stem, const std::optional<std::string>& extension,
                          unsigned n);
// Candidate n of a name: n = 1 is the name itself.
std::string candidate_name(const NameParts& parts, unsigned n);

// Free (true) or taken (false); a dangling symbolic link is taken.
Result<bool> inspect_destination(const Path& path);

// The name itself when free in the folder, else "stem 2.ext" ... "stem 9999.ext".
Result<Path> free_destination_name(const Path& folder, std::string_view name);

// The text without white space at either end (Unicode white space).
std::string_view trim_white_space(std::string_view text);

// The trimmed name, or "files-name-empty" / "files-name-slash".
Result<std::string> validate_name(std::string_view name);

// ---------------------------------------------------------------------------------------
// Low-level helpers

// renameat2(from, to, RENAME_NOREPLACE) relative to the current folder.
std::expected<void, std::error_code> renameat2_noreplace(const Path& from, const Path& to);
// Removes a file, link or whole folder tree; a missing path counts as success.
std::expected<void, std::error_code> remove_path(const Path& path);

// ---------------------------------------------------------------------------------------
// Transfer engine

// Copies or moves one item into the destination folder under a free name; the result is
// the final path. The copy is built under a hidden ".morv-transfer-<uuid>" folder and made
// visible by one rename that never replaces anything.
Result<Path> transfer(const Path& source, const Path& destination, bool move);
Result<Path> copy_item(const Path& source, const Path& destination);
Result<Path> move_item(const Path& source, const Path& destination);

// One item of a batch (paste, drop): its source and what happened to it.
struct ItemOutcome {
    Path source;
    Result<Path> result;
};
// Transfers each source in order; one failure does not stop the others.
std::vector<ItemOutcome> transfer_items(const std::vector<Path>& sources, const Path& destination,
                                        bool move);
// The failures of a batch joined with "; ".
std::string failure_text(const std::vector<ItemOutcome>& outcomes);

// The recursive copy of the entry `name` of the open folder `dirfd` to `target`.
std::expected<void, std::error_code> copy_tree(int dirfd, std::string_view name, const Path& source,
                                               const Path& target);

// The error code copy_tree gives for an entry that is neither a file, a folder nor a link.
const std::error_category& fileops_category();
enum class CopyErrc { TypeChanged = 1 };
std::error_code make_error_code(CopyErrc e);

// ---------------------------------------------------------------------------------------
// Rename and new folder

// Renames in place; never replaces another item ("files-name-exists"). A rename that only
// changes the spelling of the same item (case on a case-insensitive file system) works.
Result<Path> rename_item(const Path& path, std::string_view new_name);
// Creates a folder under a free name ("Name", "Name 2", ...).
Result<Path> create_folder(const Path& parent, std::string_view name);

// ---------------------------------------------------------------------------------------
// Trash (FreeDesktop.org layout: <trash>/files/<name> and <trash>/info/<name>.trashinfo)

// The mount table in the kernel's mountinfo format that names the mounted volumes (none: the
// process's own, /proc/self/mountinfo). Tests point it at a table of their own, so that they
// never list or empty the trash folders of the machine's real volumes.
void set_mount_table(std::optional<Path> table);

// $XDG_DATA_HOME/Trash/files (or ~/.local/share/Trash/files); none without a data folder.
std::optional<Path> trash_files_dir();
// The same after creating the home trash folders when missing.
std::optional<Path> ensure_trash_dir();
// Whether the path is the home trash folder itself (not an item inside it).
bool is_trash_folder(const Path& path);
// Where a path lies among the trash folders: the user's and every other user's, home and per
// volume, however the path reaches them (a link or a bind mount shows a trash folder under
// another path; it is the trash all the same). An item belongs in a "files" folder only with its
// record; everything else of a trash folder keeps the records.
enum class TrashSpot : uint8_t {
    Outside,     // in no trash folder
    Files,       // a trash's "files" folder itself
    Item,        // directly in a "files" folder: a trashed item, which has a record
    InsideItem,  // further down, inside a trashed folder
    Bookkeeping, // the trash folder itself, its "info" folder, or anything else in it
};
namespace detail {
class TrashLayout;
}
// Where paths lie among the trash folders; the mount table and the home trash are read once,
// when it is made, for the many paths one command asks about.
class TrashSpots {
public:
    TrashSpots();
    ~TrashSpots();
    TrashSpots(const TrashSpots&) = delete;
    TrashSpots& operator=(const TrashSpots&) = delete;
    // Where a folder that receives items is: links are followed to the end.
    TrashSpot of_folder(const Path& folder) const;
    // Where an item is: a link is the item itself, only the folders above it are followed.
    TrashSpot of_item(const Path& item) const;

private:
    std::unique_ptr<detail::TrashLayout> layout_;
};
// Whether `folder` is the "files" folder of a trash folder of the user, however it is reached:
// the trash operations (restore, delete for good) act on its items.
bool is_users_trash_files(const Path& folder);
// The items of every trash folder of the user, hidden ones included: the home trash, then the
// per-volume ones of the mounted volumes (see volume_trash_files_dirs). None when the home
// trash folder cannot be listed.
std::optional<std::vector<Path>> list_trash_items();
// The "files" folders of the user's per-volume trash folders on mounted volumes, in the order
// of the mount table: "$top/.Trash/$uid" (when ".Trash" is a sticky folder, not a link), then
// "$top/.Trash-$uid"; each folder once, and only where it and its parts are our own real
// folders. The Trash place shows their items together with the home trash's.
std::vector<Path> volume_trash_files_dirs();

struct TrashEntry {
    Path info_path; // <trash>/info/<trash_name>.trashinfo
    Path item_path; // <trash>/files/<trash_name>
    std::string trash_name;
    Path original_path; // where the item was deleted from (absolute)
    std::string deletion_date;
    Path trash_root; // <trash>
    Path volume_top; // the top folder of the volume for a per-volume trash, else empty
};

// Moves each path to the trash of its volume (the home trash on the home volume, else the
// volume's own ".Trash/<uid>" or ".Trash-<uid>"). Stops at the first failure. On success the
// result is the path of each item inside its trash "files" folder, in the order given.
Result<std::vector<Path>> move_to_trash(const std::vector<Path>& paths);

// The trash entries of the given item paths: each path must lie directly in a trash "files"
// folder that this module recognises (home or per-volume) and have a readable record there.
// Paths that are not (or no longer) in a trash contribute nothing.
Result<std::vector<TrashEntry>> select_trash_items(const std::vector<Path>& paths);
// Every entry of every trash folder (home first, then per volume), in name order within each.
Result<std::vector<TrashEntry>> list_trash_entries();

// Puts the chosen entries back where they were deleted from, never replacing an existing
// item and never outside the volume of a per-volume trash. The result is the number of
// restored entries; when any selected entry fails the result is the joined error texts.
Result<size_t> restore_from_trash(const std::vector<Path>& paths);
// What already stops restoring the chosen entries before anything moves: the first entry whose
// record can't be read, whose place is refused (in a trash folder, off its volume) or whose
// original name is taken, with the error the restore would give.
// Entries no longer in the trash are passed over, as the restore does. The restore checks
// again as it goes; this lets whoever asked hear at once what is known now.
Result<void> check_restore(const std::vector<Path>& paths);
// Removes the chosen entries for good; the result counts them.
Result<size_t> delete_from_trash(const std::vector<Path>& paths);
// Removes everything in every trash folder of the user (hidden items and stray records
// included).
Result<size_t> empty_trash();
// The number of items emptying would remove (hidden items and stray records included).
Result<size_t> count_trash_entries();

// ---------------------------------------------------------------------------------------
// New files from templates

// The user's templates folder: $XDG_TEMPLATES_DIR (trimmed, taken literally) when it is valid
// UTF-8 and not blank, else "Templates" in the home folder; none without a home folder.
std::optional<Path> templates_dir();
// The same with the variable's value and the home folder given.
std::optional<Path> templates_dir_from(const char* variable, const std::optional<Path>& home);
// The regular files directly in the folder (links and hidden names skipped), in byte order of
// their names; an unreadable folder gives none.
std::vector<Path> list_templates(const Path& folder);
// The name a template is offered under: its file stem (invalid UTF-8 replaced), else its file
// name, else empty.
std::string template_name(const Path& template_path);
// The menu label of a template: "files-new-from-template" with template_name as $name, or
// "files-new-from-unnamed-template" for a path without a file name (never a bare "New ").
std::string template_label(const Path& template_path);

} // namespace file_explorer::fileops

namespace std {
template <> struct is_error_code_enum<file_explorer::fileops::CopyErrc> : true_type {};
} // namespace std
