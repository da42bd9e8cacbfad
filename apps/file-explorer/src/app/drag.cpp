// Dragging entries, the window's side: the drag session follows the pointer; here a drag's
// events reach it with the window's geometry, and a drop inside the window moves the items into
// the folder under the pointer (or a folder dropped on the sidebar becomes a favourite).
#include "app/files_app.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/nav_shell.hpp>

namespace file_explorer {
using views::DragSession;
using views::UpDropTarget;

UpDropTarget FileExplorerWidget::up_drop_target() const {
    return {toolbar_->up_button_bounds(), morv_base::parent_path(folder_.location)};
}

bool FileExplorerWidget::handle_drag_event(const morv_ui::Event& event,
                                           morv_ui::EventContext& ctx) {
    switch (
        drag_->handle_event(event, pointer_.at, bounds_.contains(pointer_.at), up_drop_target())) {
    case DragSession::Step::Ignored:
        return false;
    case DragSession::Step::Hovered:
        ctx.handled = true;
        return true;
    case DragSession::Step::Drop:
        drop_dragged_items();
        break;
    case DragSession::Step::LeftForDesktop:
    case DragSession::Step::EndedOutside:
        break;
    }
    ctx.handled = true;
    structure_dirty_ = true;
    return true;
}

std::optional<std::filesystem::path> FileExplorerWidget::drop_target_at(morv_ui::Point p) const {
    return drag_->drop_target_at(p, up_drop_target());
}

void FileExplorerWidget::drop_dragged_items() {
    const std::optional<std::filesystem::path> target = drop_target_at(pointer_.at);
    const morv_ui::Rect sidebar = shell_->sidebar_rect();
    const bool over_sidebar = shell_->is_sidebar_shown() && pointer_.at.x >= sidebar.left &&
                              pointer_.at.x < sidebar.right && pointer_.at.y >= sidebar.top &&
                              pointer_.at.y < sidebar.bottom;
    const DragSession::Drop drop = drag_->take_drop();
    const std::vector<std::filesystem::path>& paths = drop.paths;

    if (target) {
        // Already there, the target itself, or a folder dropped into its own subtree stay.
        std::vector<std::filesystem::path> moving;
        for (const auto& path : paths) {
            if (!morv_base::same_path(morv_base::parent_path(path), *target) &&
                !morv_base::is_same_or_under(*target, path)) {
                moving.push_back(path);
            }
        }
        // Through the executor, whose guards keep a drop out of places it must not write.
        run_command(cmd::DropItems{std::move(moving), *target});
    } else if (over_sidebar && paths.size() == 1 && drop.folder && drop.pressed) {
        run_command(cmd::AddFavourite{*drop.pressed});
    }
}

bool FileExplorerWidget::run(cmd::DropItems& c) {
    size_t moved = 0;
    size_t failed = 0;
    for (const auto& path : c.paths) {
        if (fileops::move_item(path, c.target)) {
            ++moved;
        } else {
            ++failed;
        }
    }
    if (moved > 0) {
        reload();
    }
    std::string destination = morv_base::last_component(c.target.native());
    destination = destination.empty() ? morv_base::lossy_utf8(c.target.native())
                                      : morv_base::lossy_utf8(destination);
    if (failed > 0) {
        set_failure_message(i18n::message_with_args(
            "files-moved-with-failures",
            {{"moved", moved}, {"destination", destination}, {"failed", failed}}));
    } else if (moved > 0) {
        set_status_message(i18n::message_with_args(
            "files-moved-to-folder", {{"count", moved}, {"destination", destination}}));
    } else {
        set_status_message(i18n::message("files-nothing-to-move"));
    }
    return true;
}

} // namespace file_explorer
