// The user's trash in the FreeDesktop.org layout: <trash>/files holds the items and
// <trash>/info/<name>.trashinfo records where each came from and when. Items on the home
// volume go to the home trash; items on other volumes go to that volume's own trash
// (".Trash/<uid>" when the volume offers a sticky ".Trash", else ".Trash-<uid>"), so
// trashing never copies data between volumes. A restore acts only on the entries the user
// chose, by the trash folder they lie in, and never puts an item outside the volume of a
// per-volume trash, into any trash folder (where it would have no record), nor over an
// existing item. Listing, counting and emptying cover every trash folder of the user on the
// mounted volumes, the home trash first. Where the trash folders are is trash_roots.*; which
// trash folder a path lies in, trash_layout.*; what their records say, trash_info.*.
#include "fileops/copy.hpp"
#include "fileops/transfer_journal.hpp"
#include "fileops/trash_detail.hpp"
#include "fileops/trash_folder.hpp"
#include "fileops/trash_info.hpp"
#include "fileops/trash_layout.hpp"
#include "fileops/trash_roots.hpp"
#include "fileops/trash_volumes.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/remove_tree.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::fileops {

using namespace detail;

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Sorted names of an open folder's entries (none for a part that is not there, -1); none
// when it cannot be listed.
std::optional<std::vector<std::string>> folder_names(int folder) {
    std::vector<std::string> names;
    if (folder < 0) {
        return names;
    }
    Fd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* stream = own ? ::fdopendir(own.get()) : nullptr;
    if (stream == nullptr) {
        return std::nullopt;
    }
    (void)own.release();
    std::unique_ptr<DIR, int (*)(DIR*)> guard(stream, ::closedir);
    errno = 0;
    while (dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    if (errno != 0) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool entry_exists(int folder, const std::string& name) {
    struct stat st {};
    return folder >= 0 && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The chosen entries: the name of each path that lies directly in a recognised trash, with
// the trash folder (opened once for all its entries) it lies in.
struct Chosen {
    size_t folder;
    std::string trash_name;
};
struct Choice {
    std::vector<TrashFolder> folders;
    std::vector<Chosen> chosen;
};

// A selection of a whole trash names its few folders many times: each folder is recognised
// once, and an entry chosen twice (by two spellings of its folder) counts once.
Choice choose(const std::vector<Path>& paths) {
    Choice choice;
    std::map<Path, std::optional<size_t>> by_parent;
    std::map<std::pair<dev_t, ino_t>, size_t> by_identity;
    std::set<std::pair<size_t, std::string>> seen;
    for (const auto& path : paths) {
        std::string name = morv_base::last_component(path.native());
        if (name.empty() || name == "." || name == ".." || morv_base::has_nul(path.native())) {
            continue;
        }
        Path parent = morv_base::parent_path(path);
        auto [at, fresh] = by_parent.try_emplace(parent);
        if (fresh) {
            if (auto folder = recognise_trash_files(parent)) {
                auto [known, added] = by_identity.try_emplace({folder->device(), folder->inode()},
                                                              choice.folders.size());
                if (added) {
                    choice.folders.push_back(std::move(*folder));
                }
                at->second = known->second;
            }
        }
        if (at->second && seen.emplace(*at->second, name).second) {
            choice.chosen.push_back({*at->second, std::move(name)});
        }
    }
    return choice;
}

void append_failure(std::optional<Error>& failure, Error error) {
    if (!failure) {
        failure = std::move(error);
    } else {
        failure->text += "; " + error.text;
    }
}

// Counts the entries an operation dealt with and joins the texts of those it could not.
struct Tally {
    size_t done = 0;
    std::optional<Error> failure;

    void add(Result<void> outcome) {
        if (outcome) {
            ++done;
        } else {
            append_failure(failure, std::move(outcome.error()));
        }
    }
    Result<size_t> result() {
        if (failure) {
            return std::unexpected(std::move(*failure));
        }
        return done;
    }
};

// The identities of the user's trash folders and their "files" and "info" folders (which a
// bind mount can show elsewhere): a restored item must land in none of them, nor below one.
using TrashIdentities = std::set<std::pair<dev_t, ino_t>>;

// What every place a restore goes to is checked against, taken once for a restore of many
// entries: the trash layout of the mounted volumes and the identities of the user's trash.
struct RestoreChecks {
    TrashLayout layout;
    TrashIdentities identities;
};

RestoreChecks restore_checks(const std::vector<TrashFolder>& chosen) {
    RestoreChecks checks;
    auto add = [&](const TrashFolder& folder) {
        checks.identities.insert({folder.device(), folder.inode()});
        for (int part : {folder.files(), folder.info()}) {
            struct stat st {};
            if (part >= 0 && ::fstat(part, &st) == 0) {
                checks.identities.insert({st.st_dev, st.st_ino});
            }
        }
    };
    if (auto home = open_home_trash(false)) {
        add(*home);
    }
    for (const auto& folder : volume_trash_folders()) {
        add(folder);
    }
    std::ranges::for_each(chosen, add);
    return checks;
}

// The deepest folder chain a check climbs before it gives up telling.
constexpr int kMaxClimb = 4096;

// Whether the open folder `dir` is one of `trashes` or lies below one: the folders above it
// are climbed through "..", as the kernel sees them now, up to the root.
std::expected<bool, std::error_code> lies_in_trash(int dir, const TrashIdentities& trashes) {
    Fd at(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int climbed = 0; at && climbed < kMaxClimb; ++climbed) {
        struct stat st {};
        if (::fstat(at.get(), &st) != 0) {
            return std::unexpected(errno_code());
        }
        if (trashes.contains({st.st_dev, st.st_ino})) {
            return true;
        }
        Fd up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat up_st {};
        if (!up || ::fstat(up.get(), &up_st) != 0) {
            return std::unexpected(errno_code());
        }
        if (up_st.st_dev == st.st_dev && up_st.st_ino == st.st_ino) {
            return false; // the root
        }
        at = std::move(up);
    }
    return std::unexpected(at ? errno_code(ELOOP) : errno_code());
}

// Where a restored item goes: the nearest folder of its place that exists, opened, the folders
// still missing below it and the item's name.
struct RestorePlan {
    Fd existing;
    std::vector<std::string> missing;
    std::string name;
};

// The folder a restored item goes into, opened.
struct RestorePlace {
    Fd parent;
    std::string name;
};

// Checks where a restored item goes before anything is made: it must stay on the volume of a
// per-volume trash, and neither it nor a folder made for it may lie in any trash folder (the
// user's, another user's, or a trash bound elsewhere): an item put there without its record
// would go with the next Empty Trash. The folder that exists is checked by its identity too,
// on the descriptor the item then moves into.
Result<RestorePlan> plan_restore(const TrashEntry& entry, const RestoreChecks& checks) {
    const Path& original = entry.original_path;
    const Path parent = morv_base::parent_path(original);
    std::string name = morv_base::last_component(original.native());
    auto refused = [&](std::string id) {
        return std::unexpected(
            message_error(ErrorKind::BadTrashEntry, std::move(id), {{"path", display(original)}}));
    };
    if (parent.empty() || name.empty()) {
        return refused("files-trash-record-no-path");
    }
    Path existing = parent;
    struct stat st {};
    while (!existing.empty() && ::lstat(existing.c_str(), &st) != 0) {
        existing = morv_base::parent_path(existing);
    }
    std::error_code code;
    const Path resolved = std::filesystem::canonical(existing, code);
    if (code) {
        return std::unexpected(io_error(code));
    }
    if (!entry.volume_top.empty()) {
        Path top = std::filesystem::canonical(entry.volume_top, code);
        if (code || !morv_base::is_same_or_under(resolved, top)) {
            return refused("files-trash-record-outside-volume");
        }
    }
    const auto parts = morv_base::path_components(parent.native());
    std::vector<std::string> missing(
        parts.begin() +
            static_cast<std::ptrdiff_t>(morv_base::path_components(existing.native()).size()),
        parts.end());
    Path planned = resolved;
    for (const auto& part : missing) {
        planned /= part;
    }
    if (checks.layout.place_of(planned / name)) {
        return refused("files-trash-record-into-trash");
    }
    Fd dir(::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return std::unexpected(io_error(errno_code()));
    }
    auto inside = lies_in_trash(dir.get(), checks.identities);
    if (!inside) {
        return std::unexpected(io_error(inside.error()));
    }
    if (*inside) {
        return refused("files-trash-record-into-trash");
    }
    return RestorePlan{std::move(dir), std::move(missing), std::move(name)};
}

// Makes the folders that are missing above a restored item, each below the one checked.
Result<RestorePlace> make_restore_place(RestorePlan plan) {
    Fd dir = std::move(plan.existing);
    for (const auto& part : plan.missing) {
        if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            return std::unexpected(io_error(errno_code()));
        }
        Fd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return std::unexpected(io_error(errno_code()));
        }
        dir = std::move(next);
    }
    return RestorePlace{std::move(dir), std::move(plan.name)};
}

// Moves a home-trash item back to another file system: staged copy, no-replace placement.
Result<void> restore_by_copy(const TrashFolder& trash, const TrashEntry& entry,
                             const RestorePlace& place) {
    // Tagged like a transfer's staging: left behind by a crash, it is removed by the next
    // transfer there (the trashed item stays until its copy is in place).
    const std::string staging =
        journal::working_name(journal::WorkingKind::Staging, journal::fresh_tag());
    if (::mkdirat(place.parent.get(), staging.c_str(), 0700) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    CopyContext context;
    DeferredMode deferred;
    Fd staging_fd(::openat(place.parent.get(), staging.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::error_code code = staging_fd ? copy_entry(trash.files(), entry.trash_name.c_str(),
                                                   staging_fd.get(), "payload", context, &deferred)
                                      : errno_code();
    if (!code) {
        if (auto placed = rename_noreplace_own_at(staging_fd.get(), "payload", place.parent.get(),
                                                  place.name.c_str());
            !placed) {
            code = placed.error();
        }
    }
    if (code) {
        deferred.fd.reset();
        (void)morv_base::remove_tree_at(place.parent.get(), staging.c_str(), true);
        if (code == std::errc::file_exists) {
            return std::unexpected(message_error(ErrorKind::Exists, "files-name-exists",
                                                 {{"name", display(entry.original_path)}}));
        }
        return std::unexpected(io_error(code));
    }
    (void)apply_deferred(deferred);
    (void)morv_base::remove_tree_at(place.parent.get(), staging.c_str(), false);
    if (auto removed = morv_base::remove_tree_at(trash.files(), entry.trash_name.c_str(), true)) {
        warn("Files restore could not remove the trashed copy", entry.item_path,
             system_text(removed));
    }
    return {};
}

// An item already has the entry's original name: a restore never replaces it.
Result<void> original_name_free(const TrashEntry& entry) {
    struct stat st {};
    if (::lstat(entry.original_path.c_str(), &st) == 0) {
        return std::unexpected(message_error(ErrorKind::Exists, "files-name-exists",
                                             {{"name", display(entry.original_path)}}));
    }
    return {};
}

Result<void> restore_entry(const TrashFolder& trash, const TrashEntry& entry,
                           const RestoreChecks& checks) {
    if (!entry_exists(trash.files(), entry.trash_name)) {
        return std::unexpected(io_error(errno_code(ENOENT)));
    }
    auto plan = plan_restore(entry, checks);
    if (!plan) {
        return std::unexpected(plan.error());
    }
    auto place = make_restore_place(std::move(*plan));
    if (!place) {
        return std::unexpected(place.error());
    }
    if (entry_exists(place->parent.get(), place->name)) {
        return std::unexpected(message_error(ErrorKind::Exists, "files-name-exists",
                                             {{"name", display(entry.original_path)}}));
    }
    auto moved = rename_noreplace_own_at(trash.files(), entry.trash_name.c_str(),
                                         place->parent.get(), place->name.c_str());
    if (!moved) {
        if (moved.error() == std::errc::file_exists) {
            return std::unexpected(message_error(ErrorKind::Exists, "files-name-exists",
                                                 {{"name", display(entry.original_path)}}));
        }
        // Only the home trash may hold items of other volumes; a per-volume trash restores
        // by rename alone, which cannot leave the volume.
        if (moved.error() != std::errc::cross_device_link || !entry.volume_top.empty()) {
            return std::unexpected(io_error(moved.error()));
        }
        if (auto copied = restore_by_copy(trash, entry, *place); !copied) {
            return copied;
        }
    }
    if (::unlinkat(trash.info(), info_name(entry.trash_name).c_str(), 0) != 0 && errno != ENOENT) {
        warn("Files restore could not remove the trash record", entry.info_path,
             system_text(errno_code()));
    }
    return {};
}

// The record of one chosen entry, or why it can't be read.
Result<TrashEntry> chosen_record(const TrashFolder& trash, const std::string& trash_name) {
    std::optional<Error> why;
    auto entry = read_trash_entry(trash, trash_name, &why);
    if (!entry) {
        return std::unexpected(why ? std::move(*why)
                                   : message_error(ErrorKind::BadTrashEntry,
                                                   "files-trash-record-unreadable",
                                                   {{"name", morv_base::lossy_utf8(trash_name)}}));
    }
    return std::move(*entry);
}

// Puts one chosen entry back, as its record says.
Result<void> restore_chosen(const TrashFolder& trash, const std::string& trash_name,
                            const RestoreChecks& checks) {
    auto entry = chosen_record(trash, trash_name);
    if (!entry) {
        return std::unexpected(std::move(entry.error()));
    }
    return restore_entry(trash, *entry, checks);
}

// Removes an item of a trash and its record; either may already be gone.
Result<void> purge(const TrashFolder& trash, const std::string& trash_name) {
    if (trash.files() >= 0) {
        if (auto removed = morv_base::remove_tree_at(trash.files(), trash_name.c_str(), true)) {
            return std::unexpected(io_error(removed));
        }
    }
    if (trash.info() >= 0 && ::unlinkat(trash.info(), info_name(trash_name).c_str(), 0) != 0 &&
        errno != ENOENT) {
        return std::unexpected(io_error(errno_code()));
    }
    return {};
}

// Every entry name of one trash folder: items (hidden ones included) and stray records.
Result<std::vector<std::string>> entry_names(const TrashFolder& trash) {
    auto names = folder_names(trash.files());
    auto infos = folder_names(trash.info());
    if (!names || !infos) {
        return std::unexpected(message_error(ErrorKind::Io, "files-trash-list-failed",
                                             {{"path", display(trash.root().root)}}));
    }
    // The items are looked up while sorted; the stray records join them afterwards.
    std::vector<std::string> strays;
    for (const auto& info : *infos) {
        if (ends_with(info, kInfoSuffix)) {
            std::string name = info.substr(0, info.size() - kInfoSuffix.size());
            if (!std::binary_search(names->begin(), names->end(), name)) {
                strays.push_back(std::move(name));
            }
        }
    }
    names->insert(names->end(), std::make_move_iterator(strays.begin()),
                  std::make_move_iterator(strays.end()));
    std::sort(names->begin(), names->end());
    return std::move(*names);
}

struct TrashContents {
    TrashFolder trash;
    std::vector<std::string> names;
};

// The entries of every trash folder of the user: the home trash (which must be there to be
// listed), then the per-volume ones. A per-volume trash that can't be listed is left out
// with a warning: a volume that fails to read keeps no one from the others.
Result<std::vector<TrashContents>> all_trash_contents() {
    auto home = home_trash_root();
    if (!home) {
        return std::unexpected(message_error(ErrorKind::NoTrash, "files-trash-unavailable", {}));
    }
    std::vector<TrashContents> all;
    auto home_trash = open_home_trash(false);
    struct stat st {};
    if (!home_trash && (::lstat(home->c_str(), &st) == 0 || errno != ENOENT)) {
        return std::unexpected(
            message_error(ErrorKind::Io, "files-trash-list-failed", {{"path", display(*home)}}));
    }
    if (home_trash) {
        auto home_names = entry_names(*home_trash);
        if (!home_names) {
            return std::unexpected(home_names.error());
        }
        all.push_back({std::move(*home_trash), std::move(*home_names)});
    }
    for (auto& trash : volume_trash_folders()) {
        auto names = entry_names(trash);
        if (!names) {
            warn("Files leaves out a trash folder it cannot list", trash.root().root,
                 names.error().text);
            continue;
        }
        all.push_back({std::move(trash), std::move(*names)});
    }
    return all;
}

// ---- Names in the trash ----------------------------------------------------------------------

// The record of an item is named "<name>.trashinfo" and must fit in a file name of 255 bytes.
constexpr size_t kMaxTrashName = 255 - kInfoSuffix.size();

// The first `limit` bytes of a name, without cutting a UTF-8 sequence in two (a name that is
// not UTF-8 is cut where the limit falls, give or take three bytes).
std::string cut_name(std::string_view name, size_t limit) {
    if (name.size() <= limit) {
        return std::string(name);
    }
    size_t end = limit;
    while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(name.substr(0, end));
}

// Candidate n of an item's name in the trash: the name itself for n = 1, then "stem n.ext".
// A name whose record name would be too long keeps its extension (unless that alone is
// most of it) and loses the end of its stem; the original name stays in the record.
std::string trash_candidate(const NameParts& parts, unsigned n) {
    std::string name = candidate_name(parts, n);
    if (name.size() <= kMaxTrashName) {
        return name;
    }
    std::string tail = n >= 2 ? " " + std::to_string(n) : std::string();
    std::string_view stem = parts.stem;
    if (parts.extension && parts.extension->size() + 1 <= kMaxTrashName / 2) {
        tail += "." + *parts.extension;
    } else {
        stem = parts.name;
    }
    return cut_name(stem, kMaxTrashName - tail.size()) + tail;
}

// Where the item of `path` goes: its parent made canonical, the item's name and the trash
// folder of its volume.
struct TrashTarget {
    Path original;
    std::string name;
    TrashFolder trash;
};

Result<TrashTarget> trash_target(const Path& path, const TrashLayout& layout) {
    if (morv_base::has_nul(path.native())) {
        return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument)));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    std::string name = morv_base::last_component(path.native());
    Path parent = morv_base::parent_path(path);
    if (name.empty() || name == ".." || (parent.empty() && path.is_absolute())) {
        return std::unexpected(message_error(ErrorKind::NoParent, "files-no-parent", {}));
    }
    std::error_code code;
    Path canonical_parent = std::filesystem::canonical(parent.empty() ? Path(".") : parent, code);
    if (code) {
        return std::unexpected(io_error(code));
    }
    Path original = canonical_parent / name;
    if (auto home = home_trash_root(); home && morv_base::is_same_or_under(*home, original)) {
        return std::unexpected(message_error(ErrorKind::Io, "files-trash-into-itself", {}));
    }
    // Whatever lies in a trash folder, however it was reached, is in the trash already or
    // keeps its records.
    if (auto place = layout.place_of(original)) {
        switch (spot_of(*place)) {
        case TrashSpot::Item:
        case TrashSpot::InsideItem:
            // Trashed again it would land beside itself with a record pointing into the trash.
            return std::unexpected(message_error(ErrorKind::Io, "files-trash-already-trashed",
                                                 {{"name", morv_base::lossy_utf8(name)}}));
        default:
            // Moved away, it would leave every item of that trash without its record.
            return std::unexpected(message_error(ErrorKind::Io, "files-trash-own-part",
                                                 {{"path", display(original)}}));
        }
    }
    auto trash = trash_folder_for(canonical_parent, st.st_dev);
    if (!trash) {
        return std::unexpected(trash.error());
    }
    return TrashTarget{std::move(original), std::move(name), std::move(*trash)};
}

Result<Path> trash_one(const Path& path, const TrashLayout& layout) {
    auto target = trash_target(path, layout);
    if (!target) {
        return std::unexpected(target.error());
    }
    const TrashFolder& trash = target->trash;
    const TrashRoot& root = trash.root();
    const std::string record = trash_info_text(root, target->original);
    const NameParts parts = name_parts(target->name);
    for (unsigned n = 1; n <= 9999; ++n) {
        std::string trash_name = trash_candidate(parts, n);
        // The record is claimed exclusively and complete before the item moves.
        if (auto written = write_trash_info(trash, trash_name, record); !written) {
            if (written.error() == std::errc::file_exists) {
                continue;
            }
            return std::unexpected(io_error(written.error()));
        }
        auto moved =
            rename_noreplace_own_at(AT_FDCWD, path.c_str(), trash.files(), trash_name.c_str());
        if (moved) {
            return trash_item_path(root, trash_name);
        }
        ::unlinkat(trash.info(), info_name(trash_name).c_str(), 0);
        if (moved.error() != std::errc::file_exists) {
            return std::unexpected(io_error(moved.error()));
        }
    }
    return std::unexpected(message_error(
        ErrorKind::NamesExhausted, "files-destination-names-exhausted",
        {{"name", morv_base::lossy_utf8(target->name)}, {"path", display(root.root / "files")}}));
}

} // namespace

std::optional<std::vector<Path>> list_trash_items() {
    auto files = trash_files_dir();
    auto home = open_home_trash(false);
    if (!files || !home || home->files() < 0) {
        return std::nullopt;
    }
    auto names = folder_names(home->files());
    if (!names) {
        return std::nullopt;
    }
    std::vector<Path> items;
    items.reserve(names->size());
    for (const auto& name : *names) {
        items.push_back(*files / name);
    }
    for (const auto& trash : volume_trash_folders()) {
        const Path folder = trash.root().root / "files";
        for (const auto& name : folder_names(trash.files()).value_or(std::vector<std::string>{})) {
            items.push_back(folder / name);
        }
    }
    return items;
}

Result<std::vector<Path>> move_to_trash(const std::vector<Path>& paths) {
    std::vector<Path> trashed;
    trashed.reserve(paths.size());
    const TrashLayout layout;
    for (const auto& path : paths) {
        auto moved = trash_one(path, layout);
        if (!moved) {
            return std::unexpected(moved.error());
        }
        trashed.push_back(*moved);
    }
    return trashed;
}

Result<std::vector<TrashEntry>> select_trash_items(const std::vector<Path>& paths) {
    std::vector<TrashEntry> entries;
    const Choice choice = choose(paths);
    for (const auto& chosen : choice.chosen) {
        const TrashFolder& trash = choice.folders[chosen.folder];
        if (!entry_exists(trash.files(), chosen.trash_name)) {
            continue; // no longer in the trash
        }
        if (auto entry = read_trash_entry(trash, chosen.trash_name)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

Result<std::vector<TrashEntry>> list_trash_entries() {
    auto all = all_trash_contents();
    if (!all) {
        return std::unexpected(all.error());
    }
    std::vector<TrashEntry> entries;
    for (const auto& contents : *all) {
        for (const auto& name : contents.names) {
            if (auto entry = read_trash_entry(contents.trash, name)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

Result<size_t> restore_from_trash(const std::vector<Path>& paths) {
    Tally tally;
    const Choice choice = choose(paths);
    if (choice.chosen.empty()) {
        return size_t{0};
    }
    const RestoreChecks checks = restore_checks(choice.folders);
    for (const auto& chosen : choice.chosen) {
        const TrashFolder& trash = choice.folders[chosen.folder];
        if (!entry_exists(trash.files(), chosen.trash_name)) {
            continue; // left the trash meanwhile: nothing to restore
        }
        tally.add(restore_chosen(trash, chosen.trash_name, checks));
    }
    return tally.result();
}

Result<void> check_restore(const std::vector<Path>& paths) {
    const Choice choice = choose(paths);
    if (choice.chosen.empty()) {
        return {};
    }
    const RestoreChecks checks = restore_checks(choice.folders);
    for (const auto& chosen : choice.chosen) {
        const TrashFolder& trash = choice.folders[chosen.folder];
        if (!entry_exists(trash.files(), chosen.trash_name)) {
            continue;
        }
        auto entry = chosen_record(trash, chosen.trash_name);
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        // Where the record sends the item is known now: checked as the restore checks it,
        // without making any folder.
        if (auto plan = plan_restore(*entry, checks); !plan) {
            return std::unexpected(std::move(plan.error()));
        }
        if (auto free = original_name_free(*entry); !free) {
            return free;
        }
    }
    return {};
}

Result<size_t> delete_from_trash(const std::vector<Path>& paths) {
    Tally tally;
    const Choice choice = choose(paths);
    for (const auto& chosen : choice.chosen) {
        const TrashFolder& trash = choice.folders[chosen.folder];
        if (!entry_exists(trash.files(), chosen.trash_name) &&
            !entry_exists(trash.info(), info_name(chosen.trash_name))) {
            continue;
        }
        tally.add(purge(trash, chosen.trash_name));
    }
    return tally.result();
}

Result<size_t> empty_trash() {
    auto all = all_trash_contents();
    if (!all) {
        return std::unexpected(all.error());
    }
    Tally tally;
    for (const auto& contents : *all) {
        for (const auto& name : contents.names) {
            tally.add(purge(contents.trash, name));
        }
    }
    return tally.result();
}

Result<size_t> count_trash_entries() {
    auto all = all_trash_contents();
    if (!all) {
        return std::unexpected(all.error());
    }
    size_t count = 0;
    for (const auto& contents : *all) {
        count += contents.names.size();
    }
    return count;
}

} // namespace file_explorer::fileops
