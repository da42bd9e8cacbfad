// The thumbnail service: request states, the slot table, the newest-first queue, eviction,
// the disk cache shared between runs, stopping, and hostile files that must leave the workers
// free for the next picture.
#include "jpeg_scan_fixtures.hpp"
#include "thumb_fixtures.hpp"

#include <thumbnail/service.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <future>
#include <mutex>

namespace {

using namespace thumb_test;
using namespace std::chrono_literals;
using thumbnail::SlotKind;
using thumbnail::ThumbKey;
using thumbnail::ThumbnailService;

ThumbKey key(int i) {
    return ThumbKey::of_path_meta("/k", static_cast<uint64_t>(i), 0, 64);
}

std::shared_ptr<ThumbnailService> make_service(const std::filesystem::path& folder,
                                               size_t workers = 2, size_t memory = 512,
                                               thumbnail::ServiceOptions options = {}) {
    thumbnail::ThumbnailCache cache{folder, memory, 4096};
    auto s = ThumbnailService::create(cache, workers, 64, std::move(options));
    EXPECT_TRUE(s);
    return s.value_or(nullptr);
}

// A generator that makes a w x h picture and counts its calls.
thumbnail::ThumbRequest counting(std::atomic<int>& calls, uint32_t w = 8, uint32_t h = 6) {
    return {"/k",
            [&calls, w, h](const thumbnail::GenerateContext&)
                -> std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError> {
                ++calls;
                return thumbnail::RgbaThumb{w, h, halves(w, h)};
            }};
}

TEST(ThumbnailService, PendingThenReadyWithTheSamePicture) {
    TempDir dir;
    auto service = make_service(dir / "cache");
    std::atomic<int> calls{0};
    // The first picture is held back until both requests were made, so the second one finds
    // the first still pending however fast the worker is.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    thumbnail::ThumbRequest held = counting(calls);
    held.generator = [inner = held.generator, opened](const thumbnail::GenerateContext& ctx) {
        opened.wait();
        return inner(ctx);
    };
    EXPECT_EQ(service->request(key(1), 0, held).kind, SlotKind::Pending);
    EXPECT_EQ(service->request(key(1), 0, counting(calls)).kind, SlotKind::Pending);
    gate.set_value();
    ASSERT_TRUE(service->block_until_idle(20s));
    EXPECT_EQ(service->in_flight(), 0u);
    const auto a = service->request(key(1), 0, counting(calls));
    const auto b = service->request(key(1), 0, counting(calls));
    ASSERT_EQ(a.kind, SlotKind::Ready);
    EXPECT_EQ(a.picture, b.picture);
    EXPECT_EQ(a.picture->width, 8u);
    EXPECT_EQ(calls.load(), 1);
}

TEST(ThumbnailService, FailuresAreUnavailableWithTheirCategory) {
    TempDir dir;
    auto service = make_service(dir / "cache");
    using Result = std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError>;
    const std::pair<const char*, thumbnail::Generator> cases[] = {
        {"error",
         [](const auto&) -> Result {
             return std::unexpected(thumbnail::ThumbError{"no"});
         }},
        {"throws",
         [](const auto&) -> Result {
             throw std::runtime_error("boom");
         }},
        {"too large",
         [](const auto&) -> Result {
             return thumbnail::RgbaThumb{65, 1, halves(65, 1)};
         }},
        {"pixels do not match",
         [](const auto&) -> Result {
             return thumbnail::RgbaThumb{4, 4, {}};
         }},
        {"no generator", nullptr},
    };
    int i = 0;
    for (const auto& [what, generator] : cases) {
        service->request(key(100 + i), 7, {"/k", generator});
        ASSERT_TRUE(service->block_until_idle(20s));
        const auto state = service->request(key(100 + i), 7, {"/k", generator});
        EXPECT_EQ(state.kind, SlotKind::Unavailable) << what;
        EXPECT_EQ(state.category, 7) << what;
        ++i;
    }
}

TEST(ThumbnailService, NewestRequestIsServedFirstAndIdleWaitsForTheRest) {
    TempDir dir;
    auto service = make_service(dir / "cache", 1);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> first_started;
    std::mutex order_mutex;
    std::vector<int> order;
    const auto job = [&](int id) {
        return thumbnail::ThumbRequest{
            "/k",
            [&, id, gate](const thumbnail::GenerateContext&)
                -> std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError> {
                if (id == 1) {
                    first_started.set_value();
                }
                gate.wait();
                std::lock_guard lock(order_mutex);
                order.push_back(id);
                return thumbnail::RgbaThumb{2, 2, halves(2, 2)};
            }};
    };
    service->request(key(1), 0, job(1));
    // The single worker has taken job 1 and waits at the gate: the others queue behind it.
    // (Waiting for a count or a time instead loses the race on a busy machine.)
    first_started.get_future().wait();
    service->request(key(2), 0, job(2));
    service->request(key(3), 0, job(3));
    service->request(key(4), 0, job(4));
    EXPECT_FALSE(service->block_until_idle(10ms));
    EXPECT_EQ(service->in_flight(), 4u);
    release.set_value();
    ASSERT_TRUE(service->block_until_idle(20s));
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 2}));
}

