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
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <unordered_map>

namespace file_explorer {
namespace {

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

FileEntry entry_for(int dir_fd, const std::filesystem::path& folder, const char* raw_name,
                    bool read_attributes) {
    FileEntry entry;
    entry.path = folder / raw_name;
    entry.name = morv_base::lossy_utf8(raw_name);
    entry.mime = mime_for_name(raw_name);
    struct stat st {};
    if (::fstatat(dir_fd, raw_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.is_dir = S_ISDIR(st.st_mode);
        entry.size = static_cast<uint64_t>(st.st_size);
        entry.modified =
            local_date_time(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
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
    std::vector<FileEntry> entries;
    entries.reserve(names.size());
    for (const auto& raw : names) {
        entries.push_back(entry_for(fd, folder, raw.c_str(), read_attributes));
    }
    return entries;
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

int compare_by_key(SortKey key, const FileEntry& a, const FileEntry& b, const std::string* la,
                   const std::string* lb) {
    switch (key) {
    case SortKey::Name: {
        std::string owned_a, owned_b;
        if (la == nullptr) {
            owned_a = lower_name(a.name);
            owned_b = lower_name(b.name);
            la = &owned_a;
            lb = &owned_b;
        }
        int c = la->compare(*lb);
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

int compare_full(SortKey key, bool descending, const FileEntry& a, const FileEntry& b,
                 const std::string* la, const std::string* lb) {
    if (a.is_dir != b.is_dir) {
        return a.is_dir ? -1 : 1;
    }
    int c = compare_by_key(key, a, b, la, lb);
    return descending ? -c : c;
}

} // namespace

int compare_entries(SortKey key, bool descending, const FileEntry& a, const FileEntry& b) {
    return compare_full(key, descending, a, b, nullptr, nullptr);
}

void sort_entries(SortKey key, bool descending, std::vector<FileEntry>& entries) {
    if (entries.size() < 2) {
        return;
    }
    // Lower-casing is the costly part of a name sort: do it once per entry, not per compare.
    std::vector<std::string> lowered;
    if (key == SortKey::Name) {
        lowered.reserve(entries.size());
        for (const auto& e : entries) {
            lowered.push_back(lower_name(e.name));
        }
    }
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
        const std::string* li = lowered.empty() ? nullptr : &lowered[i];
        const std::string* lj = lowered.empty() ? nullptr : &lowered[j];
        return compare_full(key, descending, entries[i], entries[j], li, lj) < 0;
    });
    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    for (size_t i : order) {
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
