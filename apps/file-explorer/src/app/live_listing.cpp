// The root's half of the live listing (refresh/live_listing.hpp keeps the watch, the schedule
// and the worker's tickets): moving to a folder, and applying each listing that arrives to the
// folder state.
#include "refresh/live_listing.hpp"
#include "app/files_app.hpp"
#include "folder/trace.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
#include "identities/identities.hpp"
#include "panels/status_line.hpp"
#include "search/search_session.hpp"
#include "thumbnails/window_thumbnails.hpp"
#include "views/drag_session.hpp"
#include "views/rename_session.hpp"

namespace file_explorer {
using folder::carry_rows;
using folder::FolderState;
using folder::RowCarry;
using folder::trace_current_folder;
using refresh::ListingOutcome;
using refresh::LiveListing;

void FileExplorerWidget::start_load(const std::filesystem::path& path) {
    const bool again = path == folder_.location && !load_.loading && !load_.error;
    // A reload of a folder known to be small is listed right here (see kSmallFolder).
    const bool small = again && folder_.entries->size() <= LiveListing::kSmallFolder;
    if (again) {
        // The folder shown is loaded again (after a file operation, a refresh): its listing
        // stays, and every row is found by its address, until the new one replaces it. A large
        // folder never blanks to the loading placeholder after each change made in it.
        if (live_listing_->reload_in_place(folder_, small)) {
            take_listing();
        }
        return;
    }
    folder_.begin_load(path);
    note_location(); // the archive around it, which the finished load asks for
    load_.loading = true;
    if (live_listing_->load(folder_, small)) {
        take_listing();
    }
}

void FileExplorerWidget::settle_listing() {
    if (live_listing_->settle()) {
        take_listing();
    }
}

void FileExplorerWidget::take_listing() {
    auto arrival = live_listing_->take(folder_);
    if (!arrival) {
        return;
    }
    switch (arrival->kind) {
    case LiveListing::Kind::Load:
        finish_load(std::move(arrival->outcome));
        break;
    case LiveListing::Kind::Reload:
        if (!arrival->outcome.listed) {
            finish_load(std::move(arrival->outcome)); // the folder's error replaces its listing
            break;
        }
        if (!apply_relisting(std::move(arrival->outcome))) {
            // Listed again and found as it was: still a listing of the folder put on screen.
            folder::trace_listing(folder_.location, folder_.entries->size());
        }
        landed();
        break;
    case LiveListing::Kind::Relist:
        apply_relisting(std::move(arrival->outcome));
        break;
    }
}

void FileExplorerWidget::finish_load(ListingOutcome outcome) {
    if (auto installed = folder_.finish_load(std::move(outcome.listed)); !installed) {
        load_.error = i18n::message_with_args("files-directory-read-failed",
                                              {{"error", i18n::shown_text(installed.error())}});
    }
    load_.loading = false;
    landed();
}

void FileExplorerWidget::landed() {
    structure_dirty_ = true;
    // A listing from the worker comes in a frame of its own: its count shows in that frame,
    // with no frames after it only to fade the bubble in. (A listing made on the caller's
    // thread, as in screenshots, keeps the fade: its picture is the instant of the load.)
    status_->show_next_at_once(live_listing_->background());
    // The schedule counts from this listing: a folder is not listed twice in its first second.
    live_listing_->listed(clock_->now(), folder_.entries->size());
    trace_current_folder(folder_.location);
    // A reveal asked for while the folder was being listed selects its entry now.
    search_->listing_landed(!load_.error);
}

bool FileExplorerWidget::apply_relisting(ListingOutcome outcome) {
    // The worker related the new rows to the listing it was given; when the shown listing was
    // replaced meanwhile (an entry's record re-read), relate them to the shown one here.
    RowCarry carry = std::move(outcome.carry);
    if (outcome.previous != folder_.entries && outcome.listed) {
        if (!outcome.names.empty()) {
            // A patch of a listing no longer shown would undo what replaced it: the same
            // items are read again into the one shown now.
            live_listing_->read_again(outcome.names);
            return false;
        }
        carry = carry_rows(*folder_.entries, *outcome.listed);
    }
    const folder::ListingSnapshot before = folder_.entries;
    if (folder_.finish_relist(std::move(outcome.listed), carry) != FolderState::Relist::Changed) {
        return false;
    }
    if (carry.shift && thumbnails_) {
        // The picture keys of the rows drawn move with their rows, as the selection does.
        thumbnails_->keys().follow(before, folder_.entries, *carry.shift);
    }
    // The last click named an index of the old listing; another entry may sit there now.
    pointer_.last_click.reset();
    structure_dirty_ = true;
    return true;
}

void FileExplorerWidget::refresh_keeping_selection() {
    if (live_listing_->relist(folder_, load_.loading)) {
        take_listing(); // at once where listings are made on this thread
    }
}

void FileExplorerWidget::keep_listing_current(morv_base::MonoInstant now) {
    take_listing();
    if (live_listing_->note_changes(now, folder_.entries->size()) && identities_->refresh()) {
        structure_dirty_ = true;
    }
    // A rename or a pressed drag item holds on to an entry: the change waits until they end.
    if (rename_->active() || drag_->running()) {
        return;
    }
    if (live_listing_->start_wanted(folder_, load_.loading)) {
        take_listing(); // at once where listings are made on this thread
    }
}

} // namespace file_explorer
