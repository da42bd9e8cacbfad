#pragma once
// The rename that never replaces: it fails with EEXIST when the target exists (a dangling
// link included), atomically, so a name taken meanwhile is never overwritten.
#include <expected>
#include <filesystem>
#include <system_error>

namespace morv_base {

std::expected<void, std::error_code> rename_noreplace(const std::filesystem::path& from,
                                                      const std::filesystem::path& to);

} // namespace morv_base
