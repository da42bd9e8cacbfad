// The command executor: draining the queue, the read-only guard for browsed archives, and
// the dispatch of each kind.
#include "app/files_app.hpp"
#include "desktop/opener.hpp"
#include "i18n/i18n.hpp"
#include "panels/status_line.hpp"
#include "views/drag_session.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <limits>

namespace file_explorer {
using commands::AppCommand;
using commands::is_refused_inside_archive;
using folder::SortKey;

bool FileExplorerWidget::drain_commands() {
    // Take the whole list first: commands that push more commands add to the next drain.
    std::vector<AppCommand> taken = queue_.take_all();
    bool changed = false;
    for (auto& command : taken) {
        changed = run_command(std::move(command)) || changed;
    }
    return changed;
}

bool FileExplorerWidget::run_command(AppCommand command) {
    return execute(std::move(command)).value_or(true); // a refusal changed the status line
}

std::expected<bool, std::string> FileExplorerWidget::execute(AppCommand command) {
    const uint64_t news = status_->news();
    auto outcome = guard_and_run(command);
    if (!outcome && status_->news() != news) {
        status_->count_as_failure(); // it says why nothing was done
    }
    return outcome;
}

std::expected<bool, std::string> FileExplorerWidget::guard_and_run(AppCommand& command) {
    if (auto text = archive_refusal(command)) {
        return std::unexpected(std::move(*text));
    }
    if (auto instead = trash_guard(command)) {
        return std::move(*instead);
    }
    // Most handlers only say whether the window changed; the others may refuse with a text.
    return std::visit([this](auto& kind) -> std::expected<bool, std::string> { return run(kind); },
                      command);
}

std::optional<std::string> FileExplorerWidget::archive_refusal(const AppCommand& command) {
    if (!is_refused_inside_archive(command) || !containing_archive()) {
        return std::nullopt;
    }
    std::string text = i18n::message("files-archive-read-only");
    set_status_message(text);
    return text;
}

bool FileExplorerWidget::run(cmd::Navigate& c) {
    navigate_to(c.path);
    return true;
}

bool FileExplorerWidget::run(cmd::OpenPath& c) {
    struct stat st {};
    if (::stat(c.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        open_path(c.path);
    } else {
        navigate_to(c.path);
    }
    return true;
}

bool FileExplorerWidget::run(cmd::GoUp&) {
    go_up();
    return true;
}

bool FileExplorerWidget::run(cmd::GoBack&) {
    go_back();
    return true;
}

bool FileExplorerWidget::run(cmd::GoForward&) {
    go_forward();
    return true;
}

bool FileExplorerWidget::run(cmd::Refresh&) {
    reload();
    return true;
}

// Row commands name their entry: when the listing changed since the command was made (a
// navigation or re-listing queued before it), the entry is found again by its path, and a
// command whose entry is gone does nothing.
bool FileExplorerWidget::run(cmd::Click& c) {
    const auto row = folder_.resolve_row(c.index, c.path);
    if (!row) {
        return false;
    }
    if (c.toggle || c.extend) {
        folder_.selection.apply_click(*row, c.toggle, c.extend);
        return true;
    }
    const auto selected = folder_.selection.selected();
    if (selected.size() > 1 && folder_.selection.is_selected(*row)) {
        drag_->set_candidates(selected_paths());
    } else {
        drag_->set_candidates({});
    }
    if (auto path = click_entry(*row)) {
        open_path(*path);
    }
    return true;
}

bool FileExplorerWidget::run(cmd::ContextSelect& c) {
    if (!c.index) {
        folder_.selection.clear();
        return true;
    }
    const auto row = folder_.resolve_row(*c.index, c.path);
    if (!row) {
        return false;
    }
    if (!folder_.selection.is_selected(*row)) {
        folder_.selection.select_only(*row);
    }
    return true;
}

bool FileExplorerWidget::run(cmd::OpenEntry& c) {
    if (const auto row = folder_.resolve_row(c.index, c.path)) {
        open_path((*folder_.entries)[*row].path);
    }
    return true;
}

bool FileExplorerWidget::run(cmd::MoveSelection& c) {
    const auto row = folder_.resolve_row(c.index, c.path);
    if (!row) {
        return false;
    }
    folder_.selection.move_to(*row, c.extend);
    content_.reveal_cursor = true; // keys move the cursor past the visible rows
    return true;
}

bool FileExplorerWidget::run(cmd::SortByColumn& c) {
    if (c.column < 1 || c.column > 3)
        return false;
    const auto key = static_cast<SortKey>(c.column - 1);
    if (static_cast<uint8_t>(key) == folder_.sort_column) {
        flip_sort_direction();
    } else {
        set_sort_key(key);
    }
    return true;
}

bool FileExplorerWidget::run(cmd::SetViewMode& c) {
    look_.grid = c.grid;
    return true;
}

bool FileExplorerWidget::run(cmd::ShowSortMenu&) {
    show_sort_menu();
    return true;
}

bool FileExplorerWidget::run(cmd::ShowAppMenu&) {
    open_app_menu();
    return true;
}

bool FileExplorerWidget::run(cmd::ShowNewFileMenu&) {
    // Asked outside a menu (the menu item itself opens the submenu beside it).
    open_new_file_menu(pointer_.at);
    return true;
}

bool FileExplorerWidget::run(cmd::SetSortKey& c) {
    set_sort_key(c.key);
    return true;
}

bool FileExplorerWidget::run(cmd::FlipSortDirection&) {
    flip_sort_direction();
    return true;
}

bool FileExplorerWidget::run(cmd::ShowShortcuts&) {
    show_shortcuts();
    return true;
}

bool FileExplorerWidget::run(cmd::SetSortDirection& c) {
    set_sort_direction(c.descending);
    return true;
}

bool FileExplorerWidget::run(cmd::SelectAll&) {
    folder_.selection.select_all(folder_.entries->size());
    return true;
}

// A step read from the settings may be anywhere; the sum never overflows.
bool FileExplorerWidget::run(cmd::ZoomIn&) {
    set_zoom(look_.zoom_step == std::numeric_limits<int32_t>::max() ? look_.zoom_step
                                                                    : look_.zoom_step + 1);
    return true;
}

bool FileExplorerWidget::run(cmd::ZoomOut&) {
    set_zoom(look_.zoom_step == std::numeric_limits<int32_t>::min() ? look_.zoom_step
                                                                    : look_.zoom_step - 1);
    return true;
}

bool FileExplorerWidget::run(cmd::ToggleHidden&) {
    folder_.show_hidden = !folder_.show_hidden;
    reload();
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::OpenTerminal&) {
    // A failure is also shown as the status message.
    if (auto started = open_terminal(); !started) {
        return std::unexpected(fmt::format("could not open terminal: {}", started.error()));
    }
    return false;
}

bool FileExplorerWidget::run(cmd::ArmDrag& c) {
    drag_->arm({std::move(c.path), {c.x, c.y}, c.is_dir});
    return true;
}

bool FileExplorerWidget::run(cmd::DragOut& c) {
    drag_->begin(c.path, c.is_dir);
    return true;
}

} // namespace file_explorer
