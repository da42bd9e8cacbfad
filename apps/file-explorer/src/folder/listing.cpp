#include "folder/listing.hpp"

#include "folder/xattr.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/sysdirs.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <unordered_map>

namespace file_explorer::folder {
using i18n::LocalDateTime;
namespace {

// The cores the kernel lists as online, read once: asking costs a file read each time.
size_t cores() {
    static const size_t count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

// Parallel reading: items per block, items that make a helper thread worth its start, and
// the most helpers.
constexpr size_t kBlock = 256;
constexpr size_t kItemsPerThread = 4096;
constexpr size_t kMaxHelpers = 3;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

thread_local const std::atomic<bool>* t_cancel = nullptr;

// Reads the metadata of one listed item into its row; with `records`, also collects its
// per-item records (kept apart: rows are filled by several threads, records added by one).
void read_item(int dir_fd, Listing& listing, size_t row, bool read_attributes,
               std::vector<std::pair<size_t, ItemRecords>>& records) {
    // The item's own metadata (a link is not followed), only the fields shown, and without
    // asking a network file system to fetch fresh values. Names from the system are at most
    // NAME_MAX bytes; the copy ends them with the NUL the call needs.
    const std::string raw(listing.raw_name(row));
    struct statx st {};
    constexpr unsigned kWanted = STATX_TYPE | STATX_SIZE | STATX_MTIME;
    bool is_dir = false;
    if (::statx(dir_fd, raw.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                kWanted, &st) == 0) {
        is_dir = (st.stx_mask & STATX_TYPE) != 0 && S_ISDIR(st.stx_mode);
        std::optional<std::pair<int64_t, uint32_t>> modified;
        if ((st.stx_mask & STATX_MTIME) != 0) {
            modified = std::pair(static_cast<int64_t>(st.stx_mtime.tv_sec), st.stx_mtime.tv_nsec);
        }
        listing.set_metadata(row, is_dir, (st.stx_mask & STATX_SIZE) != 0 ? st.stx_size : 0,
                             modified);
        if ((st.stx_mask & STATX_TYPE) != 0 && S_ISLNK(st.stx_mode)) {
            listing.set_link(row);
        }
    }
    if (read_attributes) {
        // One name-list call per item; only the attributes present are read.
        ItemRecords found = load_item_records(listing.folder() / raw, is_dir);
        if (found.content_hash || found.record_id || found.availability || found.share ||
            found.history || found.metadata) {
            records.emplace_back(row, std::move(found));
        } else {
            // The common case, a sync word alone, goes into the row here: a record of every
            // item collected first would cost hundreds of bytes each in a large folder.
            listing.set_sync(row, found.sync);
        }
    }
}

} // namespace

std::string mime_for_path(std::string_view path) {
    return mime_for_name(morv_base::last_component(path));
}

std::string mime_for_name(std::string_view name) {
    return std::string(mime_text(mime_index_for_name(name)));
}

std::expected<Listing, std::string> list_entries(const std::filesystem::path& folder,
                                                 bool read_attributes) {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    const int fd = ::dirfd(dir.get());
    // Names first, into the listing's one block of names; then the metadata of each item.
    Listing listing(folder);
    while (true) {
        errno = 0;
        struct dirent* item = ::readdir(dir.get());
        if (item == nullptr) {
            // The end, or a read error: a listing cut short is the folder's load error, never
            // a partial list shown as if complete.
            if (errno != 0) {
                return std::unexpected(std::string(std::strerror(errno)));
            }
            break;
        }
        const char* raw = item->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) {
            continue;
        }
        listing.add_item(raw);
    }
    const size_t count = listing.size();
    const std::atomic<bool>* cancel = t_cancel;
    // Items are handed out in blocks: each thread takes the next block until none is left.
    std::atomic<size_t> next{0};
    std::mutex records_mutex;
    std::vector<std::pair<size_t, ItemRecords>> records;
    auto work = [&] {
        std::vector<std::pair<size_t, ItemRecords>> found;
        while (!(cancel != nullptr && cancel->load(std::memory_order_relaxed))) {
            const size_t begin = next.fetch_add(kBlock);
            if (begin >= count) {
                break;
            }
            const size_t end = std::min(begin + kBlock, count);
            for (size_t i = begin; i < end; ++i) {
                read_item(fd, listing, i, read_attributes, found);
            }
        }
        std::lock_guard lock(records_mutex);
        std::move(found.begin(), found.end(), std::back_inserter(records));
    };
    // The kernel answers metadata requests of different items in parallel: a large folder
    // is read by a few threads (and the calling one). A thread that can't start leaves its
    // share to the others.
    std::vector<std::jthread> helpers;
    const size_t wanted = count / kItemsPerThread;
    for (size_t i = 0; i < std::min({wanted, cores() - 1, kMaxHelpers}); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    helpers.clear(); // joins
    if (cancel != nullptr && cancel->load()) {
        return std::unexpected(std::string("the listing was cancelled"));
    }
    for (auto& [row, found] : records) {
        listing.set_records(row, std::move(found));
    }
    return listing;
}

std::expected<void, std::string>
add_named_items(Listing& listing, std::span<const std::string> names, bool read_attributes) {
    const int fd = ::open(listing.folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::vector<std::pair<size_t, ItemRecords>> records;
    for (const std::string& name : names) {
        // Only a plain item name of this folder; what the kernel named is one, but be sure.
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            continue; // removed, or renamed away
        }
        read_item(fd, listing, listing.add_item(name), read_attributes, records);
    }
    ::close(fd);
    for (auto& [row, found] : records) {
        listing.set_records(row, std::move(found));
    }
    return {};
}

std::expected<Listing, std::string> list_directory(const std::filesystem::path& folder) {
    return list_entries(folder, is_in_workspace(folder));
}

ListingCancel::ListingCancel(const std::atomic<bool>& flag) : previous_(t_cancel) {
    t_cancel = &flag;
}

ListingCancel::~ListingCancel() {
    t_cancel = previous_;
}

bool listing_cancelled() {
    return t_cancel != nullptr && t_cancel->load(std::memory_order_relaxed);
}

bool is_under_any_root(const std::filesystem::path& path, const Roots& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const auto& root) { return morv_base::is_same_or_under(path, root); });
}

