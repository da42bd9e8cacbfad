#pragma once
// Atomic file writes: the bytes go to a temporary file beside the target, are synced, and
// replace the target with one rename, so a reader sees the old or the new file, never a part.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace atomic_file {

// Writes `bytes` to `path`, creating missing parent folders (mode 0700 for new ones when
// `private_dirs` is set, else 0755). The error is the system's error text.
std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view bytes,
                                       bool private_dirs = false);

} // namespace atomic_file
