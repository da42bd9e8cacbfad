#pragma once
// Shared pieces of the fileops_*.cpp files: descriptor ownership, error building, logging.
#include "fileops/fileops.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include <morv_base/unique_fd.hpp>

namespace file_explorer::fileops::detail {

using Fd = morv_base::UniqueFd;

// Lists a folder opened for reading: names and their types when the file system gives them
// (DT_UNKNOWN otherwise), without "." and "..".
std::error_code list_folder(int dir, std::vector<std::pair<std::string, unsigned char>>& out);

inline std::error_code errno_code(int e = errno) {
    return {e, std::generic_category()};
}

// The system's own text for an error code ("No such file or directory").
std::string system_text(const std::error_code& code);
// The path as text for messages (invalid UTF-8 replaced).
std::string display(const Path& path);

Error io_error(const std::error_code& code);
Error plain_error(ErrorKind kind, std::string text);
Error message_error(ErrorKind kind, std::string id, MessageArgs args);

// A warning under the file_explorer::fileops target with the message, path and error fields.
void warn(std::string_view message, const Path& path, std::string_view error);

// Removes a tree that this module created (staging, quarantine): folders without write
// permission are made writable first, so a copied read-only folder can be cleaned up.
std::expected<void, std::error_code> remove_own_tree(const Path& path);

// renameat2_noreplace that also moves a folder of ours without write permission into
// another folder (the kernel wants write permission on a folder to re-parent it): the
// permission is added for the rename and taken away again afterwards.
std::expected<void, std::error_code> rename_noreplace_own(const Path& from, const Path& to);
// The same between names in open folders (AT_FDCWD for the working folder).
std::expected<void, std::error_code> rename_noreplace_own_at(int from_dir, const char* from_name,
                                                             int to_dir, const char* to_name);

// A fresh hidden working name with a random UUID.
std::string working_name(std::string_view prefix);

} // namespace file_explorer::fileops::detail
