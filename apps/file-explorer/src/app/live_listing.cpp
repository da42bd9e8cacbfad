// How the open folder's listing stays current, and where listings are made. The kernel's
// change notices (FolderWatch) say when the folder changed: a notice lists again at once, and
// a tick of the timed schedule with no notice since the last listing lists nothing. Where the
// folder can't be watched (no inotify, a remote file system, a folder inside an archive) or
// the notices were lost (the queue overflowed), the timed schedule lists as before. When the
// notices named a few items, only those are read and the listing shown is patched with them
// (on the worker, as any listing): a file made in a folder of 100,000 shows at once.
//
// Listings are made by the ListingWorker, off the UI thread in the window: the UI thread asks
// for one with a ticket, and takes the outcome in a later turn (woken by the worker) only when
// its ticket is still the one awaited, for the same folder and order; anything else is stale
// and dropped. A navigation waits a moment for its listing, so a small folder shows in the
// first frame without a flash of the loading placeholder.
#include "app/files_app.hpp"
#include "folder/trace.hpp"
#include "i18n/i18n.hpp"

namespace file_explorer {

namespace {

// How long a navigation waits for its listing before the loading placeholder shows.
constexpr std::chrono::milliseconds kQuickListing{15};
// Up to this many items a folder listed before is listed again on the UI thread when the
// listing thread is idle: a fraction of a millisecond, less than handing it over costs.
constexpr size_t kSmallFolder = 256;
// How long a rename of a just-made item waits for the listing that holds it.
constexpr std::chrono::milliseconds kListingForRename{5000};

} // namespace

void FileExplorerWidget::watch_location(const std::filesystem::path& path) {
    relist_wanted_ = false; // the listing that follows sees everything up to now
    changed_items_ = WatchNotice{};
    watch_active_ = watch_ && watch_->watch(path);
}

uint64_t FileExplorerWidget::request_listing(bool relist, bool small,
                                             std::vector<std::string> names) {
    ListingRequest request;
    request.small = small;
    request.ticket = ++listing_ticket_;
    request.folder = folder_.location;
    request.order = folder_.order();
    if (relist) {
        request.previous = folder_.entries;
        request.names = std::move(names);
    }
    awaited_ = AwaitedListing{request.ticket, relist};
    listing_worker_->request(std::move(request));
    return listing_ticket_;
}

void FileExplorerWidget::start_load(const std::filesystem::path& path) {
    // A reload of a folder known to be small is listed right here (see kSmallFolder).
    const bool small = path == folder_.location && !loading_ && !load_error_ &&
                       folder_.entries->size() <= kSmallFolder;
    watch_location(path); // before the listing, so no change slips between the two
    folder_.begin_load(path);
    note_location(); // the archive around it, which the finished load asks for
    loading_ = true;
    const uint64_t ticket = request_listing(false, small);
    if (listing_worker_->wait_for(ticket, kQuickListing)) {
        take_listing();
    }
}

void FileExplorerWidget::settle_listing() {
    if (awaited_ && listing_worker_->wait_for(awaited_->ticket, kListingForRename)) {
        take_listing();
    }
}

void FileExplorerWidget::take_listing() {
    auto outcome = listing_worker_->take();
    if (!outcome || !awaited_ || outcome->ticket != awaited_->ticket ||
        outcome->folder != folder_.location || !(outcome->order == folder_.order())) {
        return; // nothing, or a listing of a folder left or an order changed since: dropped
    }
    const bool relist = awaited_->relist;
    awaited_.reset();
    if (listing_worker_->background() && outcome->names.empty()) {
        // Under a storm of changes a large folder is listed whole at most half of the time.
        // A patch of the named items costs little whatever the folder's size: it sets no pace.
        relist_not_before_ = std::chrono::steady_clock::now() + outcome->took;
    }
    if (relist) {
        apply_relisting(std::move(*outcome));
    } else {
        finish_load(std::move(*outcome));
    }
}

void FileExplorerWidget::finish_load(ListingOutcome outcome) {
    if (auto installed = folder_.finish_load(std::move(outcome.listed)); !installed) {
        load_error_ =
            i18n::message_with_args("files-directory-read-failed", {{"error", installed.error()}});
    }
    if (!load_error_ && containing_archive()) {
        status_.set(i18n::message("files-archive-read-only"));
    }
    loading_ = false;
    structure_dirty_ = true;
    // A listing from the worker comes in a frame of its own: its count shows in that frame,
    // with no frames after it only to fade the bubble in. (A listing made on the caller's
    // thread, as in screenshots, keeps the fade: its picture is the instant of the load.)
    status_.show_next_at_once(listing_worker_->background());
    // The schedule counts from this listing: a folder is not listed twice in its first second.
    next_refresh_ = clock_->now() + refresh_interval(folder_.entries->size());
    trace_current_folder(folder_.location);
}

void FileExplorerWidget::apply_relisting(ListingOutcome outcome) {
    // The worker related the new rows to the listing it was given; when the shown listing was
    // replaced meanwhile (an entry's record re-read), relate them to the shown one here.
    RowCarry carry = std::move(outcome.carry);
    if (outcome.previous != folder_.entries && outcome.listed) {
        if (!outcome.names.empty()) {
            // A patch of a listing no longer shown would undo what replaced it: the same
            // items are read again into the one shown now.
            WatchNotice again;
            for (std::string& name : outcome.names) {
                again.add_name(name);
            }
            changed_items_.merge(std::move(again));
            relist_wanted_ = true;
            return;
        }
        carry = carry_rows(*folder_.entries, *outcome.listed);
    }
    if (folder_.finish_relist(std::move(outcome.listed), carry) != FolderState::Relist::Changed) {
        return;
    }
    // The last click named an index of the old listing; another entry may sit there now.
    last_click_.reset();
    structure_dirty_ = true;
}

void FileExplorerWidget::refresh_keeping_selection() {
    if (awaited_ && !awaited_->relist) {
        return; // a load is under way: it lists anyway
    }
    request_listing(true, !loading_ && folder_.entries->size() <= kSmallFolder);
    take_listing(); // at once where listings are made on this thread
}

void FileExplorerWidget::keep_listing_current(morv_base::MonoInstant now) {
    take_listing();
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
    if (now >= next_refresh_) {
        next_refresh_ = now + refresh_interval(folder_.entries->size());
        if (identities_.refresh()) {
            structure_dirty_ = true;
        }
        if (!watch_active_) {
            relist_wanted_ = true;
            changed_items_.bits |= WatchNotice::kUnnamed;
        }
    }
    // A rename or a pressed drag item holds on to an entry: the change waits until they end;
    // one listing at a time, the next one after it.
    if (!relist_wanted_ || rename_.active() || drag_.running() || awaited_ ||
        (needs_whole_listing() && std::chrono::steady_clock::now() < relist_not_before_)) {
        return;
    }
    relist_wanted_ = false;
    const bool whole = needs_whole_listing();
    WatchNotice changed = std::exchange(changed_items_, WatchNotice{});
    if (whole) {
        refresh_keeping_selection();
        return;
    }
    request_listing(true, false, std::move(changed.names));
    take_listing(); // at once where listings are made on this thread
}

bool FileExplorerWidget::needs_whole_listing() const {
    return !watch_active_ || changed_items_.needs_full_listing() || changed_items_.names.empty();
}

std::optional<morv_base::MonoInstant> FileExplorerWidget::relist_wake() const {
    if (!relist_wanted_ || awaited_ || !needs_whole_listing()) {
        return std::nullopt;
    }
    const auto wait = relist_not_before_ - std::chrono::steady_clock::now();
    if (wait <= std::chrono::steady_clock::duration::zero()) {
        return std::nullopt;
    }
    return clock_->now() + wait;
}

} // namespace file_explorer
