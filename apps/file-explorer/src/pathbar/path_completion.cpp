// Path completion: tilde expansion, typed-path resolution and the folder's matching entries.
#include "pathbar/path_completion.hpp"

#include "folder/listing.hpp"
#include "pathbar/completion_key.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace file_explorer::pathbar {
using folder::display_path;

namespace {

// Deleter for the unique_ptr in read: the directory stream, and the descriptor it took over from
// fdopendir, is closed on every return path after it was opened.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folder flag of an entry: its own type, or for a link (or an unknown type) the type of
// what it points to.
bool entry_is_dir(DIR* dir, const dirent& entry) {
    // The type reported by readdir settles most entries; only links and entries of unknown type
    // cost an extra stat.
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    // fstatat with flags 0 follows links relative to the open folder, so a link to a folder counts
    // as a folder; a dangling link or a failed stat gives false.
    struct stat st {};
    return ::fstatat(::dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Only "~" and text starting with "~/" expand, and only when home is known. "~user", or "~" with
// no home, stays literal. Example: "~/docs" with home /h gives /h/docs.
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

// Example: base /tmp with text "~" and no home gives /tmp/~.
std::filesystem::path resolve_typed_path(std::string_view text,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& base) {
    // An absolute result replaces the base; a relative one is appended to it.
    return base / expand_tilde(text, home);
}

namespace {

// The folder a typed text names (up to its last "/") and the name typed in it.
std::pair<std::filesystem::path, std::string_view>
split_typed(std::string_view text, const std::optional<std::filesystem::path>& home) {
    // The slash stays with the folder part, so "/b" splits into folder "/" and name "b". Text with
    // no slash, "~", or empty text is taken whole as the folder with an empty name.
    if (!text.empty() && text != "~" && text.find('/') != std::string_view::npos) {
        const size_t slash = text.rfind('/');
        return {expand_tilde(text.substr(0, slash + 1), home), text.substr(slash + 1)};
    }
    return {expand_tilde(text, home), std::string_view()};
}

// The text complete_path completes: the typed text resolved against the base.
std::string resolved_text(std::string_view text, const std::optional<std::filesystem::path>& home,
                          const std::filesystem::path& base) {
    // Without the added "/", "/h" would split into folder "/" and name "h". With it, the folder
    // itself is listed with an empty name, so all of its entries match.
    std::string resolved = morv_base::lossy_utf8(resolve_typed_path(text, home, base).native());
    if ((text.empty() || text == "~") && !resolved.ends_with('/')) {
        resolved.push_back('/');
    }
    return resolved;
}

// Seconds and nanoseconds are folded into one count so cached times compare exactly with fresh
// stat results.
int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A folder's times come from a clock that moves in ticks of up to a few milliseconds: names
// read this soon after the last change may miss a change made in the same tick.
constexpr int64_t kUnsettledNs = 50'000'000;

} // namespace

std::vector<PathMatch> path_matches(std::string_view text,
                                    const std::optional<std::filesystem::path>& home, size_t limit,
                                    const CompletionCancel& cancel) {
    return CompletionFolderCache().matches(text, home, limit, cancel);
}

// Names taken from a listing, names never kept, names read too soon after a change, or names of
// another path are never reused. Otherwise a fresh stat must match device, inode and both change
// times; a failing stat also counts as not current, so the folder is read again.
bool CompletionFolderCache::current(const std::filesystem::path& folder) const {
    if (!kept_ || from_listing_ || !trusted_ || folder != folder_) {
        return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev_ &&
           static_cast<uint64_t>(st.st_ino) == ino_ && nanoseconds(st.st_mtim) == mtime_ns_ &&
           nanoseconds(st.st_ctim) == ctime_ns_;
}

// A name-sorted listing is matched in place by sorted_, so only its own record says whether it is
// held.
bool CompletionFolderCache::holds(const ShownListing& shown) const {
    if (shown.order.key == folder::SortKey::Name) {
        return sorted_.holds(shown.entries);
    }
    // The same listing, not only an equal address: a weak pointer keeps its owner block.
    return kept_ && from_listing_ && morv_base::same_path(folder_, shown.folder) &&
           !listing_.owner_before(shown.entries) && !shown.entries.owner_before(listing_);
}

// kept_ stays false until order_names finishes, so a failed or cancelled gather never passes
// current or holds. The stored device, inode and times are left, but current checks kept_ first.
void CompletionFolderCache::begin(const std::filesystem::path& folder) {
    kept_ = false;
    from_listing_ = false;
    listing_.reset();
    bytes_.clear();
    names_.clear();
    order_.clear();
    folder_ = folder;
}

void CompletionFolderCache::add(std::string_view raw, bool is_dir, std::string& lowered) {
    // A name of plain ASCII with no capital in it is its own lower-cased form: kept once.
    unsigned high = 0;
    unsigned capitals = 0;
    // Subtracting 'A' as an unsigned byte is below 26 only for 'A' to 'Z': '0' (48) wraps to 239
    // and 'a' gives 32. Any byte with its top bit set marks the name as non-ASCII.
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        high |= b & 0x80u;
        capitals |= static_cast<unsigned>(static_cast<unsigned char>(b - 'A') < 26);
    }
    const bool ascii = high == 0;
    const bool capital = capitals != 0;
    Name name;
    name.is_dir = is_dir;
    name.raw_at = static_cast<uint32_t>(bytes_.size());
    name.raw_size = static_cast<uint32_t>(raw.size());
    bytes_.append(raw);
    // The lower-cased view shares the raw bytes, so such a name is stored once.
    if (ascii && !capital) {
        name.lower_at = name.raw_at;
        name.lower_size = name.raw_size;
    } else {
        // Other names get their key from completion_key in the reused buffer, and it is appended
        // right after the raw bytes.
        completion_key(raw, lowered);
        name.lower_at = static_cast<uint32_t>(bytes_.size());
        name.lower_size = static_cast<uint32_t>(lowered.size());
        bytes_.append(lowered);
    }
    // The first eight bytes, big-endian, zero-padded.
    uint64_t head = 0;
    // Read after both appends, since an append may move bytes_. Copying at most 8 bytes into the
    // zeroed value and, on little-endian machines, byte-swapping makes the first byte the most
    // significant. Example: "ab" becomes 0x6162000000000000, so integer order matches byte order.
    std::memcpy(&head, bytes_.data() + name.lower_at, std::min<size_t>(name.lower_size, 8));
    name.lower_head = std::endian::native == std::endian::little ? std::byteswap(head) : head;
    names_.push_back(name);
}

std::string_view CompletionFolderCache::raw_of(uint32_t i) const {
    return std::string_view(bytes_).substr(names_[i].raw_at, names_[i].raw_size);
}

std::string_view CompletionFolderCache::lowered_of(uint32_t i) const {
    return std::string_view(bytes_).substr(names_[i].lower_at, names_[i].lower_size);
}

int CompletionFolderCache::compare_lowered(uint32_t a, uint32_t b) const {
    // No lower-cased name holds a NUL byte, so the zero-padded heads order as the names do.
    if (names_[a].lower_head != names_[b].lower_head) {
        // Differing heads settle the order; equal heads, as for "document1" and "document2", fall
        // through to the full comparison.
        return names_[a].lower_head < names_[b].lower_head ? -1 : 1;
    }
    return lowered_of(a).compare(lowered_of(b));
}

bool CompletionFolderCache::before(uint32_t a, uint32_t b) const {
    const int c = compare_lowered(a, b);
    // Keys alike but for letter case are ordered by raw bytes, so "Readme" (0x52) comes before
    // "readme". The order is total and the same on every read.
    return c != 0 ? c < 0 : raw_of(a) < raw_of(b);
}

void CompletionFolderCache::order_names() {
    order_.resize(names_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    // Folders come before everything else, and within each group names follow before, which is the
    // order the lower_bound in matches relies on.
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
        if (names_[a].is_dir != names_[b].is_dir) {
            return names_[a].is_dir;
        }
        return before(a, b);
    });
    // Drops the slack left by reserve or by append growth, since the names may be kept for a long
    // time.
    bytes_.shrink_to_fit();
    names_.shrink_to_fit();
    kept_ = true;
}

namespace {

// Marks the gathering of names under way for those who ask from another thread.
struct GatheringNames {
    // The steady clock count is stored on construction and set back to 0 on destruction, including
    // early and cancelled returns; reading_since reads 0 as nothing under way.
    explicit GatheringNames(std::atomic<int64_t>& since) : since(since) {
        since.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    ~GatheringNames() { since.store(0); }
    GatheringNames(const GatheringNames&) = delete;
    GatheringNames& operator=(const GatheringNames&) = delete;
    std::atomic<int64_t>& since;
};

} // namespace

bool CompletionFolderCache::read(const std::filesystem::path& folder,
                                 const CompletionCancel& cancel) {
    begin(folder);
    // Counted even when the folder then fails to open.
    reads_.fetch_add(1);
    const GatheringNames gathering(reading_since_);
    // The clock is read before the folder, so trusted_ compares change times against a moment no
    // later than the reading.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    struct stat st {};
    // fdopendir did not take the descriptor, so it is closed here. After success, closedir in
    // DirCloser closes it, and nothing else may.
    if (!dir) {
        ::close(fd);
        return false;
    }
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    dev_ = static_cast<uint64_t>(st.st_dev);
    ino_ = static_cast<uint64_t>(st.st_ino);
    mtime_ns_ = nanoseconds(st.st_mtim);
    ctime_ns_ = nanoseconds(st.st_ctim);
    // Example: an mtime of 10.000 s read at 10.030 s gives 10.050 < 10.030, false. current then
    // refuses these names, and the next key reads the folder again.
    trusted_ = std::max(mtime_ns_, ctime_ns_) + kUnsettledNs < nanoseconds(now);
    std::string lowered;
    size_t read = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Cancel is asked once per 1024 entries, counting "." and ".." too. On cancel, begin drops
        // the partial names.
        if (cancel && ++read % 1024 == 0 && cancel()) {
            begin(folder);
            return false;
        }
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        add(raw, entry_is_dir(dir.get(), *entry), lowered);
    }
    order_names();
    return true;
}

bool CompletionFolderCache::take(const ShownListing& shown, const CompletionCancel& cancel) {
    begin(shown.folder);
    const GatheringNames gathering(reading_since_);
    const folder::Listing& listing = *shown.entries;
    // Every name gets a slot; the byte reserve below is sized by a first pass over the raw names.
    names_.reserve(listing.size());
    size_t name_bytes = 0;
    for (size_t row = 0; row < listing.size(); ++row) {
        name_bytes += listing.raw_name(row).size();
    }
    bytes_.reserve(name_bytes + name_bytes / 4); // and the lower-cased forms of a few
    std::string lowered;
    for (size_t row = 0; row < listing.size(); ++row) {
        // Asked after rows 1023, 2047 and so on. The partial names are dropped the same way as in
        // read.
        if (cancel && (row + 1) % 1024 == 0 && cancel()) {
            begin(shown.folder);
            return false;
        }
        const std::string_view raw = listing.raw_name(row);
        bool is_dir = listing.is_dir(row);
        if (listing.is_link(row)) {
            // The listing tells the link's own type; completion goes on into what it points to.
            struct stat st {};
            // A dangling link, or one whose stat fails, is treated as not a folder.
            is_dir =
                ::stat((shown.folder / std::string(raw)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        add(raw, is_dir, lowered);
    }
    order_names();
    // Set only after a full gather, together with the weak listing, so holds recognises exactly
    // this listing.
    from_listing_ = true;
    listing_ = shown.entries;
    return true;
}

std::optional<std::chrono::steady_clock::time_point> CompletionFolderCache::reading_since() const {
    const int64_t since = reading_since_.load();
    if (since == 0) {
        return std::nullopt;
    }
    // The count was stored from steady_clock in GatheringNames, so it converts back to a time
    // point of the same clock.
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since));
}

std::vector<PathMatch>
CompletionFolderCache::matches(std::string_view text,
                               const std::optional<std::filesystem::path>& home, size_t limit,
                               const CompletionCancel& cancel, const ShownListing* shown) {
    const auto [folder, prefix] = split_typed(text, home);
    const bool hidden_typed = prefix.starts_with('.');
    // When the window hides hidden items, a typed name starting with "." cannot be found in its
    // listing, so the folder is read instead.
    const bool from_shown = shown != nullptr && shown->entries &&
                            morv_base::same_path(folder, shown->folder) &&
                            (shown->order.show_hidden || !hidden_typed);
    if (from_shown && shown->order.key == folder::SortKey::Name) {
        // The links of the listing are found even when limit is 0, and kept for later keys.
        if (!sorted_.take(shown->folder, shown->entries, cancel) || limit == 0) {
            return {};
        }
        std::vector<PathMatch> matches;
        for (const auto& [row, is_dir] : sorted_.matches(*shown->entries, shown->order.descending,
                                                         lower_case(prefix), hidden_typed, limit)) {
            const std::string_view raw = shown->entries->raw_name(row);
            matches.push_back(
                PathMatch{morv_base::lossy_utf8(raw), is_dir, folder / std::string(raw)});
        }
        return matches;
    }
    // A listing or read already held is reused; otherwise names are taken from the window's
    // listing or read from disk. A failure, including a cancel, gives no matches.
    if (from_shown ? !holds(*shown) && !take(*shown, cancel)
                   : !current(folder) && !read(folder, cancel)) {
        return {};
    }
    if (limit == 0) {
        return {};
    }
    const std::string lower_prefix = lower_case(prefix);
    // The matches are the names from the first that sorts at or after the prefix on, while
    // they begin with it: among the folders, then among the other items.
    std::vector<PathMatch> matches;
    // One pass over folders, then one over other items; the limit counts across both. In the
    // comparator, an entry of the other group lies before exactly when it is a folder, mirroring
    // the sort in order_names.
    for (const bool dirs : {true, false}) {
        auto at = std::lower_bound(order_.begin(), order_.end(), std::string_view(lower_prefix),
                                   [&](uint32_t i, std::string_view wanted) {
                                       if (names_[i].is_dir != dirs) {
                                           return names_[i].is_dir;
                                       }
                                       return lowered_of(i) < wanted;
                                   });
        for (; at != order_.end() && matches.size() < limit; ++at) {
            const Name& name = names_[*at];
            // Matching names are contiguous, so the first name from the other group or without the
            // prefix ends the pass.
            if (name.is_dir != dirs || !lowered_of(*at).starts_with(lower_prefix)) {
                break;
            }
            const std::string_view raw = raw_of(*at);
            // Hidden names still sort among the matches, so they are skipped without ending the
            // pass.
            if (raw.starts_with('.') && !hidden_typed) {
                continue;
            }
            matches.push_back(
                PathMatch{morv_base::lossy_utf8(raw), name.is_dir, folder / std::string(raw)});
        }
    }
    return matches;
}

std::filesystem::path completion_folder(std::string_view text,
                                        const std::optional<std::filesystem::path>& home,
                                        const std::filesystem::path& base) {
    // The same resolved text that complete_path passes on is split, so this folder is the one the
    // suggestions are drawn from.
    return split_typed(resolved_text(text, home, base), home).first;
}

std::vector<morv_ui::Suggestion> path_completions(std::string_view text,
                                                  const std::optional<std::filesystem::path>& home,
                                                  const CompletionCancel& cancel,
                                                  CompletionFolderCache* cache,
                                                  const ShownListing* shown) {
    // Without a cache, a local one reads the folder for this call only.
    CompletionFolderCache once;
    std::vector<PathMatch> matches =
        (cache != nullptr ? *cache : once).matches(text, home, kMaxPathCompletions, cancel, shown);
    std::vector<morv_ui::Suggestion> suggestions;
    suggestions.reserve(matches.size());
    for (auto& match : matches) {
        std::string value = display_path(match.path, home);
        // A "/" is added to folders unless display_path already ended the value with one.
        if (match.is_dir && !value.ends_with('/')) {
            value.push_back('/');
        }
        suggestions.push_back(morv_ui::Suggestion{
            std::move(value), match.name, morv_ui::icons::icon_for_path(match.path, match.is_dir)});
    }
    return suggestions;
}

std::vector<morv_ui::Suggestion>
complete_path(std::string_view text, const std::optional<std::filesystem::path>& home,
              const std::filesystem::path& base, const CompletionCancel& cancel,
              CompletionFolderCache* cache, const ShownListing* shown) {
    // The text is resolved against base first, so an empty text or "~" ends in "/" and lists that
    // folder whole.
    return path_completions(resolved_text(text, home, base), home, cancel, cache, shown);
}

} // namespace file_explorer::pathbar
