// Path completion: tilde expansion, typed-path resolution and the folder's matching entries.
#include "pathbar/path_completion.hpp"

#include "folder/listing.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace file_explorer {

namespace {

std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folder flag of an entry: its own type, or for a link (or an unknown type) the type of
// what it points to.
bool entry_is_dir(DIR* dir, const dirent& entry) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return ::fstatat(::dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::filesystem::path expand_tilde(std::string_view text,
                                   const std::optional<std::filesystem::path>& home) {
    if (home) {
        if (text == "~") {
            return *home;
        }
        if (text.starts_with("~/")) {
            return *home / std::filesystem::path(std::string(text.substr(2)));
        }
    }
    return std::filesystem::path(std::string(text));
}

std::filesystem::path resolve_typed_path(std::string_view text,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& base) {
    // An absolute result replaces the base; a relative one is appended to it.
    return base / expand_tilde(text, home);
}

std::vector<PathMatch> path_matches(std::string_view text,
                                    const std::optional<std::filesystem::path>& home) {
    std::filesystem::path folder;
    std::string_view prefix;
    if (!text.empty() && text != "~" && text.find('/') != std::string_view::npos) {
        const size_t slash = text.rfind('/');
        folder = expand_tilde(text.substr(0, slash + 1), home);
        prefix = text.substr(slash + 1);
    } else {
        folder = expand_tilde(text, home);
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return {};
    }
    const bool show_hidden = prefix.starts_with('.');
    const std::string lower_prefix = lower_case(prefix);
    struct Candidate {
        PathMatch match;
        std::string lower_name;
    };
    std::vector<Candidate> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        if (raw.starts_with('.') && !show_hidden) {
            continue;
        }
        std::string name = morv_base::lossy_utf8(raw);
        std::string lowered = lower_case(name);
        if (!lower_prefix.empty() && !lowered.starts_with(lower_prefix)) {
            continue;
        }
        found.push_back(Candidate{
            PathMatch{std::move(name), entry_is_dir(dir.get(), *entry), folder / std::string(raw)},
            std::move(lowered)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.match.is_dir != b.match.is_dir) {
            return a.match.is_dir;
        }
        return a.lower_name < b.lower_name;
    });
    std::vector<PathMatch> matches;
    matches.reserve(found.size());
    for (auto& candidate : found) {
        matches.push_back(std::move(candidate.match));
    }
    return matches;
}

std::vector<morv_ui::Suggestion>
path_completions(std::string_view text, const std::optional<std::filesystem::path>& home) {
    std::vector<PathMatch> matches = path_matches(text, home);
    if (matches.size() > kMaxPathCompletions) {
        matches.resize(kMaxPathCompletions);
    }
    std::vector<morv_ui::Suggestion> suggestions;
    suggestions.reserve(matches.size());
    for (auto& match : matches) {
        std::string value = display_path(match.path, home);
        if (match.is_dir && !value.ends_with('/')) {
            value.push_back('/');
        }
        suggestions.push_back(morv_ui::Suggestion{
            std::move(value), match.name, morv_ui::icons::icon_for_path(match.path, match.is_dir)});
    }
    return suggestions;
}

std::vector<morv_ui::Suggestion> complete_path(std::string_view text,
                                               const std::optional<std::filesystem::path>& home,
                                               const std::filesystem::path& base) {
    std::string resolved = morv_base::lossy_utf8(resolve_typed_path(text, home, base).native());
    if ((text.empty() || text == "~") && !resolved.ends_with('/')) {
        resolved.push_back('/');
    }
    return path_completions(resolved, home);
}

} // namespace file_explorer
