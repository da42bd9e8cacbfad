#pragma once
// Listing off the UI thread. One worker thread per window lists, filters and sorts a folder
// and hands the result to the UI thread through a job slot, then wakes the window loop; the UI
// thread only swaps the result in. Each request carries a ticket: the UI applies an outcome
// only when its ticket is the one it waits for, so a listing of a folder the user already left
// (or made under an order since changed) is dropped, never shown. A request that has not
// started yet is replaced by a newer one; the thread is stopped and joined with the window.
//
// A request that names the changed items reads only those and patches the listing it carries.
//
// Without a thread (tests, screenshots) a request runs at once on the caller's thread and its
// outcome waits in the same slot, so both modes go through the same taking and checking. A
// request for a small folder runs the same way while the thread is idle: no listing of the
// thread can then finish after it, so outcomes still arrive in ticket order.
#include "folder/folder_state.hpp"
#include "jobs/job_slot.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace file_explorer::refresh {

struct ListingRequest {
    uint64_t ticket = 0;
    std::filesystem::path folder;
    folder::ListingOrder order;
    // For a re-listing: the listing on screen, which the new one is compared with.
    folder::ListingSnapshot previous;
    // The folder is known to be small: when the thread is idle the caller lists it itself,
    // which costs less than handing it over and waking twice.
    bool small = false;
    // When only these items of the folder changed (raw names): the listing on screen is
    // brought up to date by reading them alone, not the whole folder.
    std::vector<std::string> names{};
};

struct ListingOutcome {
    uint64_t ticket = 0;
    std::filesystem::path folder;
    folder::ListingOrder order;
    folder::ListingSnapshot previous;
    // The names read alone, when the outcome is `previous` brought up to date.
    std::vector<std::string> names;
    std::expected<folder::Listing, std::string> listed = std::unexpected(std::string());
    // For a re-listing: how the new rows relate to `previous`.
    folder::RowCarry carry;
    std::chrono::nanoseconds took{0};
};

class ListingWorker {
public:
    // `background`: one thread lists; otherwise each request runs at once where it is made.
    ListingWorker(folder::FolderLister lister, jobs::WakeCallback wake, bool background);
    ~ListingWorker();
    ListingWorker(const ListingWorker&) = delete;
    ListingWorker& operator=(const ListingWorker&) = delete;

    void request(ListingRequest request);
    // The outcome stored last, if any (an older one not taken was replaced).
    std::optional<ListingOutcome> take();
    // Blocks until the outcome of `ticket` or of a later request is stored, at most `limit`.
    // True when it is.
    bool wait_for(uint64_t ticket, std::chrono::milliseconds limit);
    bool background() const { return thread_.joinable(); }

private:
    ListingOutcome run(const ListingRequest& request);
    void loop();
    // Stores the outcome; true when a caller waiting in wait_for will take it.
    bool finish(ListingOutcome outcome);

    folder::FolderLister lister_;
    jobs::WakeCallback wake_;
    jobs::JobSlot<ListingOutcome> slot_;
    std::mutex mutex_;
    // Apart, so that storing an outcome never wakes the idle thread, nor a request a waiter.
    std::condition_variable request_cv_; // the thread waits here for a request or the stop
    std::condition_variable stored_cv_;  // wait_for waits here for an outcome
    std::optional<ListingRequest> next_;
    uint64_t stored_ticket_ = 0;
    uint64_t waiting_for_ = 0; // the ticket a caller blocks on in wait_for, or 0
    bool busy_ = false;        // the thread holds a request it has not finished
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    // Name keys of the folder listed last (used by the listing thread only).
    std::filesystem::path keys_folder_;
    folder::SortKeyCache keys_;
    std::thread thread_;
};

} // namespace file_explorer::refresh
