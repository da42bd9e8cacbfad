// The service's slot table, job queue and workers.
#include "thumbnail/service.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <exception>

namespace thumbnail {

namespace {

// Finished slots (ready or unavailable) remembered at most; beyond, the least recently asked
// are forgotten and asked again when needed.
constexpr size_t kMaxFinishedSlots = 65'536;
// Jobs waiting at most. After a long scroll the oldest requests, long off screen, are dropped
// (their keys forgotten) rather than queued without bound.
constexpr size_t kMaxQueuedJobs = 4'096;

} // namespace

std::expected<std::shared_ptr<ThumbnailService>, std::error_code>
ThumbnailService::create(ThumbnailCache cache, size_t workers, uint32_t picture_size,
                         ServiceOptions options) {
    auto disk = DiskCache::open(cache.folder, cache.disk_entries);
    if (!disk) {
        return std::unexpected(disk.error());
    }
    morv_base::UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_fd) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    std::shared_ptr<ThumbnailService> service(new ThumbnailService(
        std::move(cache), std::move(*disk), std::max<uint32_t>(1, picture_size), std::move(options),
        std::move(stop_fd)));
    const size_t count = std::max<size_t>(1, workers);
    for (size_t i = 0; i < count; ++i) {
        service->workers_.emplace_back([s = service.get()] { s->worker_loop(); });
    }
    return service;
}

ThumbnailService::ThumbnailService(ThumbnailCache cache, std::shared_ptr<DiskCache> disk,
                                   uint32_t picture_size, ServiceOptions options,
                                   morv_base::UniqueFd stop_fd)
    : cache_(std::move(cache)), disk_(std::move(disk)), picture_size_(picture_size),
      options_(std::move(options)), stop_fd_(std::move(stop_fd)) {}

ThumbnailService::~ThumbnailService() {
    stop();
    for (auto& t : workers_) {
        if (t.joinable()) {
            t.join();
        }
    }
}

void ThumbnailService::touch(Slot& slot) {
    lru_.splice(lru_.begin(), lru_, slot.lru);
}

void ThumbnailService::evict() {
    while (!lru_.empty() &&
           (ready_count_ > cache_.memory_entries || lru_.size() > kMaxFinishedSlots)) {
        auto it = slots_.find(lru_.back());
        if (it != slots_.end()) {
            ready_count_ -= it->second.kind == SlotKind::Ready ? 1 : 0;
            slots_.erase(it);
        }
        lru_.pop_back();
    }
}

SlotState ThumbnailService::request(const ThumbKey& key, uint8_t category, ThumbRequest job) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = slots_.find(key); it != slots_.end()) {
            Slot& slot = it->second;
            switch (slot.kind) {
            case SlotKind::Pending:
                return SlotState::pending();
            case SlotKind::Ready:
                touch(slot);
                return SlotState::ready(slot.picture);
            case SlotKind::Unavailable:
                touch(slot);
                return SlotState::unavailable(slot.category);
            }
        }
        if (stopped_) {
            // A stopped service makes nothing more: the caller draws its fallback.
            Slot slot{SlotKind::Unavailable, nullptr, category, {}};
            lru_.push_front(key);
            slot.lru = lru_.begin();
            slots_.emplace(key, std::move(slot));
            evict();
            return SlotState::unavailable(category);
        }
        slots_.emplace(key, Slot{});
        in_flight_.fetch_add(1);
        queue_.push_back(Job{key, category, std::move(job)});
        if (queue_.size() > kMaxQueuedJobs) {
            slots_.erase(queue_.front().key);
            queue_.pop_front();
            job_done();
        }
    }
    work_cv_.notify_one();
    return SlotState::pending();
}

SlotState ThumbnailService::request_file(const ThumbKey& key, uint8_t category,
                                         const std::filesystem::path& path) {
    return request(key, category, ThumbRequest{path, [path](const GenerateContext& ctx) {
                                                   return thumbnail_from_file(path, ctx);
                                               }});
}

void ThumbnailService::job_done() {
    if (in_flight_.fetch_sub(1) == 1) {
        std::lock_guard lock(idle_mutex_);
        idle_cv_.notify_all();
    }
}

bool ThumbnailService::block_until_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(idle_mutex_);
    return idle_cv_.wait_for(lock, limit, [this] { return in_flight_.load() == 0; });
}

void ThumbnailService::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        dropped.swap(queue_);
        for (const Job& job : dropped) {
            finish_locked(job.key, SlotState::unavailable(job.category));
        }
    }
    const uint64_t one = 1;
    (void)::write(stop_fd_.get(), &one, sizeof one);
    work_cv_.notify_all();
    for (size_t i = 0; i < dropped.size(); ++i) {
        job_done();
    }
}

void ThumbnailService::finish_locked(const ThumbKey& key, SlotState state) {
    auto it = slots_.find(key);
    if (it == slots_.end()) {
        return; // forgotten meanwhile (dropped from the queue)
    }
    Slot& slot = it->second;
    if (slot.kind != SlotKind::Pending) {
        return;
    }
    slot.kind = state.kind;
    slot.picture = std::move(state.picture);
    slot.category = state.category;
    ready_count_ += slot.kind == SlotKind::Ready ? 1 : 0;
    lru_.push_front(key);
    slot.lru = lru_.begin();
    evict();
}

void ThumbnailService::worker_loop() {
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(mutex_);
            work_cv_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopped
            }
            job.emplace(std::move(queue_.back()));
            queue_.pop_back();
        }
        run_job(*job);
        job_done();
    }
}

void ThumbnailService::run_job(Job& job) {
    SlotState outcome = SlotState::unavailable(job.category);
    try {
        if (auto cached = disk_->load(job.key, picture_size_)) {
            outcome = SlotState::ready(std::make_shared<const RgbaThumb>(std::move(*cached)));
        } else if (job.request.generator) {
            const GenerateContext ctx{picture_size_, options_.pdf_helper, options_.pdf_deadline,
                                      stop_fd_.get()};
            auto made = job.request.generator(ctx);
            if (made && made->valid() && made->width <= picture_size_ &&
                made->height <= picture_size_) {
                disk_->store(job.key, *made);
                outcome = SlotState::ready(std::make_shared<const RgbaThumb>(std::move(*made)));
            }
        }
    } catch (...) {
        // A generator that throws (or runs out of memory) costs this picture only.
        outcome = SlotState::unavailable(job.category);
    }
    std::lock_guard lock(mutex_);
    finish_locked(job.key, std::move(outcome));
}

} // namespace thumbnail
