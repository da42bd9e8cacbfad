// Browsing an archive as a read-only folder: its entry list, the children of one inner folder,
// the archive that contains a path, and a small cache so that listing an unchanged archive
// again costs one stat instead of a full read (a .tar.gz must be decompressed to be listed).
#include "archive/archive.hpp"
#include "archive/internal.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace file_explorer::archive {
using folder::FileEntry;

std::expected<std::vector<ArchiveEntry>, std::string>
read_archive_entries(const std::filesystem::path& archive) {
    const detail::ArchiveKind kind = detail::archive_kind(archive);
    detail::ScopedUtf8Locale utf8_names;
    auto reader = detail::open_archive_reader(archive, kind);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    std::vector<ArchiveEntry> entries;
    entries.reserve(4096);
    uint64_t total = 0;
    uint64_t count = 0;
    uint64_t names = 0;
    detail::RawEntry raw;
    for (;;) {
        auto more = detail::next_entry(reader->get(), kind, raw);
        if (!more) {
            return std::unexpected(more.error());
        }
        if (!*more) {
            break;
        }
        if (raw.is_link) {
            continue;
        }
        auto new_total = check_archive_limits(count, total, raw.size);
        if (!new_total) {
            return std::unexpected(new_total.error());
        }
        total = *new_total;
        ++count;
        auto path = sanitize_entry_path(raw.name);
        if (!path && detail::is_root_folder_entry(raw)) {
            continue;
        }
        if (!path) {
            return std::unexpected(path.error());
        }
        if (auto fits = detail::check_entry_path(0, path->native(), names); !fits) {
            return std::unexpected(fits.error());
        }
        entries.push_back(ArchiveEntry{std::move(*path), raw.size, raw.is_dir});
    }
    return entries;
}

std::vector<ArchiveEntry> archive_folder_children(std::span<const ArchiveEntry> entries,
                                                  const std::filesystem::path& inner) {
    const std::vector<std::string> base = morv_base::path_components(inner.native());
    std::map<std::string, ArchiveEntry> children;
    for (const ArchiveEntry& entry : entries) {
        std::vector<std::string> parts = morv_base::path_components(entry.path.native());
        if (parts.size() <= base.size() || !std::equal(base.begin(), base.end(), parts.begin())) {
            continue; // the inner folder's own entry, or elsewhere ("doc" is not "docs")
        }
        const std::string& name = parts[base.size()];
        if (name == "/" || name == "..") {
            continue;
        }
        const bool folder = parts.size() > base.size() + 1 || entry.is_dir;
        auto [it, inserted] =
            children.try_emplace(name, ArchiveEntry{inner / name, folder ? 0 : entry.size, folder});
        if (!inserted && folder) {
            it->second.is_dir = true;
            it->second.size = 0;
        }
    }
    std::vector<ArchiveEntry> out;
    out.reserve(children.size());
    for (auto& [name, child] : children) {
        out.push_back(std::move(child));
    }
    return out;
}

namespace {

struct CacheKey {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const CacheKey&) const = default;
};

struct CachedArchive {
    CacheKey key;
    std::shared_ptr<const std::vector<ArchiveEntry>> entries;
    // The last few folder listings of this archive, most recent first.
    std::list<std::pair<std::string, std::shared_ptr<const std::vector<FileEntry>>>> folders;
};

// A few archives' entry lists, most recent first, behind one mutex. Archives are read outside
// the lock, so one slow read never blocks listing another archive.
class ArchiveCache {
public:
    static constexpr size_t kArchives = 4;
    static constexpr size_t kFoldersPerArchive = 8;

    std::shared_ptr<const std::vector<ArchiveEntry>> entries(const CacheKey& key) {
        std::lock_guard lock(mutex_);
        auto it = find(key);
        return it == archives_.end() ? nullptr : it->entries;
    }

    std::shared_ptr<const std::vector<FileEntry>> folder(const CacheKey& key,
                                                         const std::string& inner) {
        std::lock_guard lock(mutex_);
        auto it = find(key);
        if (it == archives_.end()) {
            return nullptr;
        }
        for (auto& [name, listing] : it->folders) {
            if (name == inner) {
                return listing;
            }
        }
        return nullptr;
    }

    void put_entries(const CacheKey& key, std::shared_ptr<const std::vector<ArchiveEntry>> list) {
        std::lock_guard lock(mutex_);
        auto it = find(key);
        if (it != archives_.end()) {
            return;
        }
        // A changed archive replaces its stale entry: same path, new identity.
        std::erase_if(archives_, [&](const CachedArchive& c) { return c.key.path == key.path; });
        archives_.push_front(CachedArchive{key, std::move(list), {}});
        if (archives_.size() > kArchives) {
            archives_.pop_back();
        }
    }

