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
    // Rename, status and the folder state
    static morv_ui::TextInput& rename_input(FileExplorerWidget& w) { return *w.rename_input_; }
    static void set_rename_target(FileExplorerWidget& w, size_t index) {
        w.rename_target_ = index;
        w.rename_target_path_ = w.folder_.entries->at(index).path;
    }
    static void draw_rename_editor(FileExplorerWidget& w, morv_ui::DrawContext& ctx) {
        w.draw_rename_editor(ctx);
    }
    static void set_status(FileExplorerWidget& w, std::string text) {
        w.status_message_ = std::move(text);
    }
    static void clear_status(FileExplorerWidget& w) { w.status_message_.reset(); }
    static void hold_status(FileExplorerWidget& w) { w.status_held_ = true; }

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

    // Drag and drop
    static void set_drop_rows(FileExplorerWidget& w, std::vector<DropTargetRow> rows) {
        w.drop_targets_.replace(std::move(rows));
    }
    static void start_drag(FileExplorerWidget& w, std::vector<std::filesystem::path> paths,
                           std::optional<std::filesystem::path> hovered,
                           std::vector<DropTargetRow> rows) {
        w.pressed_drag_item_ = paths.front();
        w.dragged_paths_ = std::move(paths);
        w.hovered_drop_target_ = std::move(hovered);
        w.drop_targets_.replace(std::move(rows));
    }
};

struct FolderWatchTestAccess {
    static void note(FolderWatch& w, WatchNotice n) { w.note(n); }
};

} // namespace file_explorer
