#pragma once
// Paths are bytes. These helpers split and compare them by whole components, never by
// string prefix, so /a/bc is not under /a/b.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morv_base {

// The components of a path: empty pieces and "." are dropped; a leading "/" becomes
// the first component "/". ".." is kept as it stands (paths are not resolved).
std::vector<std::string> path_components(std::string_view path);

// Component-wise equality: "/a//b/" equals "/a/b".
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` equals `base` or lies below it, component by component.
bool is_same_or_under(const std::filesystem::path& path, const std::filesystem::path& base);

// The last component of a path as raw bytes, or empty when it has none (such as "/").
std::string last_component(std::string_view path);

// The parent of a path by components; none ("" ) for "/" and for a single relative name.
std::filesystem::path parent_path(const std::filesystem::path& path);

// True when a text holds a NUL byte (refused wherever a name or path is taken).
inline bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

} // namespace morv_base
