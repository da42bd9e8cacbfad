// The open folder's listing kept current: the watch, the schedule, the worker and its tickets.
#include "refresh/live_listing.hpp"

#include <utility>

namespace file_explorer::refresh {
using folder::FolderLister;
using folder::FolderState;
using jobs::WakeCallback;

namespace {

// How long a load waits for its listing before the loading placeholder shows.
constexpr std::chrono::milliseconds kQuickListing{15};
// How long a caller that needs the listing under way (a rename of a just-made item) waits.
constexpr std::chrono::milliseconds kListingForRename{5000};
// How long content changes of items (a download, a log written to) are gathered before they
// are read and shown: a file written a hundred times a second is shown about once a second, its
// last size at the latest this long after its last write. Each read costs a patch of the
// listing (a few of its chunks, whatever the folder's size) and a frame of the window, the
// frame the most of it (the whole window is drawn again, however few items it holds): a second
// between reads keeps such a file under a percent of a core in any folder.
constexpr std::chrono::milliseconds kModifiedPace{1000};

} // namespace

std::chrono::milliseconds refresh_interval(size_t entry_count) {
    using std::chrono::milliseconds;
    if (entry_count < 512)
        return milliseconds(750);
    if (entry_count < 4096)
        return milliseconds(3000);
    if (entry_count < 20000)
        return milliseconds(12000);
    return milliseconds(30000);
}

LiveListing::LiveListing(FolderLister lister, WakeCallback wake, bool background,
                         std::unique_ptr<FolderWatch> watch, morv_base::MonoInstant now)
    : lister_([count = listings_, lister = std::move(lister)](const std::filesystem::path& path) {
          count->fetch_add(1);
          return lister(path);
      }),
      next_refresh_(now + refresh_interval(0)), // counted again from the listing
      watch_(std::move(watch)),
      worker_(std::make_unique<ListingWorker>(lister_, std::move(wake), background)) {}

void LiveListing::watch_location(const std::filesystem::path& path) {
    relist_wanted_ = false; // the listing that follows sees everything up to now
    changed_items_ = WatchNotice{};
    gather_modified(false);
    watch_active_ = watch_ && watch_->watch(path);
}

void LiveListing::gather_modified(bool until_due) {
    if (!until_due) {
        modified_due_.reset();
    } else if (!modified_due_) {
        modified_due_ = std::chrono::steady_clock::now() + kModifiedPace;
    }
    if (watch_) {
        // The watch reads the writes at the same pace: meanwhile they wake nothing.
        watch_->hold_modified(until_due, kModifiedPace);
    }
}

uint64_t LiveListing::request(const FolderState& folder, Kind kind, bool small,
                              std::vector<std::string> names) {
    ListingRequest request;
    request.small = small;
    request.ticket = ++listing_ticket_;
    request.folder = folder.location;
    request.order = folder.order();
    if (kind != Kind::Load) {
        request.previous = folder.entries;
        request.names = std::move(names);
    }
    awaited_ = AwaitedListing{request.ticket, kind};
    worker_->request(std::move(request));
    return listing_ticket_;
}

bool LiveListing::load(const FolderState& folder, bool small) {
    watch_location(folder.location); // before the listing, so no change slips between the two
    return worker_->wait_for(request(folder, Kind::Load, small), kQuickListing);
}

bool LiveListing::reload_in_place(const FolderState& folder, bool small) {
    watch_location(folder.location); // as a load: notices that were lost are taken up again
    return worker_->wait_for(request(folder, Kind::Reload, small), kQuickListing);
}

bool LiveListing::relist(const FolderState& folder, bool loading) {
    if (load_awaited()) {
        return false; // a load is under way: it lists anyway
    }
    request(folder, Kind::Relist, !loading && folder.entries->size() <= kSmallFolder);
    return true;
}

bool LiveListing::settle() {
    return awaited_ && worker_->wait_for(awaited_->ticket, kListingForRename);
}

std::optional<LiveListing::Arrival> LiveListing::take(const FolderState& folder) {
    auto outcome = worker_->take();
    if (!outcome || !awaited_ || outcome->ticket != awaited_->ticket) {
        return std::nullopt; // nothing, or the outcome of a request replaced since
    }
    const Kind kind = awaited_->kind;
    awaited_.reset();
    if (worker_->background() && outcome->names.empty()) {
        // Under a storm of changes a large folder is listed whole at most half of the time.
        // A patch of the named items costs little whatever the folder's size: it sets no pace.
        relist_not_before_ = std::chrono::steady_clock::now() + outcome->took;
    }
    if (outcome->folder == folder.location && outcome->order == folder.order()) {
        return Arrival{std::move(*outcome), kind};
    }
    // The order changed while the listing was made (a sort, the hidden items shown or not).
    // The changes it was to bring in are not lost with it: the awaited listing is always
    // followed by the next one, or nothing would list this folder again until it is left.
    const bool same_rows =
        outcome->folder == folder.location && outcome->order.show_hidden == folder.show_hidden;
    if (!outcome->names.empty()) {
        read_again(outcome->names); // patched into the listing shown now, in its order
        return std::nullopt;
    }
    if (same_rows && outcome->listed) {
        // A listing of the same rows in another order: put in the order shown now.
        folder::sort_entries(folder.order().key, folder.order().descending, *outcome->listed);
        outcome->order = folder.order();
        // Its rows are related to the listing shown when it is applied, whatever that is now.
        outcome->previous.reset();
        outcome->carry = {};
        return Arrival{std::move(*outcome), kind};
    }
    if (kind == Kind::Relist) {
        want_whole_listing();
    } else {
        request(folder, kind, false); // the load, made again under the order shown now
    }
    return std::nullopt;
}

void LiveListing::listed(morv_base::MonoInstant now, size_t entry_count) {
    next_refresh_ = now + refresh_interval(entry_count);
}

bool LiveListing::note_changes(morv_base::MonoInstant now, size_t entry_count) {
    if (watch_) {
        WatchNotice notice = watch_->take();
        if (notice.any()) {
            relist_wanted_ = true;
        }
        if (notice.overflow() || notice.lost()) {
            // Changes went unreported: this folder is listed on the schedule from now on.
            watch_active_ = false;
        }
        changed_items_.merge(std::move(notice));
    }
    if (now < next_refresh_) {
        return false;
    }
    next_refresh_ = now + refresh_interval(entry_count);
    if (!watch_active_) {
        want_whole_listing();
    }
    return true;
}

bool LiveListing::start_wanted(const FolderState& folder, bool loading) {
    // One listing at a time, the next one after it.
    const auto now = std::chrono::steady_clock::now();
    if (!relist_wanted_ || awaited_ || (needs_whole_listing() && now < relist_not_before_)) {
        return false;
    }
    const bool whole = needs_whole_listing();
    if (!whole && changed_items_.names.empty()) {
        // Only items written to: their changes are gathered, then read together.
        gather_modified(true);
        if (now < *modified_due_) {
            return false;
        }
    }
    relist_wanted_ = false;
    gather_modified(false); // what was gathered is read now
    WatchNotice changed = std::exchange(changed_items_, WatchNotice{});
    if (whole) {
        return relist(folder, loading);
    }
    std::vector<std::string> names = std::move(changed.names);
    names.insert(names.end(), std::make_move_iterator(changed.modified.begin()),
                 std::make_move_iterator(changed.modified.end()));
    ++patches_;
    request(folder, Kind::Relist, false, std::move(names));
    return true;
}

void LiveListing::read_again(const std::vector<std::string>& names) {
    WatchNotice again;
    for (const std::string& name : names) {
        again.add_name(name);
    }
    changed_items_.merge(std::move(again));
    relist_wanted_ = true;
}

void LiveListing::want_whole_listing() {
    changed_items_.bits |= WatchNotice::kUnnamed;
    relist_wanted_ = true;
}

bool LiveListing::needs_whole_listing() const {
    return !watch_active_ || changed_items_.needs_full_listing() ||
           (changed_items_.names.empty() && changed_items_.modified.empty());
}

std::optional<morv_base::MonoInstant> LiveListing::wake_at(morv_base::MonoInstant now) const {
    if (!relist_wanted_ || awaited_) {
        return std::nullopt;
    }
    std::chrono::steady_clock::time_point at;
    if (needs_whole_listing()) {
        at = relist_not_before_;
    } else if (changed_items_.names.empty() && modified_due_) {
        at = *modified_due_; // the gathered content changes are read then
    } else {
        return std::nullopt;
    }
    const auto wait = at - std::chrono::steady_clock::now();
    if (wait <= std::chrono::steady_clock::duration::zero()) {
        return std::nullopt;
    }
    return now + wait;
}

} // namespace file_explorer::refresh
