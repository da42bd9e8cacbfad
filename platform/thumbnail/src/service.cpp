// The service's slot table, job queue and workers. Everything the workers touch lives in one
// shared core: a worker holds it while it runs, so the handle can go at any moment without
// waiting for a decode.
#include <thumbnail/service.hpp>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace thumbnail {

namespace {

// Finished slots (ready or unavailable) remembered at most; beyond, the least recently asked
// are forgotten and asked again when needed.
constexpr size_t kMaxFinishedSlots = 65'536;
// Jobs waiting at most. After a long scroll the oldest requests, long off screen, are dropped
// (their keys forgotten) rather than queued without bound.
constexpr size_t kMaxQueuedJobs = 4'096;

} // namespace

struct ThumbnailService::Core {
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

    Core(ThumbnailCache c, std::shared_ptr<DiskCache> d, uint32_t size, ServiceOptions o,
         morv_base::UniqueFd fd)
        : cache(std::move(c)), disk(std::move(d)), picture_size(size),
          pdf_helper(std::move(o.pdf_helper)), pdf_deadline(o.pdf_deadline),
          on_arrival(std::move(o.on_arrival)), stop_fd(std::move(fd)) {}

    SlotState request(const ThumbKey& key, uint8_t category, ThumbRequest job);
    void stop();
    void run_job(Job& job);
    // Fills a pending slot (the mutex held); true when it became ready.
    bool finish_locked(const ThumbKey& key, SlotState state);
    void touch(Slot& slot);
    void evict();
    void job_done();
    // The owner-facing effects of a finished job, skipped once the handle is gone.
    void store(const ThumbKey& key, const RgbaThumb& picture);
    void announce_arrival();
    // The handle is going: no store or announcement starts after this returns.
    void release_owner();

    static void worker_loop(const std::shared_ptr<Core>& core);

    const ThumbnailCache cache;
    const std::shared_ptr<DiskCache> disk;
    const uint32_t picture_size;
    const std::filesystem::path pdf_helper;
    const std::chrono::milliseconds pdf_deadline;
    std::function<void()> on_arrival; // guarded by owner_mutex
    const morv_base::UniqueFd stop_fd;
    std::atomic<bool> stopping{false}; // read by running decodes

    std::mutex mutex; // guards the slots, the LRU list, the queue and `stopped`
    std::unordered_map<ThumbKey, Slot> slots;
    std::list<ThumbKey> lru; // finished slots, most recently asked first
    size_t ready_count = 0;
    std::deque<Job> queue; // the newest job is taken first; the oldest dropped past a bound
    bool stopped = false;
    std::condition_variable work_cv;

    std::atomic<size_t> in_flight{0};
    std::mutex idle_mutex;
    std::condition_variable idle_cv;

    std::atomic<bool> arrived{false};
    // Held while a worker writes to the disk cache or calls `on_arrival`, and by the handle's
    // end, so that neither happens for an owner that is gone.
    std::mutex owner_mutex;
    bool owner_gone = false;
};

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
    auto core = std::make_shared<Core>(std::move(cache), std::move(*disk),
                                       std::max<uint32_t>(1, picture_size), std::move(options),
                                       std::move(stop_fd));
    std::shared_ptr<ThumbnailService> service(new ThumbnailService(core));
    const size_t count = std::max<size_t>(1, workers);
    for (size_t i = 0; i < count; ++i) {
        try {
            std::thread([core] { Core::worker_loop(core); }).detach();
        } catch (const std::system_error& e) {
            if (i == 0) {
                return std::unexpected(e.code()); // the handle's end stops the service
            }
            break; // fewer workers than asked for still make pictures
        }
    }
    return service;
}

ThumbnailService::ThumbnailService(std::shared_ptr<Core> core) : core_(std::move(core)) {}

ThumbnailService::~ThumbnailService() {
    core_->stop();
    core_->release_owner();
}

uint32_t ThumbnailService::picture_size() const {
    return core_->picture_size;
}

const std::filesystem::path& ThumbnailService::cache_folder() const {
    return core_->disk->folder();
}

SlotState ThumbnailService::request(const ThumbKey& key, uint8_t category, ThumbRequest job) {
    return core_->request(key, category, std::move(job));
}

SlotState ThumbnailService::request_file(const ThumbKey& key, uint8_t category,
                                         const std::filesystem::path& path) {
    return request(key, category, ThumbRequest{path, [path](const GenerateContext& ctx) {
                                                   return thumbnail_from_file(path, ctx);
                                               }});
}

std::optional<SlotState> ThumbnailService::peek(const ThumbKey& key) const {
    std::lock_guard lock(core_->mutex);
    const auto it = core_->slots.find(key);
    if (it == core_->slots.end()) {
        return std::nullopt;
    }
    const Core::Slot& slot = it->second;
    return SlotState{slot.kind, slot.picture, slot.category};
}

bool ThumbnailService::take_arrivals() {
    return core_->arrived.exchange(false);
}

bool ThumbnailService::block_until_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(core_->idle_mutex);
    return core_->idle_cv.wait_for(lock, limit, [this] { return core_->in_flight.load() == 0; });
}