TEST(ThumbnailService, EvictedPicturesComeBackFromTheDiskCache) {
    TempDir dir;
    std::atomic<int> calls{0};
    {
        auto service = make_service(dir / "cache", 1, 2);
        for (int i = 0; i < 3; ++i) {
            service->request(key(i), 0, counting(calls));
            ASSERT_TRUE(service->block_until_idle(20s));
        }
        EXPECT_EQ(service->request(key(2), 0, counting(calls)).kind, SlotKind::Ready);
        EXPECT_EQ(service->request(key(1), 0, counting(calls)).kind, SlotKind::Ready);
        // Only two pictures stay in memory: the first is asked again, and the disk has it.
        EXPECT_EQ(service->request(key(0), 0, counting(calls)).kind, SlotKind::Pending);
        ASSERT_TRUE(service->block_until_idle(20s));
        EXPECT_EQ(service->request(key(0), 0, counting(calls)).kind, SlotKind::Ready);
        EXPECT_EQ(calls.load(), 3);
    }
    // A new service over the same folder makes nothing again.
    auto service = make_service(dir / "cache");
    service->request(key(1), 0, counting(calls));
    ASSERT_TRUE(service->block_until_idle(20s));
    EXPECT_EQ(service->request(key(1), 0, counting(calls)).kind, SlotKind::Ready);
    EXPECT_EQ(calls.load(), 3);
}

TEST(ThumbnailService, AStoppedServiceAnswersUnavailable) {
    TempDir dir;
    auto service = make_service(dir / "cache");
    std::atomic<int> calls{0};
    service->request(key(1), 0, counting(calls));
    ASSERT_TRUE(service->block_until_idle(20s));
    service->stop();
    service->stop();
    EXPECT_EQ(service->request(key(1), 0, counting(calls)).kind, SlotKind::Ready);
    const auto fresh = service->request(key(2), 5, counting(calls));
    EXPECT_EQ(fresh.kind, SlotKind::Unavailable);
    EXPECT_EQ(fresh.category, 5);
    EXPECT_EQ(service->in_flight(), 0u);
    EXPECT_TRUE(service->block_until_idle(0ms));
    EXPECT_EQ(calls.load(), 1);
}

TEST(ThumbnailService, CacheFolderMustBePrivate) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_FALSE(ThumbnailService::create({dir / "link", 512, 4096}, 1, 64));
    EXPECT_TRUE(ThumbnailService::create({dir / "own", 512, 4096}, 1, 64));
}

