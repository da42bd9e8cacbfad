#pragma once
// Path completion for the path bar's text field, and the resolution of typed text into a
// path: a leading "~" stands for the home folder, relative text is taken relative to the
// folder shown when editing began, and the suggestions are the entries of the folder being
// typed whose names begin with the typed name (in any letter case), folders first, each
// offered as a complete path with a "/" after folders so that accepting one goes on into it.
#include <morv_ui/autocomplete.hpp>

#include <atomic>
#include <chrono>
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
// only when the typed name begins with "."; none when the folder cannot be listed; at most
// `limit`. The folder is read for this call alone: the path bar keeps a CompletionFolderCache.
std::vector<PathMatch> path_matches(std::string_view text,
                                    const std::optional<std::filesystem::path>& home,
                                    size_t limit = SIZE_MAX, const CompletionCancel& cancel = {});

// The names of the folder whose path is being typed, read once: each key typed in that folder
// matches against them, and the folder is read again only when another
// folder is typed or this one changed since (its identity or its change times moved). A folder
// read within moments of its last change is read again at the next key: a change in the same
// tick of the file system's clock would not move its times.
class CompletionFolderCache {
public:
    std::vector<PathMatch> matches(std::string_view text,
                                   const std::optional<std::filesystem::path>& home,
                                   size_t limit = SIZE_MAX, const CompletionCancel& cancel = {});
    // How many times a folder was read (tests; asked from any thread).
    uint64_t reads() const { return reads_.load(); }
    // Since when a folder is being read (steady clock), if one is; asked from any thread.
    std::optional<std::chrono::steady_clock::time_point> reading_since() const;

private:
    struct Name {
        uint32_t raw_at = 0;
        uint32_t raw_size = 0;
        uint32_t lower_at = 0;
        uint32_t lower_size = 0;
        bool is_dir = false;
    };
    // Whether the names kept are those of `folder` as it is now.
    bool current(const std::filesystem::path& folder) const;
    // Reads the folder's names; false (nothing kept) when it can't be read or was cancelled.
    bool read(const std::filesystem::path& folder, const CompletionCancel& cancel);

    std::filesystem::path folder_;
    bool kept_ = false;
    bool trusted_ = false; // its times moved long enough before it was read
    uint64_t dev_ = 0;
    uint64_t ino_ = 0;
    int64_t mtime_ns_ = 0;
    int64_t ctime_ns_ = 0;
    // Every name, raw then lower-cased, one after another; the names in reading order, and
    // their indices in completion order (folders first, then by lower-cased name, then in
    // reading order), so that a key finds its matches without going through them all.
    std::string bytes_;
    std::vector<Name> names_;
    std::vector<uint32_t> order_;
    std::atomic<uint64_t> reads_{0};
    // The steady clock's count when the read under way began; 0 while none is.
    std::atomic<int64_t> reading_since_{0};
};

// The folder whose entries complete the field's text while editing from `base` (the text up to
// its last "/", resolved as complete_path resolves it).
std::filesystem::path completion_folder(std::string_view text,
                                        const std::optional<std::filesystem::path>& home,
                                        const std::filesystem::path& base);

// The first 60 matches as suggestions; from the names `cache` keeps, when given.
std::vector<morv_ui::Suggestion> path_completions(std::string_view text,
                                                  const std::optional<std::filesystem::path>& home,
                                                  const CompletionCancel& cancel = {},
                                                  CompletionFolderCache* cache = nullptr);
// The suggestions for the field's text while editing from `base`: an empty text or "~" lists
// that folder's contents.
std::vector<morv_ui::Suggestion> complete_path(std::string_view text,
                                               const std::optional<std::filesystem::path>& home,
                                               const std::filesystem::path& base,
                                               const CompletionCancel& cancel = {},
                                               CompletionFolderCache* cache = nullptr);

} // namespace file_explorer::pathbar
