// Root-widget states for the screenshot scenarios: each puts the window directly into a state
// that the user reaches through input over several frames (a selection, a loading or failed
// folder, an open menu, a drag hovering a folder), so one frame can show it.
#include "app/files_app.hpp"
#include "desktop/drag.hpp"
#include "i18n/i18n.hpp"
#include "i18n/system_error.hpp"
#include "menus/menu_fit.hpp"
#include "menus/open_menus.hpp"
#include "panels/status_line.hpp"
#include "sidebar/places_sidebar.hpp"
#include "views/drag_session.hpp"
#include "views/file_view.hpp"

#include <cerrno>
#include <morv_ui/nav_shell.hpp>

namespace file_explorer {
using folder::Listing;
using sidebar::PlacesSidebar;
using views::DropTargetRow;

void FileExplorerWidget::select_indices(const std::vector<size_t>& indices) {
    folder_.selection.clear();
    bool first = true;
    for (const size_t index : indices) {
        // A row that is not listed cannot be selected: counted, it would claim more than shows.
        if (index >= folder_.entries->size()) {
            continue;
        }
        if (first) {
            folder_.selection.select_only(index);
        } else {
            folder_.selection.toggle(index);
        }
        first = false;
    }
    structure_dirty_ = true;
}

void FileExplorerWidget::poke_status_bubble() {
    status_->poke(clock_->now());
}

void FileExplorerWidget::snap_sidebar() {
    // Shown whatever the width: in a narrow window the sidebar lies over the content.
    shell_->set_open(true);
    shell_->set_mode(morv_ui::NavShell::kModeShown);
    shell_->snap();
    structure_dirty_ = true;
}

void FileExplorerWidget::show_loading_state() {
    replace_entries(Listing(folder_.location));
    load_.error.reset();
    status_->clear();
    load_.loading = true;
    structure_dirty_ = true;
}

void FileExplorerWidget::show_demo_load_error() {
    replace_entries(Listing(folder_.location));
    load_.loading = false;
    load_.error = i18n::message_with_args("files-directory-read-failed",
                                          {{"error", i18n::system_error_text(EACCES)}});
    status_->clear();
    structure_dirty_ = true;
}

void FileExplorerWidget::set_demo_undo_record() {
    undo_record_ = std::vector<std::filesystem::path>{"/shot-only-trash-entry"};
}

void FileExplorerWidget::preview_context_menu(morv_ui::Point at) {
    pointer_.at = at;
    open_context_menu(at);
    if (menus_->templates_item()) {
        open_new_file_menu(at);
        menus_->place_templates(bounds_);
    }
}

void FileExplorerWidget::preview_favourite_reorder(size_t a, size_t b) {
    PlacesSidebar::preview_reorder(*places_.sidebar, a, b);
}

void FileExplorerWidget::preview_drag(const std::filesystem::path& path, morv_ui::Point at) {
    drag_->stage({path}, drag_->hovered(), true);
    pointer_.at = at;
    drag::set_active({path});
}

std::vector<DropTargetRow> FileExplorerWidget::drop_target_rows() const {
    return drag_->rows().snapshot();
}

bool FileExplorerWidget::preview_drop_move(const std::filesystem::path& target,
                                           const std::vector<std::filesystem::path>& paths) {
    for (const DropTargetRow& row : drag_->rows().snapshot()) {
        if (row.path != target) {
            continue;
        }
        drag_->stage(paths, target, drag_->dragging_folder());
        pointer_.at = morv_ui::Point{row.rect.left + 48, (row.rect.top + row.rect.bottom) / 2};
        return true;
    }
    return false;
}

} // namespace file_explorer
