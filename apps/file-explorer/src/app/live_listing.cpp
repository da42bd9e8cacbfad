// How the open folder's listing stays current. The kernel's change notices (FolderWatch) say
// when the folder changed: a notice lists again at once, and a tick of the timed schedule with
// no notice since the last listing lists nothing. Where the folder can't be watched (no
// inotify, a remote file system, a folder inside an archive) or the notices were lost (the
// queue overflowed), the timed schedule lists as before.
#include "app/files_app.hpp"

namespace file_explorer {

void FileExplorerWidget::watch_location(const std::filesystem::path& path) {
    relist_wanted_ = false; // the listing that follows sees everything up to now
    watch_active_ = watch_ && watch_->watch(path);
}

void FileExplorerWidget::keep_listing_current(morv_base::MonoInstant now) {
    if (watch_) {
        const WatchNotice notice = watch_->take();
        if (notice.any()) {
            relist_wanted_ = true;
        }
        if (notice.overflow() || notice.lost()) {
            // Changes went unreported: this folder is listed on the schedule from now on.
            watch_active_ = false;
        }
    }
    if (now >= next_refresh_) {
        next_refresh_ = now + refresh_interval(folder_.entries->size());
        if (identities_.refresh()) {
            structure_dirty_ = true;
        }
        if (!watch_active_) {
            relist_wanted_ = true;
        }
    }
    // A rename or a pressed drag item holds on to an entry: the change waits until they end.
    if (relist_wanted_ && !rename_target_ && !pressed_drag_item_) {
        relist_wanted_ = false;
        refresh_keeping_selection();
    }
}

} // namespace file_explorer
