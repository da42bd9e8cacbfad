// The listing worker: without a thread a request is done when it returns; with one, a newer
// request replaces one not started yet, every outcome carries its ticket, a re-listing is
// related to the listing it was given, and closing stops a listing under way and joins the
// thread, so nothing outlives the window.
#include "refresh/listing_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace file_explorer::refresh {
using folder::FileEntry;
using folder::Listing;
using folder::listing_cancelled;
using folder::ListingOrder;
using folder::RowCarry;
using jobs::WakeCallback;
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

FileEntry file(std::string name) {
    FileEntry e;
    e.name = name;
    e.path = fs::path("/f") / name;
    return e;
}

std::vector<std::string> names(const Listing& listing) {
    std::vector<std::string> out;
    for (const auto& e : listing) {
        out.push_back(e.name);
    }
    return out;
}

size_t thread_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

// Spins (up to 5 s) until `done` answers true.
template <typename Done> bool eventually(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(ListingWorker, WithoutAThreadARequestIsDoneWhenItReturns) {
    std::map<fs::path, std::vector<FileEntry>> disk;
    disk["/f"] = {file("b"), file(".hidden"), file("A")};
    ListingWorker worker(
        [&](const fs::path& p) -> std::expected<Listing, std::string> {
            if (auto it = disk.find(p); it != disk.end()) {
                return it->second;
            }
            return std::unexpected("No such file or directory");
        },
        {}, false);
    EXPECT_FALSE(worker.background());
    worker.request({1, "/f", ListingOrder{}, nullptr, {}});
    EXPECT_TRUE(worker.wait_for(1, 0ms));
    auto out = worker.take();
    ASSERT_TRUE(out);
    EXPECT_FALSE(worker.take()); // taken once
    EXPECT_EQ(out->ticket, 1u);
    ASSERT_TRUE(out->listed);
    EXPECT_EQ(names(*out->listed), (std::vector<std::string>{"A", "b"}));

    // A re-listing is related to the listing it was given: rows follow their entries.
    const auto shown = std::make_shared<const Listing>(std::move(*out->listed));
    disk["/f"].push_back(file("0-new"));
    worker.request({2, "/f", ListingOrder{}, shown, {}});
    out = worker.take();
    ASSERT_TRUE(out && out->listed);
    EXPECT_EQ(names(*out->listed), (std::vector<std::string>{"0-new", "A", "b"}));
    EXPECT_FALSE(out->carry.same);
    EXPECT_EQ(out->carry.before_row, (std::vector<uint32_t>{RowCarry::kNoRow, 0, 1}));
    worker.request({3, "/f", ListingOrder{}, std::make_shared<const Listing>(*out->listed), {}});
    out = worker.take();
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->carry.same);

    worker.request({4, "/gone", ListingOrder{}, nullptr, {}});
    out = worker.take();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->listed.error(), "No such file or directory");
}

TEST(ListingWorker, ANewerRequestReplacesOneNotStartedYet) {
    Gate slow;
    std::mutex mutex;
    std::vector<fs::path> listed;
    std::atomic<int> wakes{0};
    ListingWorker worker(
        [&](const fs::path& p) -> std::expected<Listing, std::string> {
            {
                std::lock_guard lock(mutex);
                listed.push_back(p);
            }
            if (p == "/slow") {
                slow.wait();
            }
            return Listing(std::vector<FileEntry>{file(p.filename().string())});
        },
        [&] { ++wakes; }, true);
    ASSERT_TRUE(worker.background());
    worker.request({1, "/slow", ListingOrder{}, nullptr, {}});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !listed.empty();
    }));
    worker.request({2, "/b", ListingOrder{}, nullptr, {}});
    worker.request({3, "/c", ListingOrder{}, nullptr, {}}); // /b had not started: never listed
    EXPECT_FALSE(worker.wait_for(1, 20ms));
    slow.open();
    ASSERT_TRUE(worker.wait_for(3, 5000ms));
    const auto out = worker.take();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->ticket, 3u);
    EXPECT_EQ(names(*out->listed), (std::vector<std::string>{"c"}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(listed, (std::vector<fs::path>{"/slow", "/c"}));
    EXPECT_GE(wakes.load(), 1);
}

// A small folder is listed on the caller's thread while the listing thread is idle; while that
// thread is busy it queues like any other, so an older outcome never lands after a newer one.
TEST(ListingWorker, ASmallFolderIsListedByTheCallerOnlyWhileTheThreadIsIdle) {
    Gate slow;
    std::mutex mutex;
    std::map<fs::path, std::thread::id> lister_of;
    ListingWorker worker(
        [&](const fs::path& p) -> std::expected<Listing, std::string> {
            {
                std::lock_guard lock(mutex);
                lister_of[p] = std::this_thread::get_id();
            }
            if (p == "/slow") {
                slow.wait();
            }
            return Listing(std::vector<FileEntry>{file(p.filename().string())});
        },
        {}, true);
    ASSERT_TRUE(worker.background());
    ListingRequest small{1, "/small", ListingOrder{}, nullptr};
    small.small = true;
    worker.request(small);
    auto out = worker.take(); // no waiting: it was listed here
    ASSERT_TRUE(out);
    EXPECT_EQ(out->ticket, 1u);
    EXPECT_EQ(lister_of.at("/small"), std::this_thread::get_id());

    worker.request({2, "/slow", ListingOrder{}, nullptr});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return lister_of.contains("/slow");
    }));
    ListingRequest queued{3, "/later", ListingOrder{}, nullptr};
    queued.small = true;
    worker.request(queued);
    EXPECT_FALSE(worker.take()) << "the busy thread lists it after the slow one";
    slow.open();
    ASSERT_TRUE(worker.wait_for(3, 5000ms));
    out = worker.take();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->ticket, 3u);
    std::lock_guard lock(mutex);
    EXPECT_NE(lister_of.at("/later"), std::this_thread::get_id());
}

TEST(ListingWorker, ClosingStopsAListingUnderWayAndLeavesNoThread) {
    const size_t before = thread_count();
    std::atomic<bool> entered{false};
    auto worker = std::make_unique<ListingWorker>(
        [&](const fs::path&) -> std::expected<Listing, std::string> {
            entered = true;
            // As a long listing does between items: give up once the window closes.
            while (!listing_cancelled()) {
                std::this_thread::sleep_for(1ms);
            }
            return std::unexpected("cancelled");
        },
        WakeCallback{}, true);
    EXPECT_EQ(thread_count(), before + 1);
    worker->request({1, "/big", ListingOrder{}, nullptr, {}});
    ASSERT_TRUE(eventually([&] { return entered.load(); }));
    worker.reset(); // returns only once the thread has ended
    EXPECT_EQ(thread_count(), before);
}

} // namespace
} // namespace file_explorer::refresh
