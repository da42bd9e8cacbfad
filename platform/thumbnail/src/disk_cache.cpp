// The private on-disk cache of thumbnails.
#include <thumbnail/disk_cache.hpp>

#include <thumbnail/codec.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace thumbnail {

namespace {

// A stored thumbnail is a small PNG; anything larger is not ours.
constexpr off_t kMaxStoredBytes = 4 * 1024 * 1024;
// Stored names are the key's 64 hexadecimal characters plus this suffix, so temporary ".tmp-"
// files never end in it and are neither counted nor pruned.
constexpr std::string_view kSuffix = ".png";

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Only the length and suffix are checked, not that the first 64 characters are hexadecimal.
bool is_cache_name(std::string_view name) {
    return name.size() == 64 + kSuffix.size() && name.ends_with(kSuffix);
}

} // namespace

// Parents are created with default permissions and only the last folder with 0700. An existing
// folder is accepted, but it is then checked through the opened descriptor, not the path, so
// nothing can be swapped in between check and use.
std::expected<morv_base::UniqueFd, std::error_code>
open_private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (ec) {
            return std::unexpected(ec);
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_error());
    }
    morv_base::UniqueFd dir(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        // ELOOP or ENOTDIR: a symbolic link or a file stands where the folder should be.
        return std::unexpected(last_error());
    }
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) {
        return std::unexpected(last_error());
    }
    // A folder owned by another user is refused outright, since changing its mode would not make
    // it private.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    }
    // All permission bits are compared, so 0755, or 0700 with a setgid bit, is reset to exactly
    // 0700.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) {
        return std::unexpected(last_error());
    }
    return dir;
}

// A limit of 0 is raised to 1, so the cache always keeps at least one entry.
DiskCache::DiskCache(std::filesystem::path folder, morv_base::UniqueFd dir, size_t max_entries)
    : folder_(std::move(folder)), dir_(std::move(dir)),
      max_entries_(std::max<size_t>(1, max_entries)) {}

std::expected<std::shared_ptr<DiskCache>, std::error_code>
DiskCache::open(const std::filesystem::path& folder, size_t max_entries) {
    auto dir = open_private_folder(folder);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::shared_ptr<DiskCache> cache(new DiskCache(folder, std::move(*dir), max_entries));
    // Starting from the files already present lets pruning bound a cache that outlives the
    // process; an unreadable folder counts as empty.
    cache->count_ = cache->count_entries();
    return cache;
}

size_t DiskCache::count_entries() const {
    // `fdopendir` takes over the descriptor and `closedir` closes it, so a fresh descriptor of the
    // folder is opened rather than handing over `dir_`.
    const int fd = ::openat(dir_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return 0;
    }
    size_t n = 0;
    while (const dirent* e = ::readdir(d)) {
        n += is_cache_name(e->d_name) ? 1 : 0;
    }
    ::closedir(d);
    return n;
}

std::optional<RgbaThumb> DiskCache::load(const ThumbKey& key, uint32_t box) const {
    const std::string name = key.text() + std::string(kSuffix);
    morv_base::UniqueFd fd(
        ::openat(dir_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > kMaxStoredBytes) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // The size from `fstat` is exact here: a file that shrinks meanwhile ends the read early and
    // counts as a miss.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        got += static_cast<size_t>(n);
    }
    // Only a picture that decodes counts as a hit, so a truncated or foreign file is treated as
    // absent.
    auto picture = decode_png(bytes, box);
    if (!picture) {
        return std::nullopt;
    }
    // The modification time marks the last use, which pruning goes by.
    (void)::futimens(fd.get(), nullptr);
    return std::move(*picture);
}

void DiskCache::store(const ThumbKey& key, const RgbaThumb& picture) {
    auto png = encode_png(picture.width, picture.height, picture.rgba, 1);
    if (!png) {
        return;
    }
    const std::string name = key.text() + std::string(kSuffix);
    // The process id and an atomic counter make each temporary name unique, so concurrent stores
    // of one key never share a file; O_EXCL refuses any file already there.
    const std::string temp = ".tmp-" + std::to_string(::getpid()) + "-" +
                             std::to_string(temp_serial_.fetch_add(1)) + "-" + key.text();
    morv_base::UniqueFd fd(::openat(dir_.get(), temp.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return;
    }
    size_t done = 0;
    bool ok = true;
    while (done < png->size()) {
        const ssize_t n = ::write(fd.get(), png->data() + done, png->size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A failing close discards the file just as a failing write does.
    ok = !fd.close_checked() && ok;
    // Readers check every stored picture, so a file cut short by a crash is only a miss.
    if (!ok || ::renameat(dir_.get(), temp.c_str(), dir_.get(), name.c_str()) != 0) {
        ::unlinkat(dir_.get(), temp.c_str(), 0);
        return;
    }
    // `renameat` replaces an existing entry of the same name, yet the count still rises, so it can
    // run high until `prune` recounts. With 4096 entries allowed, the store that makes the count
    // 4097 prunes.
    if (count_.fetch_add(1) + 1 > max_entries_) {
        prune();
    }
}

void DiskCache::prune() {
    // A store that finds pruning under way skips it instead of waiting.
    std::unique_lock lock(prune_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return; // another worker is pruning already
    }
    const int fd = ::openat(dir_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return;
    }
    struct Item {
        std::string name;
        struct timespec used;
    };
    std::vector<Item> items;
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (is_cache_name(e->d_name) &&
            ::fstatat(dir_.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            items.push_back(Item{e->d_name, st.st_mtim});
        }
    }
    ::closedir(d);
    // Pruning down to three quarters means it runs only after many further stores: 4096 keeps
    // 3072, and 1 gives 0, raised to 1.
    const size_t keep = std::max<size_t>(1, max_entries_ * 3 / 4);
    if (items.size() > keep) {
        // Oldest modification time first, which `load` refreshes on each hit, so the least
        // recently used entries go first.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                                  : a.used.tv_nsec < b.used.tv_nsec;
        });
        // With 4097 items and 3072 kept, the first 1025 are removed.
        for (size_t i = 0; i + keep < items.size(); ++i) {
            ::unlinkat(dir_.get(), items[i].name.c_str(), 0);
        }
        items.erase(items.begin(), items.end() - static_cast<ptrdiff_t>(keep));
    }
    // The count is set even when nothing was removed, correcting any drift from replaced entries.
    count_ = items.size();
}

} // namespace thumbnail
