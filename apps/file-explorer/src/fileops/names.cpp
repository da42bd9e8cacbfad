// Rename in place and new folder.
#include "fileops/internal.hpp"

#include <morv_base/path_components.hpp>

#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace file_explorer::fileops {

using namespace detail;

namespace {

// Whether the folder has an entry spelt exactly `name`, byte for byte.
bool has_exact_entry(const Path& folder, const std::string& name) {
    DIR* stream = ::opendir(folder.empty() ? "." : folder.c_str());
    if (stream == nullptr) {
        return true; // unknown: assume another item has that name
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(stream, ::closedir);
    while (dirent* entry = ::readdir(stream)) {
        if (name == entry->d_name) {
            return true;
        }
    }
    return false;
}

// The target resolves to the item itself under another spelling of the same name (a file
// system that ignores case or normalises names), not to a hard link or another item.
bool is_respelling_of_item(const Path& path, const Path& target, const std::string& name) {
    struct stat item {};
    struct stat other {};
    if (::lstat(path.c_str(), &item) != 0 || ::lstat(target.c_str(), &other) != 0) {
        return false;
    }
    if (S_ISLNK(item.st_mode) || S_ISLNK(other.st_mode)) {
        return false;
    }
    if (item.st_dev != other.st_dev || item.st_ino != other.st_ino) {
        return false;
    }
    return !has_exact_entry(target.parent_path(), name);
}

Error exists_error(const std::string& name) {
    return message_error(ErrorKind::Exists, "files-name-exists", {{"name", name}});
}

// A rename that changes only the spelling: through a hidden name, so the no-replace rename
// onto the new spelling sees it free.
Result<Path> respell(const Path& path, const Path& target, const Path& parent,
                     const std::string& name) {
    Path temporary = parent / working_name(".morv-rename-");
    if (auto moved = renameat2_noreplace(path, temporary); !moved) {
        return std::unexpected(io_error(moved.error()));
    }
    auto placed = renameat2_noreplace(temporary, target);
    if (placed) {
        return target;
    }
    // Put the item back under its old name.
    if (auto back = renameat2_noreplace(temporary, path); !back) {
        warn("Files rename could not restore the item's name", temporary,
             system_text(back.error()));
    }
    if (placed.error() == std::errc::file_exists) {
        return std::unexpected(exists_error(name));
    }
    return std::unexpected(io_error(placed.error()));
}

} // namespace

Result<Path> rename_item(const Path& path, std::string_view new_name) {
    auto accepted = validate_name(new_name);
    if (!accepted) {
        return std::unexpected(accepted.error());
    }
    if (morv_base::has_nul(path.native())) {
        return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument)));
    }
    if (morv_base::last_component(path.native()).empty()) {
        return std::unexpected(message_error(ErrorKind::NoParent, "files-no-parent", {}));
    }
    Path parent = morv_base::parent_path(path);
    Path target = parent.empty() ? Path(*accepted) : parent / *accepted;
    if (morv_base::same_path(target, path)) {
        return path;
    }
    auto renamed = renameat2_noreplace(path, target);
    if (renamed) {
        return target;
    }
    const std::error_code code = renamed.error();
    if (code == std::errc::file_exists) {
        if (is_respelling_of_item(path, target, *accepted)) {
            return respell(path, target, parent.empty() ? Path(".") : parent, *accepted);
        }
        return std::unexpected(exists_error(*accepted));
    }
    if (code == std::errc::invalid_argument) {
        // A file system without the no-replace flag: look first, then the plain rename.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            return std::unexpected(exists_error(*accepted));
        }
        if (::rename(path.c_str(), target.c_str()) != 0) {
            return std::unexpected(io_error(errno_code()));
        }
        return target;
    }
    return std::unexpected(io_error(code));
}

Result<Path> create_folder(const Path& parent, std::string_view name) {
    auto accepted = validate_name(name);
    if (!accepted) {
        if (trim_white_space(name).empty()) {
            return std::unexpected(
                message_error(ErrorKind::InvalidName, "files-folder-name-empty", {}));
        }
        return std::unexpected(accepted.error());
    }
    // A name taken between the probe and the creation moves on to the next free name.
    for (int attempt = 0;; ++attempt) {
        auto path = free_destination_name(parent, *accepted);
        if (!path) {
            return std::unexpected(path.error());
        }
        if (::mkdir(path->c_str(), 0777) == 0) {
            return *path;
        }
        if (errno != EEXIST || attempt == 8) {
            return std::unexpected(io_error(errno_code()));
        }
    }
}

} // namespace file_explorer::fileops
