#pragma once
// How the open folder's listing stays current, and where listings are made. The kernel's
// change notices (FolderWatch) say when the folder changed: a notice lists again at once, and
// a tick of the timed schedule with no notice since the last listing lists nothing. Where the
// folder can't be watched (no inotify, a remote file system, a folder inside an archive) or
// the notices were lost (the queue overflowed), the timed schedule lists as before. When the
// notices named a few items, only those are read and the listing shown is patched with them
// (on the worker, as any listing): a file made in a folder of 100,000 shows at once. Items
// only written to (their size and time change) are gathered and read about once a second: a
// download or a log written a hundred times a second costs about one patch a second (the watch
// thread reads their notices at that pace too), and its last size shows within that pace.
//
// Listings are made by the ListingWorker, off the UI thread in the window: the UI thread asks
// for one with a ticket, and takes the outcome in a later turn (woken by the worker) only when
// its ticket is still the one awaited, for the same folder and order; anything else is stale
// and dropped. Applying an outcome to the folder state is the owner's part.
#include "folder/folder_state.hpp"
#include "refresh/folder_watch.hpp"
#include "refresh/listing_worker.hpp"

#include <morv_base/clock.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::refresh {

// Periodic re-listing interval for a folder of `entry_count` entries: large folders are
// listed less often because each listing costs one metadata read (and attribute reads) per
// entry.
std::chrono::milliseconds refresh_interval(size_t entry_count);

class LiveListing {
public:
    // Up to this many items a folder listed before is listed again on the UI thread when the
    // listing thread is idle: a fraction of a millisecond, less than handing it over costs.
    static constexpr size_t kSmallFolder = 256;

    // What a listing is for: the load of a folder moved to (nothing is shown until it comes),
    // the folder shown loaded again in place (its listing stays shown, and its rows found by
    // their addresses, until the new one replaces it), or a re-listing that brings the listing
    // shown up to date.
    enum class Kind : uint8_t { Load, Reload, Relist };
    // A listing that arrived for the folder shown, and what it is for.
    struct Arrival {
        ListingOutcome outcome;
        Kind kind = Kind::Load;
    };

    // `lister` lists a location (every call is counted, also those of the folder state given
    // lister()); `wake` wakes the window loop when a listing or a notice arrives; listings run
    // on a thread of their own when `background`; `watch` reports the folder's changes (none:
    // the timed schedule lists). The schedule's first tick is at `now` plus the smallest
    // interval.
    LiveListing(folder::FolderLister lister, jobs::WakeCallback wake, bool background,
                std::unique_ptr<FolderWatch> watch, morv_base::MonoInstant now);
    LiveListing(const LiveListing&) = delete;
    LiveListing& operator=(const LiveListing&) = delete;

    // The counting lister, for listings made elsewhere of the same locations.
    const folder::FolderLister& lister() const { return lister_; }
    // How many times a folder was listed since this was made (tests, diagnostics).
    uint64_t listing_count() const { return listings_->load(); }
    // How many times the listing shown was patched with items the notices named (tests).
    uint64_t patch_count() const { return patches_; }
    // Whether the kernel reports the changes of the current folder; otherwise it is listed
    // again on the timed schedule.
    bool folder_watched() const { return watch_active_; }
    morv_base::MonoInstant next_refresh() const { return next_refresh_; }
    // The change watch of the current folder; none where notices are not used.
    FolderWatch* watch() { return watch_.get(); }
    // Whether listings are made on a thread of their own.
    bool background() const { return worker_->background(); }
    // Whether the listing of a load (not a re-listing) is under way.
    bool load_awaited() const { return awaited_ && awaited_->kind != Kind::Relist; }

