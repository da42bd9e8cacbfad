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

};

struct FolderWatchTestAccess {
    static void note(FolderWatch& w, WatchNotice n) { w.note(n); }
};

} // namespace file_explorer
