// Dragging entries: a press arms a drag, moving far enough begins it; the desktop is offered
// the files first, and when it declines the drag stays in the window, highlights the folder
// under the pointer and moves the items there on release.
#include "desktop/drag.hpp"
#include "app/files_app.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/desktop.hpp>

#include <algorithm>

namespace file_explorer {

namespace {

std::string joined_for_log(const std::vector<std::filesystem::path>& paths) {
    std::string out;
    for (const auto& p : paths) {
        if (!out.empty()) {
            out += ", ";
        }
        out += morv_base::lossy_utf8(p.native());
    }
    return out;
}

} // namespace

bool FileExplorerWidget::arm_drag(ArmedDrag armed) {
    drag::log_debug("drag armed path=" + morv_base::lossy_utf8(armed.path.native()) + " at=(" +
                    std::to_string(armed.at.x) + ", " + std::to_string(armed.at.y) + ")");
    armed_drag_ = std::move(armed);
    return true;
}

bool FileExplorerWidget::drag_out(const std::filesystem::path& path, bool is_dir) {
    if (pressed_drag_item_) {
        return true; // a drag is already under way
    }
    armed_drag_.reset();
    drag::log_debug("drag begins path=" + morv_base::lossy_utf8(path.native()));
    // A plain click on one of several selected entries left them as the drag's candidates.
    std::vector<std::filesystem::path> candidates = std::exchange(dragged_paths_, {});
    std::vector<std::filesystem::path> paths;
    if (std::find(candidates.begin(), candidates.end(), path) != candidates.end()) {
        paths = std::move(candidates);
    } else {
        paths = {path};
    }
    dragged_paths_ = paths;
    dragging_folder_ = is_dir;
    pressed_drag_item_ = path;
    hovered_drop_target_.reset();
    drag::set_active(paths);
    offer_drag_to_desktop();
    return true;
}

bool FileExplorerWidget::offer_drag_to_desktop() {
    using morv_ui::dnd::FileDragResult;
    const FileDragResult result =
        start_desktop_drag_ ? start_desktop_drag_(dragged_paths_) : FileDragResult::StaysInWindow;
    switch (result) {
    case FileDragResult::StaysInWindow:
        return false;
    case FileDragResult::Taken:
        drag::log_debug("carrying the drag out of this app as a client drag paths=" +
                        joined_for_log(dragged_paths_));
        break;
    case FileDragResult::Ended:
        // Released over nothing out there, or over an application that refused the files.
        drag::log_debug("the drag ended outside this app paths=" + joined_for_log(dragged_paths_));
        break;
    }
    end_drag();
    return true;
}

void FileExplorerWidget::end_drag() {
    pressed_drag_item_.reset();
    dragged_paths_.clear();
    hovered_drop_target_.reset();
    armed_drag_.reset();
    dragging_folder_ = false;
    (void)drag::take_active();
}

void FileExplorerWidget::end_drag_without_button(const morv_ui::Event& event) {
    using morv_ui::EventKind;
    if (!armed_drag_ && !pressed_drag_item_) {
        return;
    }
    // The button that armed or began the drag is no longer held, and its release happened
    // where the window did not hear of it: the window lost the focus, a move comes without the
    // button, or the button is pressed anew (that press then goes on as a press).
    const bool lost = event.kind == EventKind::FocusLost ||
                      (event.kind == EventKind::PointerMove && event.primary_held == false) ||
                      (pressed_drag_item_ && event.is_press(morv_ui::PointerButton::Primary));
    if (lost) {
        end_drag();
        structure_dirty_ = true;
    }
}

bool FileExplorerWidget::handle_drag_event(const morv_ui::Event& event,
                                           morv_ui::EventContext& ctx) {
    using morv_ui::EventKind;
    if (event.kind == EventKind::PointerMove) {
        // Leaving the window offers the drag to the applications out there once more (the
        // desktop declined it while it began inside the window).
        if (!bounds_.contains(pointer_) && drag::is_active() && offer_drag_to_desktop()) {
            ctx.handled = true;
            structure_dirty_ = true;
            return true;
        }
        // Once the payload is gone the drag left the window: nothing here is hovered.
        hovered_drop_target_ =
            drag::is_active() ? drop_target_at(pointer_) : std::optional<std::filesystem::path>();
        ctx.handled = true;
        return true;
    }
    if (event.is_release(morv_ui::PointerButton::Primary)) {
        if (bounds_.contains(pointer_)) {
            drop_dragged_items();
        } else {
            end_drag(); // released outside the window: dropped nowhere
        }
        ctx.handled = true;
        structure_dirty_ = true;
        return true;
    }
    return false;
}

std::optional<std::filesystem::path> FileExplorerWidget::drop_target_at(morv_ui::Point p) const {
    if (auto row = drop_targets_.find_at(p, dragged_paths_)) {
        return row;
    }
    if (auto up = toolbar_->up_button_bounds();
        up && p.x >= up->left && p.x < up->right && p.y >= up->top && p.y < up->bottom) {
        auto parent = morv_base::parent_path(folder_.location);
        if (!parent.empty()) {
            return parent;
        }
    }
    return std::nullopt;
}

void FileExplorerWidget::drop_dragged_items() {
    (void)drag::take_active();
    const std::optional<std::filesystem::path> target = drop_target_at(pointer_);
    const morv_ui::Rect sidebar = shell_->sidebar_rect();
    const bool over_sidebar = shell_->is_sidebar_shown() && pointer_.x >= sidebar.left &&
                              pointer_.x < sidebar.right && pointer_.y >= sidebar.top &&
                              pointer_.y < sidebar.bottom;
    std::vector<std::filesystem::path> paths = std::exchange(dragged_paths_, {});
    std::optional<std::filesystem::path> pressed = std::exchange(pressed_drag_item_, std::nullopt);
    hovered_drop_target_.reset();

    if (target) {
        size_t moved = 0;
        size_t failed = 0;
        for (const auto& path : paths) {
            // Already there, the target itself, or a folder dropped into its own subtree.
            if (morv_base::same_path(morv_base::parent_path(path), *target) ||
                morv_base::is_same_or_under(*target, path)) {
                continue;
            }
            if (fileops::move_item(path, *target)) {
                ++moved;
            } else {
                ++failed;
            }
        }
        if (moved > 0) {
            reload();
        }
        std::string destination = morv_base::last_component(target->native());
        destination = destination.empty() ? morv_base::lossy_utf8(target->native())
                                          : morv_base::lossy_utf8(destination);
        if (failed > 0) {
            set_status_message(i18n::message_with_args(
                "files-moved-with-failures",
                {{"moved", moved}, {"destination", destination}, {"failed", failed}}));
        } else if (moved > 0) {
            set_status_message(i18n::message_with_args(
                "files-moved-to-folder", {{"count", moved}, {"destination", destination}}));
        } else {
            set_status_message(i18n::message("files-nothing-to-move"));
        }
    } else if (over_sidebar && paths.size() == 1 && dragging_folder_ && pressed) {
        run_command(cmd::AddFavourite{*pressed});
    }
    dragging_folder_ = false;
}

} // namespace file_explorer
