#pragma once
// Path completion for the path bar's text field, and the resolution of typed text into a
// path: a leading "~" stands for the home folder, relative text is taken relative to the
// folder shown when editing began, and the suggestions are the entries of the folder being
// typed whose names begin with the typed name (in any letter case), folders first, each
// offered as a complete path with a "/" after folders so that accepting one goes on into it.
#include <morv_ui/autocomplete.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::pathbar {

// One matching entry of a folder.
struct PathMatch {
    std::string name; // lossy UTF-8, for display and matching
    bool is_dir = false;
    std::filesystem::path path;
    bool operator==(const PathMatch&) const = default;
};

inline constexpr size_t kMaxPathCompletions = 60;

// Asked now and then while a folder is read: true when the result is no longer wanted (the
// reading stops and gives nothing).
using CompletionCancel = std::function<bool()>;

std::filesystem::path expand_tilde(std::string_view text,
                                   const std::optional<std::filesystem::path>& home);
std::filesystem::path resolve_typed_path(std::string_view text,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& base);
// The entries of the folder named by `text` (up to its last "/") whose names begin with what
// follows, folders first, then by lower-cased name (equal names in reading order); hidden names
// only when the typed name begins with "."; none when the folder cannot be listed. Only the first
// `limit` are kept, chosen while the folder is read: a huge folder costs one pass over its names,
// and only names that are not plain ASCII and may be among the first are lower-cased with ICU.
std::vector<PathMatch> path_matches(std::string_view text,
                                    const std::optional<std::filesystem::path>& home,
                                    size_t limit = SIZE_MAX, const CompletionCancel& cancel = {});
// The first 60 matches as suggestions.
std::vector<morv_ui::Suggestion> path_completions(std::string_view text,
                                                  const std::optional<std::filesystem::path>& home,
                                                  const CompletionCancel& cancel = {});
// The suggestions for the field's text while editing from `base`: an empty text or "~" lists
// that folder's contents.
std::vector<morv_ui::Suggestion> complete_path(std::string_view text,
                                               const std::optional<std::filesystem::path>& home,
                                               const std::filesystem::path& base,
                                               const CompletionCancel& cancel = {});

} // namespace file_explorer::pathbar
