// The listing thread of a window and its hand-over slot.
#include "refresh/listing_worker.hpp"

#include <morv_base/start_thread.hpp>

namespace file_explorer::refresh {
using folder::carry_rows;
using folder::FolderLister;
using folder::list_for_view;
using folder::ListingCancel;
using folder::patch_listing;
using jobs::WakeCallback;

ListingWorker::ListingWorker(FolderLister lister, WakeCallback wake, bool background)
    : lister_(std::move(lister)), wake_(std::move(wake)) {
    if (background) {
        // With no thread to be had, requests run where they are made, as without one.
        thread_ = morv_base::start_thread_or_none([this] { loop(); });
    }
}

ListingWorker::~ListingWorker() {
    if (!thread_.joinable()) {
        return;
    }
    cancel_.store(true); // a listing under way gives up between items
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    request_cv_.notify_all();
    thread_.join();
}

void ListingWorker::request(ListingRequest request) {
    bool here = !thread_.joinable();
    {
        std::lock_guard lock(mutex_);
        if (!here && request.small && !busy_ && !next_) {
            here = true; // the thread stays idle until the next request, made by this thread
        } else if (!here) {
            next_ = std::move(request); // one not started yet is no longer wanted
        }
    }
    if (here) {
        finish(run(request));
        return;
    }
    request_cv_.notify_all();
}

std::optional<ListingOutcome> ListingWorker::take() {
    return slot_.take();
}

bool ListingWorker::wait_for(uint64_t ticket, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    waiting_for_ = ticket;
    const bool stored = stored_cv_.wait_for(lock, limit, [&] { return stored_ticket_ >= ticket; });
    waiting_for_ = 0;
    return stored;
}

ListingOutcome ListingWorker::run(const ListingRequest& request) {
    const auto started = std::chrono::steady_clock::now();
    ListingOutcome outcome;
    outcome.ticket = request.ticket;
    outcome.folder = request.folder;
    outcome.order = request.order;
    outcome.previous = request.previous;
    if (request.folder != keys_folder_) {
        keys_.clear();
        keys_folder_ = request.folder;
    }
    // Nothing may escape a thread: a failure of any kind is this listing's error.
    try {
        const ListingCancel cancel(cancel_);
        const bool patch = request.previous && !request.names.empty() &&
                           request.previous->folder() == request.folder &&
                           request.previous->paths_follow_names();
        if (patch) {
            // The patch relates its rows to the listing it was given by how they moved.
            outcome.names = request.names;
            auto patched = patch_listing(*request.previous, request.names, request.order, &keys_);
            if (patched) {
                outcome.listed = std::move(patched->listing);
                outcome.carry = std::move(patched->carry);
            } else {
                outcome.listed = std::unexpected(std::move(patched.error()));
            }
        } else {
            outcome.listed = list_for_view(lister_, request.folder, request.order, &keys_);
            if (outcome.listed && request.previous) {
                outcome.carry = carry_rows(*request.previous, *outcome.listed);
            }
        }
    } catch (const std::exception& error) {
        outcome.listed = std::unexpected(std::string(error.what()));
    } catch (...) {
        outcome.listed = std::unexpected(std::string("unknown error"));
    }
    outcome.took = std::chrono::steady_clock::now() - started;
    return outcome;
}

bool ListingWorker::finish(ListingOutcome outcome) {
    const uint64_t ticket = outcome.ticket;
    slot_.store(std::move(outcome));
    bool awaited = false;
    {
        std::lock_guard lock(mutex_);
        stored_ticket_ = std::max(stored_ticket_, ticket);
        busy_ = false; // only after the store: an idle thread has nothing left to store
        awaited = waiting_for_ != 0 && stored_ticket_ >= waiting_for_;
    }
    stored_cv_.notify_all();
    return awaited;
}

void ListingWorker::loop() {
    while (true) {
        ListingRequest request;
        {
            std::unique_lock lock(mutex_);
            request_cv_.wait(lock, [&] { return stopping_ || next_.has_value(); });
            if (stopping_) {
                return;
            }
            request = std::move(*next_);
            next_.reset();
            busy_ = true;
        }
        // A caller blocked in wait_for takes the outcome itself; the loop needs no wake then.
        if (!finish(run(request)) && wake_) {
            try {
                wake_();
            } catch (...) {
                // The outcome waits in the slot: the loop's next turn takes it.
            }
        }
    }
}

} // namespace file_explorer::refresh