// Hostile files through the library's own generator: each ends unavailable, and the single
// worker is free afterwards for a good picture.
TEST(ThumbnailService, HostileFilesGiveTheFallbackAndFreeTheWorker) {
    TempDir dir;
    const auto jpeg = jpeg_of(640, 480, halves(640, 480));
    write_file(dir / "cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 3));
    write_file(dir / "loop.pdf",
               make_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[2 0 R]/Count 1>>"}));
    write_file(dir / "good.png", png_of(100, 50, halves(100, 50)));
    // A PNG declaring 100,000 x 100,000 pixels: its header alone, with a valid checksum.
    const auto small = png_of(1, 1, halves(1, 1));
    std::vector<uint8_t> huge = small;
    for (int i = 16; i < 24; i += 4) { // width and height in IHDR
        huge[i] = 0x00, huge[i + 1] = 0x01, huge[i + 2] = 0x86, huge[i + 3] = 0xa0;
    }
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    write_file(dir / "huge.png", huge);

    auto service = make_service(dir / "cache", 1);
    const char* hostile[] = {"cut.jpg", "loop.pdf", "huge.png", "missing.png"};
    for (int i = 0; i < 4; ++i) {
        service->request_file(key(i), 3, dir / hostile[i]);
    }
    service->request_file(key(9), 0, dir / "good.png");
    ASSERT_TRUE(service->block_until_idle(60s));
    for (int i = 0; i < 4; ++i) {
        const auto state = service->request_file(key(i), 3, dir / hostile[i]);
        EXPECT_EQ(state.kind, SlotKind::Unavailable) << hostile[i];
        EXPECT_EQ(state.category, 3);
    }
    const auto good = service->request_file(key(9), 0, dir / "good.png");
    ASSERT_EQ(good.kind, SlotKind::Ready);
    EXPECT_EQ(good.picture->width, 64u);
    EXPECT_EQ(good.picture->height, 32u);
}

// A progressive JPEG that repeats its last scan a thousand times, beside good pictures: the
// decode is given up (the file keeps its fallback) and the good pictures are made.
TEST(ThumbnailService, RepeatedScansAreGivenUpAndGoodPicturesStillCome) {
    TempDir dir;
    write_file(
        dir / "scans.jpg",
        jpeg_scans::with_scans(
            jpeg_scans::declaring_size(jpeg_scans::progressive_jpeg(64, 64), 4000, 4000), 1000));
    write_file(dir / "a.png", png_of(100, 50, halves(100, 50)));
    write_file(dir / "b.jpg", jpeg_of(320, 240, halves(320, 240)));
    auto service = make_service(dir / "cache", 1);
    const char* files[] = {"scans.jpg", "a.png", "b.jpg"};
    for (int i = 0; i < 3; ++i) {
        service->request_file(key(i), 0, dir / files[i]);
    }
    ASSERT_TRUE(service->block_until_idle(60s));
    const auto bad = service->request_file(key(0), 0, dir / files[0]);
    EXPECT_EQ(bad.kind, SlotKind::Unavailable);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(service->request_file(key(i), 0, dir / files[i]).kind, SlotKind::Ready)
            << files[i];
    }
}

// The last handle going never waits for a running job: the job is told to stop through its
// context, and what it makes afterwards is neither stored nor announced.
TEST(ThumbnailService, ClosingDoesNotWaitForARunningJob) {
    TempDir dir;
    std::atomic<int> announced{0};
    thumbnail::ServiceOptions options;
    options.on_arrival = [&announced] {
        ++announced;
    };
    auto service = make_service(dir / "cache", 1, 512, options);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<bool> saw_stop;
    std::promise<void> finished;
    service->request(key(1), 0,
                     {"/k",
                      [&, gate](const thumbnail::GenerateContext& ctx)
                          -> std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError> {
                          started.set_value();
                          gate.wait(); // held until the handle is gone
                          saw_stop.set_value(ctx.stop != nullptr && ctx.stop->load());
                          finished.set_value();
                          return thumbnail::RgbaThumb{2, 2, halves(2, 2)};
                      }});
    started.get_future().wait();
    // With joined workers this would wait for the gate, which opens only afterwards.
    service.reset();
    release.set_value();
    EXPECT_TRUE(saw_stop.get_future().get());
    finished.get_future().wait();
    // The worker is past the generator; a fresh service over the same folder shows that
    // nothing was stored, and no arrival was announced to the gone owner.
    auto fresh = make_service(dir / "cache", 1);
    std::atomic<int> calls{0};
    fresh->request(key(1), 0, counting(calls));
    ASSERT_TRUE(fresh->block_until_idle(20s));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(announced.load(), 0);
}

// A burst of finished pictures announces itself once; taking the news arms the next call.
// Failures announce nothing (they draw what a pending slot draws).
TEST(ThumbnailService, ArrivalsAreAnnouncedOncePerBurst) {
    TempDir dir;
    std::atomic<int> announced{0};
    thumbnail::ServiceOptions options;
    options.on_arrival = [&announced] {
        ++announced;
    };
    auto service = make_service(dir / "cache", 2, 512, options);
    std::atomic<int> calls{0};
    service->request(key(50), 0, {"/k", nullptr}); // fails
    ASSERT_TRUE(service->block_until_idle(20s));
    EXPECT_EQ(announced.load(), 0);
    EXPECT_FALSE(service->take_arrivals());
    for (int i = 0; i < 8; ++i) {
        service->request(key(i), 0, counting(calls));
    }
    ASSERT_TRUE(service->block_until_idle(20s));
    EXPECT_EQ(announced.load(), 1);
    EXPECT_TRUE(service->take_arrivals());
    EXPECT_FALSE(service->take_arrivals());
    // Peeking shows the slots without asking for anything.
    EXPECT_EQ(service->peek(key(3))->kind, SlotKind::Ready);
    EXPECT_EQ(service->peek(key(50))->kind, SlotKind::Unavailable);
    EXPECT_FALSE(service->peek(key(9)));
    EXPECT_EQ(service->in_flight(), 0u);
    service->request(key(8), 0, counting(calls));
    ASSERT_TRUE(service->block_until_idle(20s));
    EXPECT_EQ(announced.load(), 2);
    EXPECT_EQ(calls.load(), 9);
}

} // namespace
