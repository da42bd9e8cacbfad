// The path bar's completion thread and the hand-over of its suggestions.
#include "pathbar/path_completer.hpp"

#include "folder/trace.hpp"
#include "pathbar/path_completion.hpp"

#include <morv_base/start_thread.hpp>

namespace file_explorer::pathbar {

namespace {

// How long gathering the names of the shown folder takes, roughly: reading the folder costs
// about a microsecond per name, taking the names of the window's listing a tenth of that, and a
// listing sorted by name is matched where it is.
std::chrono::microseconds gathering_time(const CompletionRequest& request) {
    if (!request.shown) {
        return std::chrono::microseconds(request.base_names);
    }
    if (request.shown->order.key == folder::SortKey::Name) {
        return std::chrono::microseconds(0);
    }
    return std::chrono::microseconds(request.base_names / 10);
}

// Nothing may escape a thread: a completion that fails in any way suggests nothing.
std::vector<morv_ui::Suggestion> complete(const CompletionRequest& request,
                                          const CompletionCancel& cancel,
                                          CompletionFolderCache& cache) {
    try {
        return complete_path(request.text, request.home, request.base, cancel, &cache,
                             request.shown ? &*request.shown : nullptr);
    } catch (...) {
        return {};
    }
}

// The folder whose names a request's completion reads; none when it can't be told.
std::optional<std::filesystem::path> folder_of(const CompletionRequest& request) {
    try {
        return completion_folder(request.text, request.home, request.base);
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the names held were taken from this very listing (not one made since at the same
// address: the weak pointer keeps its owner block).
bool same_listing(const std::weak_ptr<const folder::Listing>& held,
                  const folder::ListingSnapshot& listing) {
    return listing && !held.owner_before(listing) && !listing.owner_before(held);
}

} // namespace

PathCompleter::PathCompleter(std::function<void()> wake, bool background) : wake_(std::move(wake)) {
    if (background) {
        // With no thread to be had, completions run where they are asked for.
        thread_ = morv_base::start_thread_or_none([this] { loop(); });
    }
}

PathCompleter::~PathCompleter() {
    if (!thread_.joinable()) {
        return;
    }
    latest_.fetch_add(1); // a completion under way stops reading
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

std::optional<std::vector<morv_ui::Suggestion>>
PathCompleter::suggestions(const CompletionRequest& request, std::chrono::milliseconds wait) {
    if (!thread_.joinable()) {
        const auto asked = std::chrono::steady_clock::now();
        auto out = complete(request, {}, cache_);
        folder::trace_completion(std::chrono::steady_clock::now() - asked, out.size());
        return out;
    }
    std::unique_lock lock(mutex_);
    // Suggestions are handed out once: asked again, they are completed again.
    auto hand_out = [&] {
        std::vector<morv_ui::Suggestion> out = std::move(done_->suggestions);
        done_.reset();
        arrived_ = false;
        folder::trace_completion(std::chrono::steady_clock::now() - asked_at_, out.size());
        return out;
    };
    if (done_ && done_->request == request) {
        return hand_out();
    }
    if (running_ != request && next_ != request) {
        next_ = request; // one asked for earlier and not started is no longer wanted
        asked_at_ = std::chrono::steady_clock::now();
        done_.reset(); // nor are the suggestions of an earlier text
        arrived_ = false;
        latest_.fetch_add(1);
        cv_.notify_all();
    }
    // No wait asked for: answer now, without letting the thread in while the lock is given up,
    // so "none yet" is certain and the suggestions come as an arrival. Nor is there any use
    // waiting while a folder has been read for longer than the wait already: a huge one,
    // whose suggestions come later anyway.
    const auto reading = cache_.reading_since();
    if (wait <= std::chrono::milliseconds::zero() ||
        (reading && std::chrono::steady_clock::now() - *reading > wait)) {
        return std::nullopt;
    }
    // Nor while the names of the shown folder are still to be gathered, when it was listed with
    // more of them than are gathered within the wait.
    if (gathering_time(request) > wait) {
        const auto folder = folder_of(request);
        const bool held = request.shown ? same_listing(held_listing_, request.shown->entries)
                                        : read_folder_ == folder;
        if (folder && *folder == request.base / "" && !held) {
            return std::nullopt;
        }
    }
    waiting_ = true;
    const bool finished =
        cv_.wait_for(lock, wait, [&] { return done_ && done_->request == request; });
    waiting_ = false;
    if (!finished) {
        return std::nullopt;
    }
    return hand_out();
}

bool PathCompleter::take_arrival() {
    std::lock_guard lock(mutex_);
    return std::exchange(arrived_, false);
}

void PathCompleter::loop() {
    while (true) {
        CompletionRequest request;
        uint64_t ticket = 0;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || next_.has_value(); });
            if (stopping_) {
                return;
            }
            request = std::move(*next_);
            next_.reset();
            running_ = request;
            ticket = latest_.load();
        }
        // A newer text stops the reading only when it names another folder: a key typed in the
        // same folder is completed from the names read for this one.
        const std::optional<std::filesystem::path> folder = folder_of(request);
        auto no_longer_wanted = [this, ticket, &folder] {
            if (latest_.load() == ticket) {
                return false;
            }
            std::lock_guard lock(mutex_);
            return !next_ || !folder || folder_of(*next_) != folder;
        };
        auto suggestions = complete(request, no_longer_wanted, cache_);
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            running_.reset();
            if (latest_.load() == ticket) {
                read_folder_ = folder;
                held_listing_.reset();
                if (request.shown && cache_.holds(*request.shown)) {
                    held_listing_ = request.shown->entries;
                }
                done_ = Done{std::move(request), std::move(suggestions)};
                arrived_ = true;
                wake = !waiting_;
            }
        }
        cv_.notify_all();
        if (wake && wake_) {
            try {
                wake_();
            } catch (...) {
                // The suggestions wait here: the loop's next turn takes them.
            }
        }
    }
}

} // namespace file_explorer::pathbar
