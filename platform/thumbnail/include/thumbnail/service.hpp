#pragma once
// The thumbnail service: a table of slots keyed by `ThumbKey` and a pool of worker threads
// that fill them. A request never waits: it answers at once from the table (pending, ready
// with the picture, or unavailable with the file's category for a fallback icon) and, for a
// key it has not seen, queues a job. Workers take the newest job first, so after a fast scroll
// the pictures on screen come before the ones scrolled past. A worker looks in the disk cache,
// else runs the job's generator, stores the result and fills the slot. Ready pictures are kept
// for the most recently asked keys only; an evicted key is simply asked for again.
#include "thumbnail/disk_cache.hpp"
#include "thumbnail/generate.hpp"
#include "thumbnail/key.hpp"
#include "thumbnail/picture.hpp"

#include <morv_base/unique_fd.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace thumbnail {

// Where and how much the service keeps.
struct ThumbnailCache {
    std::filesystem::path folder; // the disk cache's private folder
    size_t memory_entries = 512;  // ready pictures kept in memory
    size_t disk_entries = 4096;   // pictures kept in the disk cache
};

// Tuning that callers rarely change.
struct ServiceOptions {
    std::filesystem::path pdf_helper = default_pdf_helper();
    std::chrono::milliseconds pdf_deadline{10'000};
};

enum class SlotKind : uint8_t { Pending, Ready, Unavailable };

// The answer to a request.
struct SlotState {
    SlotKind kind = SlotKind::Pending;
    ThumbRef picture;     // when ready
    uint8_t category = 0; // when unavailable: the byte for the fallback icon

    static SlotState pending() { return {}; }
    static SlotState ready(ThumbRef p) { return {SlotKind::Ready, std::move(p), 0}; }
    static SlotState unavailable(uint8_t c) { return {SlotKind::Unavailable, nullptr, c}; }
};

// Makes a thumbnail for a job, on a worker thread. It may throw; that counts as a failure.
using Generator = std::function<std::expected<RgbaThumb, ThumbError>(const GenerateContext&)>;

// A request's parameters: the file it is about and how to make its picture.
struct ThumbRequest {
    std::filesystem::path path;
    Generator generator;
};

class ThumbnailService {
public:
    // Opens the disk cache (its folder is made private, see `open_private_folder`) and starts
    // `workers` threads (at least 1) making pictures of at most `picture_size` a side.
    static std::expected<std::shared_ptr<ThumbnailService>, std::error_code>
    create(ThumbnailCache cache, size_t workers, uint32_t picture_size,
           ServiceOptions options = {});

    ThumbnailService(const ThumbnailService&) = delete;
    ThumbnailService& operator=(const ThumbnailService&) = delete;
    // Stops and joins the workers; a running page helper is killed.
    ~ThumbnailService();

    uint32_t picture_size() const { return picture_size_; }
    const std::filesystem::path& cache_folder() const { return disk_->folder(); }

    // The slot's state for the key; a key not seen yet gets a pending slot and a job.
    SlotState request(const ThumbKey& key, uint8_t category, ThumbRequest job);
    // `request` with the library's own generator for the file's content.
    SlotState request_file(const ThumbKey& key, uint8_t category,
                           const std::filesystem::path& path);

    // Waits until no job is in flight or the limit passes; true when idle.
    bool block_until_idle(std::chrono::milliseconds limit);
    // Jobs queued or running.
    size_t in_flight() const { return in_flight_.load(); }
    // Refuses new jobs, drops the queued ones (their slots become unavailable) and tells
    // running page helpers to end. Idempotent.
    void stop();

private:
    struct Slot {
        SlotKind kind = SlotKind::Pending;
        ThumbRef picture;
        uint8_t category = 0;
        std::list<ThumbKey>::iterator lru; // valid when not pending
    };
    struct Job {
        ThumbKey key;
        uint8_t category;
        ThumbRequest request;
    };

    ThumbnailService(ThumbnailCache cache, std::shared_ptr<DiskCache> disk, uint32_t picture_size,
                     ServiceOptions options, morv_base::UniqueFd stop_fd);
    void worker_loop();
    void run_job(Job& job);
    // Fills a pending slot (the mutex held).
    void finish_locked(const ThumbKey& key, SlotState state);
    void touch(Slot& slot);
    void evict();
    void job_done();

    ThumbnailCache cache_;
    std::shared_ptr<DiskCache> disk_;
    uint32_t picture_size_;
    ServiceOptions options_;
    morv_base::UniqueFd stop_fd_;

    mutable std::mutex mutex_; // guards the slots, the LRU list, the queue and `stopped_`
    std::unordered_map<ThumbKey, Slot> slots_;
    std::list<ThumbKey> lru_; // finished slots, most recently asked first
    size_t ready_count_ = 0;
    std::deque<Job> queue_; // the newest job is taken first; the oldest dropped past a bound
    bool stopped_ = false;
    std::condition_variable work_cv_;

    std::atomic<size_t> in_flight_{0};
    std::mutex idle_mutex_;
    std::condition_variable idle_cv_;

    std::vector<std::thread> workers_;
};

} // namespace thumbnail