    // Starts the load of the folder state's location (just moved there): points the watch at
    // it, then asks for its listing and waits a moment for it, so that a small folder shows in
    // the first frame without a flash of the loading placeholder. True when it arrived (take
    // it). `small`: the folder is known to be small (listed before with at most kSmallFolder
    // items).
    bool load(const folder::FolderState& folder, bool small);
    // Loads the folder shown again, keeping its listing until the new one arrives: as load,
    // but the listing that arrives is related to the one shown, row by row.
    bool reload_in_place(const folder::FolderState& folder, bool small);
    // Asks for the whole folder listed again, compared with the listing shown; false when a
    // load is under way (it lists anyway). While `loading`, the listing shown tells nothing of
    // the folder's size.
    bool relist(const folder::FolderState& folder, bool loading);
    // Waits for the listing under way (a caller that needs its rows now); true when it
    // arrived (take it).
    bool settle();
    // The awaited outcome, when it arrived, fitted to the folder state: one made under another
    // order is sorted anew, or (a patch, or other rows) asked for again; an outcome of a
    // request replaced since is dropped.
    std::optional<Arrival> take(const folder::FolderState& folder);

    // The schedule counts from a listing just installed of `entry_count` entries: a folder is
    // not listed twice in its first second.
    void listed(morv_base::MonoInstant now, size_t entry_count);
    // Notes the notices since the last turn and, when due, the schedule's tick (which wants a
    // re-listing where no notices come). True when the schedule ticked.
    bool note_changes(morv_base::MonoInstant now, size_t entry_count);
    // Starts the re-listing the changes call for, unless one is under way or the pace of
    // whole listings holds it: the named items alone where the notices named them, else the
    // whole folder. True when one was asked for.
    bool start_wanted(const folder::FolderState& folder, bool loading);
    // The items of a patch that could not be applied (the listing it patched was replaced
    // meanwhile) are read again into the listing shown now.
    void read_again(const std::vector<std::string>& names);
    // When a wanted re-listing may start, while it waits behind the pace of whole listings.
    std::optional<morv_base::MonoInstant> wake_at(morv_base::MonoInstant now) const;

private:
    // Points the change watch at a location about to be listed (before the listing, so no
    // change slips between the two); the schedule takes over where it can't be watched.
    void watch_location(const std::filesystem::path& path);
    // Asks the worker for a listing of the folder's location (other than for a load, compared
    // with the one shown); its ticket.
    uint64_t request(const folder::FolderState& folder, Kind kind, bool small,
                     std::vector<std::string> names = {});
    // Whether the wanted re-listing lists the whole folder (not only items the notices named).
    bool needs_whole_listing() const;
    // Wants the whole folder listed again at the next chance.
    void want_whole_listing();
    // Gathers the content changes of items until they are due (a second after the first of
    // them), or stops gathering.
    void gather_modified(bool until_due);

    std::shared_ptr<std::atomic<uint64_t>> listings_ = std::make_shared<std::atomic<uint64_t>>(0);
    folder::FolderLister lister_;
    morv_base::MonoInstant next_refresh_;
    // The kernel's change notices for the current folder (none without inotify); whether they
    // cover it; whether a change waits for the next listing.
    std::unique_ptr<FolderWatch> watch_;
    bool watch_active_ = false;
    bool relist_wanted_ = false;
    // What the wanted re-listing must cover: only these items (the notices named them), or
    // the whole folder (`changed_items_` holds kUnnamed then).
    WatchNotice changed_items_;
    // The listing worker, the ticket of the last request and the request awaited (none when
    // nothing is under way), and when the next whole re-listing may start.
    std::unique_ptr<ListingWorker> worker_;
    struct AwaitedListing {
        uint64_t ticket = 0;
        Kind kind = Kind::Load;
    };
    std::optional<AwaitedListing> awaited_;
    uint64_t listing_ticket_ = 0;
    std::chrono::steady_clock::time_point relist_not_before_{};
    // When the content changes gathered are read (none while none are gathered).
    std::optional<std::chrono::steady_clock::time_point> modified_due_;
    uint64_t patches_ = 0;
};

} // namespace file_explorer::refresh
