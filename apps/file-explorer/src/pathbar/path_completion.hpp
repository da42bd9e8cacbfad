#pragma once
// Path completion for the path bar's text field, and the resolution of typed text into a
// path: a leading "~" stands for the home folder, relative text is taken relative to the
// folder shown when editing began, and the suggestions are the entries of the folder being
// typed whose names begin with the typed name (in any letter case), folders first, each
// offered as a complete path with a "/" after folders so that accepting one goes on into it.
// The folder the window shows is not read again: its names come from the listing on screen.
#include "folder/folder_state.hpp"
#include "pathbar/sorted_listing.hpp"

#include <morv_ui/autocomplete.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// The listing of the folder the window shows, kept current by its live listing. A path typed in
// that folder is completed from these names rather than by reading the folder again, so a
// folder of hundreds of thousands of names costs no second reading and sorting; a name shows as
// soon as the window lists it, and stays offered until the window lists the folder without it.
struct ShownListing {
    std::filesystem::path folder;
    // Every item of the folder (each row's path is the folder joined with its raw name), in
    // the order and with the hidden items that `order` says; without hidden items, a typed
    // name that begins with "." reads the folder.
    folder::ListingSnapshot entries;
    folder::ListingOrder order;
    bool operator==(const ShownListing&) const = default;
};

// Asked now and then while a folder is read: true when the result is no longer wanted (the
// reading stops and gives nothing).
using CompletionCancel = std::function<bool()>;

std::filesystem::path expand_tilde(std::string_view text,
                                   const std::optional<std::filesystem::path>& home);
std::filesystem::path resolve_typed_path(std::string_view text,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& base);
// The entries of the folder named by `text` (up to its last "/") whose names begin with what
// follows, folders first, then by lower-cased name (names alike but for letter case by their
// bytes); hidden names only when the typed name begins with "."; none when the folder cannot be
// listed; at most `limit`. The folder is read for this call alone: the path bar keeps a
// CompletionFolderCache.
std::vector<PathMatch> path_matches(std::string_view text,
                                    const std::optional<std::filesystem::path>& home,
                                    size_t limit = SIZE_MAX, const CompletionCancel& cancel = {});

// The names of the folder whose path is being typed, gathered once: each key typed in that
// folder matches against them. The folder the window shows gives them from its listing (taken
// again when the window's listing changed); any other folder is read, and read again only when
// another folder is typed or this one changed since (its identity or its change times moved).
// A folder read within moments of its last change is read again at the next key: a change in
// the same tick of the file system's clock would not move its times.
class CompletionFolderCache {
public:
    // `shown`: the listing the window shows, if any.
    std::vector<PathMatch> matches(std::string_view text,
                                   const std::optional<std::filesystem::path>& home,
                                   size_t limit = SIZE_MAX, const CompletionCancel& cancel = {},
                                   const ShownListing* shown = nullptr);
    // How many times a folder was read (tests; asked from any thread).
    uint64_t reads() const { return reads_.load(); }
    // Since when a folder's names are being gathered (steady clock), if they are; asked from
    // any thread.
    std::optional<std::chrono::steady_clock::time_point> reading_since() const;
    // Whether the names of this listing are at hand.
    bool holds(const ShownListing& shown) const;

private:
    struct Name {
        uint32_t raw_at = 0;
        uint32_t raw_size = 0;
        uint32_t lower_at = 0;
        uint32_t lower_size = 0;
        // The first eight bytes of the lower-cased name, big-endian: most comparisons end here.
        uint64_t lower_head = 0;
        bool is_dir = false;
    };
    // Whether the names kept are those of `folder` as it is now, read from it.
    bool current(const std::filesystem::path& folder) const;
    // Reads the folder's names; false (nothing kept) when it can't be read or was cancelled.
    bool read(const std::filesystem::path& folder, const CompletionCancel& cancel);
    // Takes the names of the window's listing (one not sorted by name); false (nothing kept)
    // when cancelled.
    bool take(const ShownListing& shown, const CompletionCancel& cancel);
    // Starts gathering the names of `folder`: forgets those kept.
    void begin(const std::filesystem::path& folder);
    // Adds a name, raw as listed or read, with its lower-cased form made in `lowered`.
    void add(std::string_view raw, bool is_dir, std::string& lowered);
    // Puts the names gathered in completion order and keeps them.
    void order_names();
    std::string_view raw_of(uint32_t i) const;
    std::string_view lowered_of(uint32_t i) const;
    // Completion order within folders and within other items: the lower-cased name, then for
    // names alike but for letter case their bytes.
    int compare_lowered(uint32_t a, uint32_t b) const;
    bool before(uint32_t a, uint32_t b) const;

    std::filesystem::path folder_;
    bool kept_ = false;
    // The listing the names kept were taken from (none: read from the folder). Weak, so that
    // names kept after editing ends hold no listing the window let go of.
    std::weak_ptr<const folder::Listing> listing_;
    bool from_listing_ = false;
    // A listing sorted by name is matched where it is.
    SortedListingNames sorted_;
    bool trusted_ = false; // its times moved long enough before it was read
    uint64_t dev_ = 0;
    uint64_t ino_ = 0;
    int64_t mtime_ns_ = 0;
    int64_t ctime_ns_ = 0;
    // Every name, raw then lower-cased (unless the same), one after another; the names in reading
    // (or listing) order, and their indices in completion order (folders first, then by lower-cased
    // name, then by bytes), so that a key finds its matches without going through them all.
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

// The first 60 matches as suggestions; from the names `cache` keeps, when given, and from the
// window's listing `shown` when the typed folder is its folder.
std::vector<morv_ui::Suggestion> path_completions(std::string_view text,
                                                  const std::optional<std::filesystem::path>& home,
                                                  const CompletionCancel& cancel = {},
                                                  CompletionFolderCache* cache = nullptr,
                                                  const ShownListing* shown = nullptr);
// The suggestions for the field's text while editing from `base`: an empty text or "~" lists
// that folder's contents.
std::vector<morv_ui::Suggestion>
complete_path(std::string_view text, const std::optional<std::filesystem::path>& home,
              const std::filesystem::path& base, const CompletionCancel& cancel = {},
              CompletionFolderCache* cache = nullptr, const ShownListing* shown = nullptr);

} // namespace file_explorer::pathbar