    void put_folder(const CacheKey& key, const std::string& inner,
                    std::shared_ptr<const std::vector<FileEntry>> listing) {
        std::lock_guard lock(mutex_);
        auto it = find(key);
        if (it == archives_.end()) {
            return;
        }
        std::erase_if(it->folders, [&](const auto& f) { return f.first == inner; });
        it->folders.emplace_front(inner, std::move(listing));
        if (it->folders.size() > kFoldersPerArchive) {
            it->folders.pop_back();
        }
    }

    void clear() {
        std::lock_guard lock(mutex_);
        archives_.clear();
    }

private:
    // Moves a hit to the front.
    std::list<CachedArchive>::iterator find(const CacheKey& key) {
        for (auto it = archives_.begin(); it != archives_.end(); ++it) {
            if (it->key == key) {
                archives_.splice(archives_.begin(), archives_, it);
                return archives_.begin();
            }
        }
        return archives_.end();
    }

    std::mutex mutex_;
    std::list<CachedArchive> archives_;
};

ArchiveCache& cache() {
    static ArchiveCache instance;
    return instance;
}

std::expected<CacheKey, std::string> key_of(const std::filesystem::path& archive) {
    struct stat st {};
    if (::stat(archive.c_str(), &st) != 0) {
        return std::unexpected(detail::errno_text(errno));
    }
    return CacheKey{archive.native(), st.st_dev, st.st_ino, st.st_size,
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

} // namespace

void clear_archive_cache() {
    cache().clear();
}

std::expected<std::vector<FileEntry>, std::string>
read_archive_folder(const std::filesystem::path& archive, const std::filesystem::path& inner) {
    std::filesystem::path clean_inner;
    if (!inner.empty()) {
        auto sanitized = sanitize_entry_path(inner.native());
        if (!sanitized) {
            return std::unexpected(sanitized.error());
        }
        clean_inner = std::move(*sanitized);
    }
    auto key = key_of(archive);
    if (!key) {
        return std::unexpected(key.error());
    }
    if (auto listing = cache().folder(*key, clean_inner.native())) {
        return *listing;
    }
    auto entries = cache().entries(*key);
    if (!entries) {
        auto read = read_archive_entries(archive);
        if (!read) {
            return std::unexpected(read.error());
        }
        entries = std::make_shared<const std::vector<ArchiveEntry>>(std::move(*read));
        // Keyed by the identity seen before the read: a change during the read makes the next
        // stat differ, so the list is read again then.
        cache().put_entries(*key, entries);
    }
    std::vector<FileEntry> listing;
    for (ArchiveEntry& child : archive_folder_children(*entries, clean_inner)) {
        FileEntry e;
        e.is_dir = child.is_dir;
        e.size = child.size;
        e.name = morv_base::lossy_utf8(morv_base::last_component(child.path.native()));
        e.path = archive / child.path;
        listing.push_back(std::move(e));
    }
    auto shared = std::make_shared<const std::vector<FileEntry>>(std::move(listing));
    cache().put_folder(*key, clean_inner.native(), shared);
    return *shared;
}

std::optional<ArchiveLocation> find_containing_archive(const std::filesystem::path& path) {
    const std::vector<std::string> parts = morv_base::path_components(path.native());
    // Prefixes of the path by components; the nearest (longest) is tried first.
    for (size_t len = parts.size(); len > 0; --len) {
        // Every load asks, and most paths hold no archive: only a name with an archive's
        // extension is worth building its prefix and looking at it on disk.
        const std::string& name = parts[len - 1];
        if (name.find('.') == std::string::npos || !is_supported_archive(name)) {
            continue;
        }
        std::string prefix;
        for (size_t i = 0; i < len; ++i) {
            if (parts[i] == "/") {
                prefix = "/";
                continue;
            }
            if (!prefix.empty() && prefix.back() != '/') {
                prefix.push_back('/');
            }
            prefix += parts[i];
        }
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        std::string inner;
        for (size_t i = len; i < parts.size(); ++i) {
            if (!inner.empty()) {
                inner.push_back('/');
            }
            inner += parts[i];
        }
        return ArchiveLocation{prefix, inner};
    }
    return std::nullopt;
}

} // namespace file_explorer::archive
