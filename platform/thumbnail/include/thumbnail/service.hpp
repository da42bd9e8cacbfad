#pragma once
// The thumbnail service: a table of slots keyed by `ThumbKey` and a pool of worker threads
// that fill them. A request never waits: it answers at once from the table (pending, ready
// with the picture, or unavailable with the file's category for a fallback icon) and, for a
// key it has not seen, queues a job. Workers take the newest job first, so after a fast scroll
// the pictures on screen come before the ones scrolled past. A worker looks in the disk cache,
// else runs the job's generator, stores the result and fills the slot. Ready pictures are kept
// for the most recently asked keys only; an evicted key is simply asked for again.
//
// The workers share the service's state with the handle and are never waited for: when the
// last handle goes, running decodes are told to stop and end on their own, and what they
// finish afterwards is dropped. Closing a window never waits on a hostile picture.
#include <thumbnail/disk_cache.hpp>
#include <thumbnail/generate.hpp>
#include <thumbnail/key.hpp>
#include <thumbnail/picture.hpp>

#include <morv_base/unique_fd.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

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
    // Called on a worker thread when a picture has become ready and none had since the last
    // `take_arrivals`, so a burst of pictures costs one call. Never called once the last
    // handle is gone. Must be safe to call from any thread.
    std::function<void()> on_arrival;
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
    // Stops the service and returns at once: running decodes end at their next check, a
    // running page helper is killed, and nothing a worker finishes afterwards is stored or
    // announced. Only a disk cache write in progress is waited for.
    ~ThumbnailService();

    uint32_t picture_size() const;
    const std::filesystem::path& cache_folder() const;

    // The slot's state for the key; a key not seen yet gets a pending slot and a job.
    SlotState request(const ThumbKey& key, uint8_t category, ThumbRequest job);
    // `request` with the library's own generator for the file's content.
    SlotState request_file(const ThumbKey& key, uint8_t category,
                           const std::filesystem::path& path);
    // The slot's state for the key without asking for anything: none when it has no slot.
    std::optional<SlotState> peek(const ThumbKey& key) const;
    // Whether a picture has become ready since the last call (and so since the last
    // `on_arrival`); clears the mark, so the next picture announces itself again.
    bool take_arrivals();

    // Waits until no job is in flight or the limit passes; true when idle.
    bool block_until_idle(std::chrono::milliseconds limit);
    // Jobs queued or running.
    size_t in_flight() const;
    // Refuses new jobs, drops the queued ones (their slots become unavailable), tells running
    // decodes to stop and running page helpers to end. Idempotent.
    void stop();

private:
    struct Core; // shared with the workers (service.cpp)
    explicit ThumbnailService(std::shared_ptr<Core> core);

    std::shared_ptr<Core> core_;
};

} // namespace thumbnail
