#include "folder/listing.hpp"

#include "folder/xattr.hpp"
#include "i18n/i18n.hpp"
#include "morv_base/path_components.hpp"
#include "morv_base/utf8.hpp"

#include <morv_ui/sysdirs.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <unordered_map>

namespace file_explorer {
namespace {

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

FileEntry entry_for(int dir_fd, const std::filesystem::path& folder, const char* raw_name,
                    bool read_attributes) {
    FileEntry entry;
    entry.path = folder / raw_name;
    entry.name = morv_base::lossy_utf8(raw_name);
    entry.mime = mime_for_name(raw_name);
    // The item's own metadata (a link is not followed), only the fields shown, and without
    // asking a network file system to fetch fresh values.
    struct statx st {};
    constexpr unsigned kWanted = STATX_TYPE | STATX_SIZE | STATX_MTIME;
    if (::statx(dir_fd, raw_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                kWanted, &st) == 0) {
        entry.is_dir = (st.stx_mask & STATX_TYPE) != 0 && S_ISDIR(st.stx_mode);
        entry.size = (st.stx_mask & STATX_SIZE) != 0 ? st.stx_size : 0;
        if ((st.stx_mask & STATX_MTIME) != 0) {
            entry.modified = local_date_time(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
        }
    }
    if (read_attributes) {
        // One name-list call per item; only the attributes present are read.
        ItemRecords records = load_item_records(entry.path, entry.is_dir);
        entry.sync = records.sync;
        entry.content_hash = records.content_hash;
        entry.record_id = records.record_id;
        entry.availability = std::move(records.availability);
        entry.share = std::move(records.share);
        entry.history = std::move(records.history);
        entry.metadata = std::move(records.metadata);
    }
    return entry;
}

const std::unordered_map<std::string_view, std::string_view>& mime_table() {
    static const std::unordered_map<std::string_view, std::string_view> table = {
        {"txt", "text/plain"},
        {"text", "text/plain"},
        {"log", "text/plain"},
        {"md", "text/markdown"},
        {"markdown", "text/markdown"},
        {"csv", "text/csv"},
        {"tsv", "text/tab-separated-values"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"xml", "text/xml"},
        {"ics", "text/calendar"},
        {"vcf", "text/vcard"},
        {"c", "text/x-c"},
        {"h", "text/x-c"},
        {"cpp", "text/x-c++"},
        {"cc", "text/x-c++"},
        {"hpp", "text/x-c++"},
        {"py", "text/x-python"},
        {"rs", "text/x-rust"},
        {"sh", "application/x-sh"},
        {"json", "application/json"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"tar", "application/x-tar"},
        {"gz", "application/gzip"},
        {"tgz", "application/gzip"},
        {"bz2", "application/x-bzip2"},
        {"xz", "application/x-xz"},
        {"7z", "application/x-7z-compressed"},
        {"rar", "application/vnd.rar"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"odp", "application/vnd.oasis.opendocument.presentation"},
        {"rtf", "application/rtf"},
        {"epub", "application/epub+zip"},
        {"wasm", "application/wasm"},
        {"deb", "application/vnd.debian.binary-package"},
        {"iso", "application/x-iso9660-image"},
        {"jar", "application/java-archive"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"ico", "image/vnd.microsoft.icon"},
        {"heic", "image/heic"},
        {"avif", "image/avif"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},
        {"flac", "audio/flac"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},
        {"opus", "audio/opus"},
        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},
        {"mkv", "video/x-matroska"},
        {"webm", "video/webm"},
        {"avi", "video/x-msvideo"},
        {"mov", "video/quicktime"},
        {"ogv", "video/ogg"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
    };
    return table;
}

} // namespace

std::string mime_for_path(std::string_view path) {
    return mime_for_name(morv_base::last_component(path));
}

std::string mime_for_name(std::string_view name) {
    static constexpr std::string_view kUnknown = "application/octet-stream";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return std::string(kUnknown);
    }
    std::string ext(name.substr(dot + 1));
    if (!morv_base::is_valid_utf8(ext)) {
        return std::string(kUnknown);
    }
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto& table = mime_table();
    auto it = table.find(ext);
    return std::string(it == table.end() ? kUnknown : it->second);
}

std::expected<std::vector<FileEntry>, std::string> list_entries(const std::filesystem::path& folder,
                                                                bool read_attributes) {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    const int fd = ::dirfd(dir.get());
    // Names first, so the entries are built in place without moving them as the list grows.
    std::vector<std::string> names;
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
        names.emplace_back(raw);
    }
    std::vector<FileEntry> entries(names.size());
    const std::atomic<bool>* cancel = t_cancel;
    // Items are handed out in blocks: each thread takes the next block until none is left.
    std::atomic<size_t> next{0};
    auto work = [&] {
        while (!(cancel != nullptr && cancel->load(std::memory_order_relaxed))) {
            const size_t begin = next.fetch_add(kBlock);
            if (begin >= names.size()) {
                return;
            }
            const size_t end = std::min(begin + kBlock, names.size());
            for (size_t i = begin; i < end; ++i) {
                entries[i] = entry_for(fd, folder, names[i].c_str(), read_attributes);
            }
        }
    };
    // The kernel answers metadata requests of different items in parallel: a large folder
    // is read by a few threads (and the calling one). A thread that can't start leaves its
    // share to the others.
    std::vector<std::jthread> helpers;
    const size_t wanted = names.size() / kItemsPerThread;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (size_t i = 0; i < std::min({wanted, cores - 1, kMaxHelpers}); ++i) {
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
    return entries;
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

std::expected<std::vector<FileEntry>, std::string>
list_directory(const std::filesystem::path& folder) {
    return list_entries(folder, is_in_workspace(folder));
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
// packed big-endian, settle most comparisons in one step.
struct NameKey {
    std::string_view bytes;
    bool fold_ascii = false;
    uint64_t prefix = 0;

    unsigned char at(size_t i) const {
        const auto c = static_cast<unsigned char>(bytes[i]);
        return fold_ascii ? ascii_lower(c) : c;
    }
    void pack() {
        prefix = 0;
        for (size_t i = 0; i < 8; ++i) {
            prefix = (prefix << 8) | (i < bytes.size() ? at(i) : 0u);
        }
    }
};

int compare_keys(const NameKey& a, const NameKey& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix ? -1 : 1;
    }
    const size_t n = std::min(a.bytes.size(), b.bytes.size());
    for (size_t i = 8; i < n; ++i) {
        const unsigned char x = a.at(i), y = b.at(i);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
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

} // namespace

const std::string& SortKeyCache::lowered(const std::string& name) {
    if (auto it = keys_.find(name); it != keys_.end()) {
        return it->second;
    }
    return keys_.emplace(name, lower_name(name)).first->second;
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
    std::vector<uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    auto folder_first = [&](uint32_t i, uint32_t j) {
        return entries[i].is_dir != entries[j].is_dir ? (entries[i].is_dir ? -1 : 1) : 0;
    };
    if (key == SortKey::Name) {
        // Keys are made once per name: lower-casing is the costly part of a name sort.
        SortKeyCache local;
        SortKeyCache& keys_of = cache != nullptr ? *cache : local;
        keys_of.make_room(entries.size());
        std::vector<NameKey> keys(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string& name = entries[i].name;
            if (is_ascii(name)) {
                keys[i] = NameKey{name, true};
            } else {
                keys[i] = NameKey{keys_of.lowered(name), false};
            }
            keys[i].pack();
        }
        std::stable_sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
            int c = folder_first(i, j);
            if (c == 0) {
                const int k = compare_keys(keys[i], keys[j]);
                c = descending ? -k : k;
            }
            return c < 0;
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
            return compare_entries(key, descending, entries[i], entries[j]) < 0;
        });
    }
    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    for (uint32_t i : order) {
        sorted.push_back(std::move(entries[i]));
    }
    entries = std::move(sorted);
}

bool is_visible_entry(const FileEntry& entry) {
    return entry.name.empty() || entry.name[0] != '.';
}

std::optional<std::string> load_thumbnail_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, "user.morv.thumb");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace file_explorer
