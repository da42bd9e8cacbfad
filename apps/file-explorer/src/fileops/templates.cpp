// The templates folder and the templates offered by the "new file" menu.
#include "fileops/fileops.hpp"
#include "folder/listing.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace file_explorer::fileops {
using folder::user_home_dir;

// Uses the variable's trimmed text when it is valid UTF-8 and not blank. Otherwise it falls back
// to Templates under the home folder, or to none when there is no home either.
std::optional<Path> templates_dir_from(const char* variable, const std::optional<Path>& home) {
    if (variable != nullptr && morv_base::is_valid_utf8(variable)) {
        const std::string_view trimmed = trim_white_space(variable);
        if (!trimmed.empty()) {
            return Path(std::string(trimmed));
        }
    }
    if (home) {
        return *home / "Templates";
    }
    return std::nullopt;
}

// An unset XDG_TEMPLATES_DIR reaches templates_dir_from as null, which takes the home fallback.
std::optional<Path> templates_dir() {
    return templates_dir_from(std::getenv("XDG_TEMPLATES_DIR"), user_home_dir());
}

std::vector<Path> list_templates(const Path& folder) {
    std::vector<std::string> names;
    // A NUL inside the path would cut it short at c_str(), so such a folder lists nothing.
    if (morv_base::has_nul(folder.native())) {
        return {};
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return {};
    }
    // Only regular files directly in the folder count, and unreadable entries are skipped. A
    // folder that cannot be opened gives an empty list, not an error.
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') {
            continue; // hidden, and "." and ".."
        }
        struct stat st {};
        // The entry's own type: a link to a file is not a template.
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        names.push_back(name);
    }
    // std::string compares bytes, so "Zeta" sorts before "alpha".
    std::sort(names.begin(), names.end());
    std::vector<Path> out;
    out.reserve(names.size());
    for (const auto& name : names) {
        out.push_back(folder / name);
    }
    return out;
}

// The stem from name_parts, or the whole last component when that stem is empty. Invalid UTF-8 is
// replaced, and a path without a last component gives an empty string.
std::string template_name(const Path& template_path) {
    const std::string name = morv_base::last_component(template_path.native());
    if (name.empty()) {
        return {};
    }
    const std::string stem = name_parts(name).stem;
    return morv_base::lossy_utf8(stem.empty() ? name : stem);
}

std::string template_label(const Path& template_path) {
    std::string name = template_name(template_path);
    // A template without a usable name still gets a label, from the unnamed-template message.
    if (name.empty()) {
        return i18n::message("files-new-from-unnamed-template");
    }
    return i18n::message_with_args("files-new-from-template", {{"name", std::move(name)}});
}

} // namespace file_explorer::fileops
