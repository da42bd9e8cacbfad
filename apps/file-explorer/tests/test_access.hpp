#pragma once
// The one door the tests have into the root widget's private state. Every test program of a
// folder links its files together, so the class is defined here once: two definitions of it
// in one program would break the one-definition rule even when their members differ.
#include "app/files_app.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer {

struct FileExplorerTestAccess {
    // The folder state and the window's parts
    static void set_own_dirty(FileExplorerWidget& w) { w.structure_dirty_ = true; }
    static FileViewState& file_view_state(FileExplorerWidget& w) { return w.file_view_state_; }
    static morv_ui::NavShell& shell(FileExplorerWidget& w) { return *w.shell_; }
    static morv_ui::Rect sidebar(FileExplorerWidget& w) { return w.shell_->sidebar_rect(); }
    static std::optional<morv_ui::Rect> up_button(FileExplorerWidget& w) {
        return w.toolbar_->up_button_bounds();
    }
    // Items a row of the shown file view as last laid out (0 without one).
    static size_t view_columns(FileExplorerWidget& w) {
        return w.content_view_ != nullptr ? w.content_view_->columns() : 0;
    }

    // Listing and watching
    // Lists on the schedule only, as where the folder can't be watched.
    static void drop_watch(FileExplorerWidget& w) {
        w.watch_.reset();
        w.watch_active_ = false;
    }
    static FolderWatch& watch(FileExplorerWidget& w) { return *w.watch_; }
    // Lists with this lister on a thread of its own, as the window does.
    static void list_on_a_thread(FileExplorerWidget& w, FolderLister lister) {
        w.listing_worker_ =
            std::make_unique<ListingWorker>(std::move(lister), WakeCallback{}, true);
        w.awaited_.reset();
    }

    // Jobs and panels
    static void use_jobs(FileExplorerWidget& w, ThreadStarter starter) {
        w.jobs_ = BackgroundJobs({}, std::move(starter));
    }
    static std::optional<ModalPanel>& panel(FileExplorerWidget& w) { return w.modal_panel_; }
};

struct FolderWatchTestAccess {
    static void note(FolderWatch& w, WatchNotice n) { w.note(n); }
};

} // namespace file_explorer