bool is_in_workspace(const std::filesystem::path& path) {
    return is_under_any_root(path, workspace_roots());
}

Roots parse_root_list(std::string_view text) {
    Roots roots;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find(':', i);
        if (j == std::string_view::npos) {
            j = text.size();
        }
        std::string piece(text.substr(i, j - i));
        // A relative root would depend on whichever folder the program was started in.
        if (!piece.empty() && piece.front() == '/' && path_exists(piece)) {
            roots.emplace_back(piece);
        }
        i = j + 1;
    }
    return roots;
}

Roots workspace_roots() {
    if (auto value = env_text("MORV_WORKSPACE_ROOTS")) {
        return parse_root_list(*value);
    }
    Roots roots;
    if (path_exists("/var/workspace")) {
        roots.emplace_back("/var/workspace");
    }
    if (auto home = user_home_dir()) {
        auto shared = *home / "Shared";
        if (path_exists(shared) && std::none_of(roots.begin(), roots.end(),
                                                [&](auto& r) { return same_path(r, shared); })) {
            roots.push_back(shared);
        }
    }
    return roots;
}

std::filesystem::path start_folder() {
    auto roots = workspace_roots();
    if (!roots.empty()) {
        return roots.front();
    }
    if (!env_text("MORV_WORKSPACE_ROOTS") && path_exists("/workspace")) {
        return "/workspace";
    }
    if (auto home = user_home_dir()) {
        return *home;
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) {
        return cwd;
    }
    return "/";
}

