#pragma once
// The on-disk thumbnail cache: one PNG per key in a private folder (mode 0700, owned by the
// user, not a symbolic link), so thumbnails survive restarts without anyone else reading or
// planting them. Every file operation goes through a descriptor of the checked folder, so the
// path being swapped afterwards changes nothing. The least recently used files are dropped
// once the folder holds more than its limit.
#include <thumbnail/key.hpp>
#include <thumbnail/picture.hpp>

#include <morv_base/unique_fd.hpp>

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace thumbnail {

// Creates the folder's parents and the folder itself (mode 0700) and checks that it is a real
// folder owned by this user; a folder open to others is closed to mode 0700. Returns a
// descriptor of it.
std::expected<morv_base::UniqueFd, std::error_code>
open_private_folder(const std::filesystem::path& folder);

class DiskCache {
public:
    // At most `max_entries` pictures are kept (at least 1).
    static std::expected<std::shared_ptr<DiskCache>, std::error_code>
    open(const std::filesystem::path& folder, size_t max_entries);

    // The stored picture of a key, when there is a readable one that fits the box.
    std::optional<RgbaThumb> load(const ThumbKey& key, uint32_t box) const;
    // Stores a picture (best effort: a failure leaves the cache without it).
    void store(const ThumbKey& key, const RgbaThumb& picture);
    // Drops the least recently used pictures until at most three quarters of the limit stay.
    void prune();

    const std::filesystem::path& folder() const { return folder_; }
    size_t approximate_count() const { return count_.load(); }

private:
    DiskCache(std::filesystem::path folder, morv_base::UniqueFd dir, size_t max_entries);
    size_t count_entries() const;

    std::filesystem::path folder_;
    morv_base::UniqueFd dir_;
    size_t max_entries_;
    std::atomic<size_t> count_{0};
    std::atomic<uint64_t> temp_serial_{0};
    std::mutex prune_mutex_;
};

} // namespace thumbnail
