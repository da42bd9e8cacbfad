#pragma once
// Reading the accounts library's own small files (the accounts list, the connection status):
// only a regular file is opened (never a link, a pipe or a device), and no more than a fixed
// number of bytes is read, whatever size the file claims.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace accounts::detail {

// The file's bytes; none when it does not exist. An error when it is not a regular file,
// cannot be read, or holds more than `cap` bytes.
std::expected<std::optional<std::string>, std::string>
read_small_file(const std::filesystem::path& path, size_t cap);

} // namespace accounts::detail