std::optional<std::filesystem::path> user_home_dir() {
    if (auto home = morv_ui::sysdirs::user_home_override()) {
        return home;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home);
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

std::string display_path(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>& home) {
    if (home) {
        auto p = morv_base::path_components(path.native());
        auto h = morv_base::path_components(home->native());
        if (p == h) {
            return "~";
        }
        if (morv_base::is_same_or_under(path, *home)) {
            std::string rest;
            for (size_t i = h.size(); i < p.size(); ++i) {
                if (!rest.empty()) {
                    rest.push_back('/');
                }
                rest += p[i];
            }
            return "~/" + morv_base::lossy_utf8(rest);
        }
    }
    return morv_base::lossy_utf8(path.native());
}

std::string workspace_root_label(const std::filesystem::path& root) {
    std::string last = morv_base::last_component(root.native());
    if (last.empty()) {
        return i18n::message("files-place-workspace");
    }
    return morv_base::lossy_utf8(last);
}

std::optional<std::filesystem::path> root_containing(const std::filesystem::path& path,
                                                     const Roots& roots) {
    std::optional<std::filesystem::path> best;
    for (const auto& root : roots) {
        if (!morv_base::is_same_or_under(path, root)) {
            continue;
        }
        if (!best || root.native().size() >= best->native().size()) {
            best = root;
        }
    }
    return best;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return morv_base::same_path(a, b);
}

namespace {

std::string lower_name(const std::string& name) {
    std::string out;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

unsigned char ascii_lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// A name's sort key: its bytes lower-cased. Plain ASCII names are lower-cased while comparing
// (no copy); other names point at their full Unicode lower-casing. The first eight key bytes,
// packed big-endian, settle most comparisons in one step. Three words: a sort of 100,000 names
// holds one per name.
struct NameKey {
    const char* data = nullptr;
    uint32_t size = 0;
    bool fold_ascii = false;
    uint64_t prefix = 0;

    NameKey() = default;
    NameKey(std::string_view bytes, bool fold)
        : data(bytes.data()), size(static_cast<uint32_t>(bytes.size())), fold_ascii(fold) {
        prefix = 0;
        for (size_t i = 0; i < 8; ++i) {
            prefix = (prefix << 8) | (i < size ? at(i) : 0u);
        }
    }
    unsigned char at(size_t i) const {
        const auto c = static_cast<unsigned char>(data[i]);
        return fold_ascii ? ascii_lower(c) : c;
    }
};
static_assert(sizeof(NameKey) == 24);

int compare_keys(const NameKey& a, const NameKey& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix ? -1 : 1;
    }
    const size_t n = std::min(a.size, b.size);
    for (size_t i = 8; i < n; ++i) {
        const unsigned char x = a.at(i), y = b.at(i);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
}

int compare_by_key(SortKey key, const FileEntry& a, const FileEntry& b) {
    switch (key) {
    case SortKey::Name: {
        const std::string la = lower_name(a.name), lb = lower_name(b.name);
        const int c = la.compare(lb);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case SortKey::Size:
        return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    case SortKey::Modified:
        if (!a.modified || !b.modified) {
            return a.modified ? 1 : (b.modified ? -1 : 0);
        }
        return a.modified->compare_local(*b.modified);
    case SortKey::Type: {
        int c = a.mime.compare(b.mime);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

template <typename T> int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_times(const std::optional<LocalDateTime>& a, const std::optional<LocalDateTime>& b) {
    if (!a || !b) {
        return a ? 1 : (b ? -1 : 0);
    }
    return a->compare_local(*b);
}

// The stable order of n items under the key, folders first: each item's key is made once
// (`name_of`, `size_of`, `time_of`, `mime_of` by index), then only indices move.
template <typename IsDir, typename NameOf, typename SizeOf, typename TimeOf, typename MimeOf>
std::vector<uint32_t> sorted_order(size_t n, SortKey key, bool descending, SortKeyCache* cache,
                                   IsDir is_dir, NameOf name_of, SizeOf size_of, TimeOf time_of,
                                   MimeOf mime_of) {
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<uint8_t> dirs(n);
    for (size_t i = 0; i < n; ++i) {
        dirs[i] = is_dir(i) ? 1 : 0;
    }
    auto sort_by = [&](auto compare_key) {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
            if (dirs[i] != dirs[j]) {
                return dirs[i] > dirs[j];
            }
            const int c = compare_key(i, j);
            return (descending ? -c : c) < 0;
        });
    };
    switch (key) {
    case SortKey::Name: {
        // Lower-casing is the costly part of a name sort: plain ASCII names are folded while
        // comparing, the others once per name (and kept in the cache for the next listing).
        SortKeyCache local;
        SortKeyCache& keys_of = cache != nullptr ? *cache : local;
        keys_of.make_room(n);
        std::vector<NameKey> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const std::string_view name = name_of(i);
            keys[i] = is_ascii(name) ? NameKey(name, true) : NameKey(keys_of.lowered(name), false);
        }
        sort_by([&](uint32_t i, uint32_t j) { return compare_keys(keys[i], keys[j]); });
        break;
    }
    case SortKey::Size: {
        std::vector<uint64_t> sizes(n);
        for (size_t i = 0; i < n; ++i) {
            sizes[i] = size_of(i);
        }
        sort_by([&](uint32_t i, uint32_t j) { return three_way(sizes[i], sizes[j]); });
        break;
    }
    case SortKey::Modified: {
        std::vector<std::optional<LocalDateTime>> times(n);
        for (size_t i = 0; i < n; ++i) {
            times[i] = time_of(i);
        }
        sort_by([&](uint32_t i, uint32_t j) { return compare_times(times[i], times[j]); });
        break;
    }
    case SortKey::Type: {
        std::vector<std::string_view> types(n);
        for (size_t i = 0; i < n; ++i) {
            types[i] = mime_of(i);
        }
        sort_by([&](uint32_t i, uint32_t j) { return three_way(types[i], types[j]); });
        break;
    }
    }
    return order;
}

} // namespace

const std::string& SortKeyCache::lowered(std::string_view name) {
    if (auto it = keys_.find(name); it != keys_.end()) {
        return it->second;
    }
    return keys_.emplace(std::string(name), lower_name(std::string(name))).first->second;
}

void SortKeyCache::make_room(size_t upcoming) {
    // Keys handed out stay valid until this is called again: it only ever runs before a sort.
    constexpr size_t kLimit = 1 << 16;
    if (keys_.size() + upcoming > kLimit) {
        keys_.clear();
    }
}

int compare_entries(SortKey key, bool descending, const FileEntry& a, const FileEntry& b) {
    if (a.is_dir != b.is_dir) {
        return a.is_dir ? -1 : 1;
    }
    const int c = compare_by_key(key, a, b);
    return descending ? -c : c;
}

void sort_entries(SortKey key, bool descending, std::vector<FileEntry>& entries,
                  SortKeyCache* cache) {
    if (entries.size() < 2) {
        return;
    }
    const auto order = sorted_order(
        entries.size(), key, descending, cache, [&](size_t i) { return entries[i].is_dir; },
        [&](size_t i) { return std::string_view(entries[i].name); },
        [&](size_t i) { return entries[i].size; }, [&](size_t i) { return entries[i].modified; },
        [&](size_t i) { return std::string_view(entries[i].mime); });
    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    for (uint32_t i : order) {
        sorted.push_back(std::move(entries[i]));
    }
    entries = std::move(sorted);
}

void sort_entries(SortKey key, bool descending, Listing& entries, SortKeyCache* cache) {
    if (entries.size() < 2) {
        return;
    }
    // Shown names that differ from the raw bytes (not UTF-8) are made once, kept here.
    std::unordered_map<size_t, std::string> shown;
    const auto order = sorted_order(
        entries.size(), key, descending, cache, [&](size_t i) { return entries.is_dir(i); },
        [&](size_t i) -> std::string_view {
            if (entries.name_is_raw(i)) {
                return entries.raw_name(i);
            }
            return shown.emplace(i, entries.name(i)).first->second;
        },
        [&](size_t i) { return entries.size_of(i); }, [&](size_t i) { return entries.modified(i); },
        [&](size_t i) { return entries.mime(i); });
    entries.reorder(order);
}

namespace {

// The name keys of a listing's rows, each made when a comparison first needs it.
class RowNameKeys {
public:
    RowNameKeys(const Listing& listing, SortKeyCache& cache) : listing_(listing), cache_(cache) {}

    const NameKey& operator()(size_t row) {
        if (auto it = keys_.find(row); it != keys_.end()) {
            return it->second;
        }
        const std::string_view name =
            listing_.name_is_raw(row)
                ? listing_.raw_name(row)
                : std::string_view(shown_.emplace(row, listing_.name(row)).first->second);
        const NameKey k =
            is_ascii(name) ? NameKey(name, true) : NameKey(cache_.lowered(name), false);
        return keys_.emplace(row, k).first->second;
    }

private:
    const Listing& listing_;
    SortKeyCache& cache_;
    // Node-based: the keys' views into the shown names stay valid as more are added.
    std::unordered_map<size_t, std::string> shown_;
    std::unordered_map<size_t, NameKey> keys_;
};

} // namespace

SplicedListing splice_sorted(SortKey key, bool descending, const Listing& shown,
                             std::span<const uint32_t> removed, const Listing& fresh,
                             SortKeyCache* cache) {
    SortKeyCache local;
    SortKeyCache& keys_of = cache != nullptr ? *cache : local;
    keys_of.make_room(64 * (fresh.size() + 1));
    RowNameKeys shown_keys(shown, keys_of), fresh_keys(fresh, keys_of);
    // Negative, zero or positive as row a of listing `la` sorts before, with or after row b of
    // listing `lb`: folders first, then the key in its direction.
    auto compare = [&](const Listing& la, RowNameKeys& ka, size_t a, const Listing& lb,
                       RowNameKeys& kb, size_t b) {
        const bool da = la.is_dir(a), db = lb.is_dir(b);
        if (da != db) {
            return da ? -1 : 1;
        }
        int c = 0;
        switch (key) {
        case SortKey::Name:
            c = compare_keys(ka(a), kb(b));
            break;
        case SortKey::Size:
            c = three_way(la.size_of(a), lb.size_of(b));
            break;
        case SortKey::Modified:
            c = compare_times(la.modified(a), lb.modified(b));
            break;
        case SortKey::Type:
            c = three_way(la.mime(a), lb.mime(b));
            break;
        }
        return descending ? -c : c;
    };
    // The new rows in their order among themselves (ties keep the order they were read in).
    std::vector<uint32_t> order(fresh.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return compare(fresh, fresh_keys, a, fresh, fresh_keys, b) < 0;
    });
    Listing sorted_fresh = fresh;
    sorted_fresh.reorder(order);
    RowNameKeys sorted_keys(sorted_fresh, keys_of);
    // Each goes before the first row shown that sorts after it. The rows taken out are still
    // in `shown`, in their places: searching among all rows finds the same place as searching
    // among the rows kept.
    std::vector<uint32_t> before(sorted_fresh.size());
    size_t lo = 0;
    for (size_t k = 0; k < sorted_fresh.size(); ++k) {
        size_t hi = shown.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (compare(sorted_fresh, sorted_keys, k, shown, shown_keys, mid) < 0) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        before[k] = static_cast<uint32_t>(lo);
    }
    return shown.spliced(removed, sorted_fresh, before);
}

std::optional<size_t> find_sorted_name(SortKey key, bool descending, const Listing& entries,
                                       std::string_view raw_name, SortKeyCache* cache) {
    const size_t n = entries.size();
    if (key != SortKey::Name) {
        for (size_t i = 0; i < n; ++i) {
            if (entries.raw_name(i) == raw_name) {
                return i;
            }
        }
        return std::nullopt;
    }
    // The key of the name as sort_entries makes it: from the shown name.
    SortKeyCache local;
    SortKeyCache& keys_of = cache != nullptr ? *cache : local;
    keys_of.make_room(64);
    const std::string shown_name = morv_base::lossy_utf8(raw_name);
    auto key_of = [&](std::string_view name) {
        return is_ascii(name) ? NameKey(name, true) : NameKey(keys_of.lowered(name), false);
    };
    const NameKey wanted = key_of(shown_name);
    std::string row_name;
    auto row_key = [&](size_t i) {
        if (entries.name_is_raw(i)) {
            return key_of(entries.raw_name(i));
        }
        row_name = entries.name(i);
        return key_of(row_name);
    };
    // The key comparison of the row with the name, in the listing's direction.
    auto order_of = [&](size_t i) {
        const int c = compare_keys(row_key(i), wanted);
        return descending ? -c : c;
    };
    // Folders come first: the name is looked for among the folders, then among the others.
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (entries.is_dir(mid)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const size_t folders_end = lo;
    for (const auto& [begin, end] : {std::pair<size_t, size_t>{0, folders_end}, {folders_end, n}}) {
        size_t first = begin, last = end;
        while (first < last) { // the first row not before the name
            const size_t mid = first + (last - first) / 2;
            if (order_of(mid) < 0) {
                first = mid + 1;
            } else {
                last = mid;
            }
        }
        for (size_t i = first; i < end && order_of(i) == 0; ++i) {
            if (entries.raw_name(i) == raw_name) {
                return i;
            }
        }
    }
    return std::nullopt;
}

bool is_visible_entry(const FileEntry& entry) {
    return entry.name.empty() || entry.name[0] != '.';
}

void drop_hidden(Listing& entries) {
    entries.keep_rows([&](size_t row) { return !entries.is_hidden(row); });
}

std::optional<std::string> load_thumbnail_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, "user.morv.thumb");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace file_explorer::folder
