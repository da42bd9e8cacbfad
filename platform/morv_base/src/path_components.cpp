/*
 * Splits paths into components and compares them lexically, without touching the file system. An
 * absolute path leads with "/", empty and "." pieces are dropped, and ".." is kept as written. The
 * comparison, containment, last-name and parent helpers all work on this list, not on the raw
 * strings.
 */
#include <morv_base/path_components.hpp>

namespace morv_base {

std::vector<std::string> path_components(std::string_view path) {
    std::vector<std::string> parts;
    // Example: "/a//./b/" gives {"/", "a", "b"}, and "a/b" gives {"a", "b"}.
    if (!path.empty() && path.front() == '/') {
        parts.emplace_back("/");
    }
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) {
            j = path.size();
        }
        std::string_view piece = path.substr(i, j - i);
        if (!piece.empty() && piece != ".") {
            parts.emplace_back(piece);
        }
        i = j + 1;
    }
    return parts;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_components(a.native()) == path_components(b.native());
}

// The check compares whole components, so "/a/bc" is not under "/a/b", while "/a/b" is under
// itself.
bool is_same_or_under(const std::filesystem::path& path, const std::filesystem::path& base) {
    auto p = path_components(path.native());
    auto b = path_components(base.native());
    if (b.size() > p.size()) {
        return false;
    }
    for (size_t i = 0; i < b.size(); ++i) {
        if (p[i] != b[i]) {
            return false;
        }
    }
    return true;
}

std::string last_component(std::string_view path) {
    auto parts = path_components(path);
    // A root-only path such as "/" or "//" gives an empty name, as does "" or ".".
    if (parts.empty() || parts.back() == "/") {
        return {};
    }
    return parts.back();
}

std::filesystem::path parent_path(const std::filesystem::path& path) {
    auto parts = path_components(path.native());
    // "a" or "/" has no parent here and gives an empty path, while "/a" keeps {"/"} and gives "/".
    if (parts.size() <= 1) {
        return {};
    }
    parts.pop_back();
    std::string out;
    for (const auto& part : parts) {
        if (part == "/") {
            out = "/";
            continue;
        }
        // No separator is added right after a leading "/", so {"/", "a", "b"} rebuilds as "/a/b".
        if (!out.empty() && out.back() != '/') {
            out.push_back('/');
        }
        out += part;
    }
    return out;
}

} // namespace morv_base
