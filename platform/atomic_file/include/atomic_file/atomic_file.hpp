#pragma once
// Atomic file writes: the bytes go to a temporary file beside the target, are synced, and
// replace the target with one rename, so a reader sees the old or the new file, never a part.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace atomic_file {

// Whether a file may be published at `path` by renaming over it: true for a missing name or
// a regular file. A rename over anything else would replace that thing itself (a device
// node, a named pipe, a socket, a symbolic link, a folder), so it is refused with a text
// that names what is there. Only the path's own metadata is read (a link is not followed).
std::expected<void, std::string> check_publish_target(const std::filesystem::path& path);
// The same check on metadata already read with lstat.
std::expected<void, std::string> check_publish_mode(const std::filesystem::path& path,
                                                    unsigned mode);

// Writes `bytes` to `path` (which must pass check_publish_target), creating missing parent folders
// (mode 0700 for new ones when `private_dirs` is set, else 0755). The error is the system's error
// text.
std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view bytes,
                                       bool private_dirs = false);

} // namespace atomic_file