size_t ThumbnailService::in_flight() const {
    return core_->in_flight.load();
}

void ThumbnailService::stop() {
    core_->stop();
}

void ThumbnailService::Core::touch(Slot& slot) {
    lru.splice(lru.begin(), lru, slot.lru);
}

void ThumbnailService::Core::evict() {
    while (!lru.empty() && (ready_count > cache.memory_entries || lru.size() > kMaxFinishedSlots)) {
        auto it = slots.find(lru.back());
        if (it != slots.end()) {
            ready_count -= it->second.kind == SlotKind::Ready ? 1 : 0;
            slots.erase(it);
        }
        lru.pop_back();
    }
}

SlotState ThumbnailService::Core::request(const ThumbKey& key, uint8_t category, ThumbRequest job) {
    {
        std::lock_guard lock(mutex);
        if (auto it = slots.find(key); it != slots.end()) {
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
        if (stopped) {
            // A stopped service makes nothing more: the caller draws its fallback.
            Slot slot{SlotKind::Unavailable, nullptr, category, {}};
            lru.push_front(key);
            slot.lru = lru.begin();
            slots.emplace(key, std::move(slot));
            evict();
            return SlotState::unavailable(category);
        }
        slots.emplace(key, Slot{});
        in_flight.fetch_add(1);
        queue.push_back(Job{key, category, std::move(job)});
        if (queue.size() > kMaxQueuedJobs) {
            slots.erase(queue.front().key);
            queue.pop_front();
            job_done();
        }
    }
    work_cv.notify_one();
    return SlotState::pending();
}

void ThumbnailService::Core::job_done() {
    if (in_flight.fetch_sub(1) == 1) {
        std::lock_guard lock(idle_mutex);
        idle_cv.notify_all();
    }
}

void ThumbnailService::Core::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex);
        if (stopped) {
            return;
        }
        stopped = true;
        stopping.store(true);
        dropped.swap(queue);
        for (const Job& job : dropped) {
            finish_locked(job.key, SlotState::unavailable(job.category));
        }
    }
    const uint64_t one = 1;
    (void)::write(stop_fd.get(), &one, sizeof one);
    work_cv.notify_all();
    for (size_t i = 0; i < dropped.size(); ++i) {
        job_done();
    }
}

void ThumbnailService::Core::release_owner() {
    std::lock_guard lock(owner_mutex);
    owner_gone = true;
    on_arrival = nullptr;
}

bool ThumbnailService::Core::finish_locked(const ThumbKey& key, SlotState state) {
    auto it = slots.find(key);
    if (it == slots.end()) {
        return false; // forgotten meanwhile (dropped from the queue)
    }
    Slot& slot = it->second;
    if (slot.kind != SlotKind::Pending) {
        return false;
    }
    slot.kind = state.kind;
    slot.picture = std::move(state.picture);
    slot.category = state.category;
    const bool ready = slot.kind == SlotKind::Ready;
    ready_count += ready ? 1 : 0;
    lru.push_front(key);
    slot.lru = lru.begin();
    evict();
    return ready;
}

void ThumbnailService::Core::worker_loop(const std::shared_ptr<Core>& core) {
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(core->mutex);
            core->work_cv.wait(lock, [&] { return core->stopped || !core->queue.empty(); });
            if (core->queue.empty()) {
                return; // stopped
            }
            job.emplace(std::move(core->queue.back()));
            core->queue.pop_back();
        }
        core->run_job(*job);
        core->job_done();
    }
}

void ThumbnailService::Core::store(const ThumbKey& key, const RgbaThumb& picture) {
    std::lock_guard lock(owner_mutex);
    if (!owner_gone) {
        disk->store(key, picture);
    }
}

void ThumbnailService::Core::announce_arrival() {
    if (arrived.exchange(true)) {
        return; // the owner has not taken the previous news yet: it will see this one too
    }
    std::lock_guard lock(owner_mutex);
    if (on_arrival) {
        on_arrival();
    }
}

void ThumbnailService::Core::run_job(Job& job) {
    SlotState outcome = SlotState::unavailable(job.category);
    try {
        if (auto cached = disk->load(job.key, picture_size)) {
            outcome = SlotState::ready(std::make_shared<const RgbaThumb>(std::move(*cached)));
        } else if (job.request.generator && !stopping.load()) {
            const GenerateContext ctx{picture_size, pdf_helper, pdf_deadline, stop_fd.get(),
                                      &stopping};
            auto made = job.request.generator(ctx);
            if (made && made->valid() && made->width <= picture_size &&
                made->height <= picture_size) {
                store(job.key, *made);
                outcome = SlotState::ready(std::make_shared<const RgbaThumb>(std::move(*made)));
            }
        }
    } catch (...) {
        // A generator that throws (or runs out of memory) costs this picture only.
        outcome = SlotState::unavailable(job.category);
    }
    bool arrived_now = false;
    {
        std::lock_guard lock(mutex);
        arrived_now = finish_locked(job.key, std::move(outcome));
    }
    if (arrived_now) {
        try {
            announce_arrival();
        } catch (...) {
            // The owner's wake failed: the picture shows at the next frame anyway.
        }
    }
}

} // namespace thumbnail
