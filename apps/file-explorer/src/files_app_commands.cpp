// The command executor: draining the queue, the read-only guard for browsed archives, and
// the dispatch of each kind.
#include "files_app.hpp"
#include "i18n.hpp"
#include "opener.hpp"

#include <sys/stat.h>

namespace file_explorer {

// Reports true when at least one of the taken commands changed something; an empty queue gives
// false.
bool FileExplorerWidget::drain_commands() {
    // Take the whole list first: commands that push more commands add to the next drain.
    std::vector<AppCommand> taken = queue_.take_all();
    bool changed = false;
    for (auto& command : taken) {
        // run_command comes first so that every taken command runs even after one has reported a
        // change; written as `changed || run_command(...)`, the rest would be skipped by
        // short-circuiting.
        changed = run_command(std::move(command)) || changed;
    }
    return changed;
}

// Offers the command to each group of kinds in turn (navigation, files, availability, sharing);
// the first group that claims it by setting handled decides the result.
bool FileExplorerWidget::run_command(AppCommand command) {
    // Inside a browsed archive, refused kinds never run: the read-only note is shown instead, and
    // this counts as a change because the status message was set.
    if (is_refused_inside_archive(command) && containing_archive()) {
        set_status_message(i18n::message("files-archive-read-only"));
        return true;
    }
    bool handled = false;
    // Each group sets handled before it returns, so a later group runs only when every earlier one
    // left handled false.
    bool changed = run_navigation_command(command, handled);
    if (!handled) {
        changed = run_file_command(command, handled);
    }
    if (!handled) {
        changed = run_availability_command(command, handled);
    }
    if (!handled) {
        changed = run_sharing_command(command, handled);
    }
    // Kinds whose behaviour is not built yet change nothing.
    return handled && changed;
}

// Claims the command up front and releases it only in the final else branch, so only the kinds
// listed here count as navigation; the result says whether the view may have changed.
bool FileExplorerWidget::run_navigation_command(AppCommand& command, bool& handled) {
    handled = true;
    return std::visit(
        [&](auto& c) -> bool {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, cmd::Navigate>) {
                navigate_to(c.path);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::OpenPath>) {
                struct stat st {};
                // stat follows links, so a link to a regular file is opened too; anything else,
                // including a path stat cannot reach, goes to navigate_to.
                if (::stat(c.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                    open_path(c.path);
                } else {
                    navigate_to(c.path);
                }
                return true;
            } else if constexpr (std::is_same_v<T, cmd::GoUp>) {
                go_up();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::GoBack>) {
                go_back();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::GoForward>) {
                go_forward();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::Refresh>) {
                reload();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::Click>) {
                // An index equal to or past the listing's size (10 in a listing of 10) is ignored
                // and changes nothing.
                if (c.index >= entries_->size()) {
                    return false;
                }
                // A toggle or extend click only edits the selection and never opens the entry.
                if (c.toggle || c.extend) {
                    selection_.apply_click(c.index, c.toggle, c.extend);
                    return true;
                }
                const auto selected = selection_.selected();
                // Pressing an entry that is part of a selection of two or more keeps the whole
                // selection as the drag set; any other press empties it.
                if (selected.size() > 1 && selection_.is_selected(c.index)) {
                    dragged_paths_ = selected_paths();
                } else {
                    dragged_paths_.clear();
                }
                // click_entry decides whether this click opens the entry and gives a path only
                // then.
                if (auto path = click_entry(c.index)) {
                    open_path(*path);
                }
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ContextSelect>) {
                // Without an index the request was for empty space, so the selection is cleared;
                // an entry that is already selected keeps a multi-selection intact.
                if (c.index && *c.index >= entries_->size()) {
                    return false;
                }
                if (c.index) {
                    if (!selection_.is_selected(*c.index))
                        selection_.select_only(*c.index);
                } else {
                    selection_.clear();
                }
                return true;
            } else if constexpr (std::is_same_v<T, cmd::OpenEntry>) {
                if (c.index < entries_->size())
                    open_path((*entries_)[c.index].path);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::MoveSelection>) {
                if (c.index >= entries_->size())
                    return false;
                selection_.move_to(c.index, c.extend);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::SortByColumn>) {
                // Columns count from 1: columns 1 to 3 map to keys 0 to 2 (column 2 gives key 1).
                // The column already sorted flips the direction instead.
                if (c.column < 1 || c.column > 3)
                    return false;
                const auto key = static_cast<SortKey>(c.column - 1);
                if (static_cast<uint8_t>(key) == sort_column_) {
                    flip_sort_direction();
                } else {
                    set_sort_key(key);
                }
                return true;
            } else if constexpr (std::is_same_v<T, cmd::SetViewMode>) {
                grid_ = c.grid;
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ShowSortMenu>) {
                show_sort_menu();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ShowAppMenu>) {
                open_app_menu();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ShowNewFileMenu>) {
                // Asked outside a menu (the menu item itself opens the submenu beside it).
                open_new_file_menu(pointer_);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::SetSortKey>) {
                set_sort_key(c.key);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::FlipSortDirection>) {
                flip_sort_direction();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ShowShortcuts>) {
                show_shortcuts();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::SetSortDirection>) {
                set_sort_direction(c.descending);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::SelectAll>) {
                selection_.select_all(entries_->size());
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ZoomIn>) {
                set_zoom(zoom_step_ + 1);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ZoomOut>) {
                set_zoom(zoom_step_ - 1);
                return true;
            } else if constexpr (std::is_same_v<T, cmd::ToggleHidden>) {
                // The listing is read again so that the new setting takes effect.
                show_hidden_ = !show_hidden_;
                reload();
                return true;
            } else if constexpr (std::is_same_v<T, cmd::OpenTerminal>) {
                (void)open_terminal_here(*this); // a terminal that can't start shows nothing
                // Even when the terminal starts, the window state is unchanged, so no change is
                // reported.
                return false;
            } else if constexpr (std::is_same_v<T, cmd::ArmDrag>) {
                return arm_drag({std::move(c.path), {c.x, c.y}, c.is_dir});
            } else if constexpr (std::is_same_v<T, cmd::DragOut>) {
                return drag_out(c.path, c.is_dir);
            } else {
                // Any other kind is released so that the next group can claim it.
                handled = false;
                return false;
            }
        },
        command);
}

} // namespace file_explorer
