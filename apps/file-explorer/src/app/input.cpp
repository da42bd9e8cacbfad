// Input: pointer, scroll and key events, in the order the window's layers take them. Each
// layer that owns the input at the moment (the load-error retry button, the modal panel, an
// internal drag, the compact overlay sidebar, an open menu, the rename editor) gets the event
// before the children; keyboard shortcuts only see what nobody else consumed. The search popup,
// while open, takes every event: it is what has the keyboard.
#include "app/files_app.hpp"
#include "commands/keymap.hpp"
#include "desktop/drag.hpp"
#include "menus/menu_fit.hpp"
#include "menus/open_menus.hpp"
#include "search/search_session.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"
#include "views/file_view.hpp"
#include "views/rename_session.hpp"

#include <morv_ui/button.hpp>
#include <morv_ui/focus.hpp>
#include <morv_ui/nav_shell.hpp>

namespace file_explorer {
using commands::AppCommand;
using pathbar::PathBar;
using views::FileView;
using views::grid_key_target;
using views::RenameSession;

using morv_ui::Event;
using morv_ui::EventContext;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::PointerButton;

namespace {} // namespace

void FileExplorerWidget::handle_event(const Event& event, EventContext& ctx) {
    poll_jobs();

    if (event.is_pointer()) {
        pointer_.at = event.position();
    }
    if (drag_->end_without_button(event)) {
        structure_dirty_ = true;
    }
    // A press arms a drag only until its release: a later move must not carry the item off.
    if (auto armed = drag_->follow_armed(event, pointer_.at)) {
        run_command(cmd::DragOut{std::move(armed->path), armed->is_dir});
        structure_dirty_ = true;
    }

    if (search_->is_open() && !modal_panel_) {
        search_->handle_event(event, ctx);
        return;
    }

    // While a text field is being edited (a path typed after Primary+L over the error card),
    // its keys are its own: Enter and Space type and open, they do not retry.
    const bool typing =
        (event.kind == EventKind::KeyPress || event.kind == EventKind::KeyRelease) &&
        (toolbar_->path_bar().is_editing() || rename_->active());
    if (load_.error && !typing) {
        retry_button_->handle_event(event, ctx);
        if (ctx.handled) {
            if (drain_commands()) {
                structure_dirty_ = true;
            }
            return;
        }
        // Enter and Space retry while no part has the keyboard; a toolbar button or a place
        // that has it takes them itself (Up out of the folder, another place).
        if ((event.is_key_press(Key::Enter) || event.is_key_press(Key::Space)) &&
            event.modifiers.none() && morv_ui::focused_widget(*this) == nullptr) {
            if (run_command(cmd::Refresh{})) {
                structure_dirty_ = true;
            }
            ctx.handled = true;
            return;
        }
    }

    if (modal_panel_) {
        // A menu opened from the panel is drawn over it and takes the events first.
        if (menus_->is_open()) {
            handle_menu_event(event, ctx);
        } else {
            handle_panel_event(event, ctx);
        }
        return;
    }

    if (drag_->running() && handle_drag_event(event, ctx)) {
        return;
    }

    // The overlay sidebar of a compact window takes the pointer events the toolkit routes
    // into the window's parts (a press beside it closes it).
    if (shell_->is_compact() && shell_->is_sidebar_shown() && ctx.routing.size() >= 2) {
        const std::filesystem::path before = folder_.location;
        shell_->handle_event(event, ctx);
        if (drain_commands()) {
            structure_dirty_ = true;
        }
        if (folder_.location != before) {
            shell_->set_overlay_open(false);
            structure_dirty_ = true;
        }
        return;
    }

    if (menus_->is_open()) {
        handle_menu_event(event, ctx);
        return;
    }

    if (rename_->active() && handle_rename_event(event, ctx)) {
        return;
    }

    const std::filesystem::path folder_before = folder_.location;
    const bool path_was_edited = toolbar_->path_bar().is_editing();
    route_shell_event(event, ctx);
    // A typed location opened or given up: the keyboard goes back to the list, where the keys
    // that follow (arrows, Enter) are meant for, rather than to the breadcrumbs.
    if (path_was_edited && !toolbar_->path_bar().is_editing() && !ctx.focus_request) {
        ctx.focus_request = list_focus_key();
    }
    // A press on the list's empty space gives the list the keyboard, so the arrows move
    // through its entries rather than through the sidebar or the path that had them before.
    if (event.is_press(PointerButton::Primary) && !ctx.handled && !ctx.focus_request &&
        shell_->content_rect().contains(pointer_.at)) {
        ctx.focus_request = std::string(FileView::kWidgetKey);
    }

    if (event.kind == EventKind::KeyPress && !ctx.handled && !ctx.from_text_field &&
        !rename_->active()) {
        if (auto region = region_focus_for(event)) {
            // F6 from region to region, Escape from the toolbar or the places to the list.
            ctx.focus_request = std::move(region);
            ctx.handled = true;
        } else if (run_shortcut(event)) {
            ctx.handled = true;
            structure_dirty_ = true;
            if (toolbar_->path_bar().is_editing()) {
                // Primary+L: the typed keys go to the field, and the list and the sidebar show
                // that they no longer have them.
                ctx.focus_request = std::string(PathBar::kWidgetKey);
            }
        }
    } else if (event.kind == EventKind::Scroll && !ctx.handled && event.modifiers.primary()) {
        // The toolkit's positive vertical delta scrolls towards the end (the wheel turned
        // towards the user); turning it away from the user zooms in.
        if (event.scroll_dy < 0) {
            set_zoom(look_.zoom_step + 1);
        } else if (event.scroll_dy > 0) {
            set_zoom(look_.zoom_step - 1);
        }
        ctx.handled = true;
        structure_dirty_ = true;
    }

    std::optional<std::filesystem::path> sidebar_target;
    if (drain_noting_sidebar_target(sidebar_target)) {
        structure_dirty_ = true;
    }
    if (sidebar_target) {
        // The sidebar claims the secondary press or the context-menu key on a favourite and
        // names it; its menu opens at the pointer, or for the key beside the keyboard's row.
        morv_ui::Point at = pointer_.at;
        if (event.kind == EventKind::KeyPress) {
            at = sidebar_menu_point();
        }
        open_sidebar_menu(*sidebar_target, at);
        ctx.handled = true;
        structure_dirty_ = true;
    } else if (event.is_press(PointerButton::Secondary) && !ctx.handled) {
        open_context_menu(pointer_.at);
        ctx.handled = true;
        structure_dirty_ = true;
    }

    if (folder_.location != folder_before && shell_->is_compact() && shell_->is_sidebar_shown()) {
        shell_->set_overlay_open(false);
        structure_dirty_ = true;
    }
}

void FileExplorerWidget::route_shell_event(const Event& event, EventContext& ctx) {
    toolbar_->handle_event(event, ctx);
    if (!ctx.handled) {
        shell_->handle_event(event, ctx);
    }
}

morv_ui::Point FileExplorerWidget::sidebar_menu_point() const {
    const auto& geometry = places_.sidebar->favourite_geometry;
    const auto row = places_.sidebar->current_row;
    if (geometry && row && *row < geometry->count) {
        return {geometry->left + 24,
                geometry->first_top + geometry->row_height * static_cast<double>(*row) + 24};
    }
    return {bounds_.left + 24, bounds_.top + 72};
}

bool FileExplorerWidget::drain_noting_sidebar_target(
    std::optional<std::filesystem::path>& sidebar_target) {
    std::vector<AppCommand> taken = queue_.take_all();
    bool changed = false;
    for (auto& command : taken) {
        if (auto* target = std::get_if<cmd::SetSidebarTarget>(&command)) {
            sidebar_target = target->path;
        }
        changed = run_command(std::move(command)) || changed;
    }
    return changed;
}

// ---- Menus ----------------------------------------------------------------------------------

bool FileExplorerWidget::handle_menu_event(const Event& event, EventContext& ctx) {
    // A chosen item pushes its command on the queue, drained below.
    menus_->handle_event(event, ctx, bounds_);
    ctx.handled = true;
    structure_dirty_ = true;
    if (drain_commands()) {
        structure_dirty_ = true;
    }
    return true;
}

void FileExplorerWidget::open_context_menu_at_focus() {
    if (auto focus = folder_.selection.cursor(); focus && *focus < folder_.entries->size()) {
        if (auto row =
                morv_ui::find_anchor_by_id(*this, "file_row:" + (*folder_.entries)[*focus].name)) {
            open_context_menu({row->left + 24, row->top + 24});
            return;
        }
    }
    open_context_menu({bounds_.left + 24, bounds_.top + 72});
}

// ---- Rename editor --------------------------------------------------------------------------

bool FileExplorerWidget::handle_rename_event(const Event& event, EventContext& ctx) {
    switch (rename_->handle_event(event, ctx)) {
    case RenameSession::Step::Cancel:
        run_command(cmd::CancelRename{});
        break;
    case RenameSession::Step::Commit:
        run_command(cmd::CommitRename{});
        break;
    case RenameSession::Step::Consumed:
        // Also Tab: the keys belong to the name being edited, the keyboard stays in it.
        ctx.handled = true;
        return true;
    case RenameSession::Step::CommitThenPassOn:
        if (run_command(cmd::CommitRename{})) {
            structure_dirty_ = true;
        }
        return false;
    case RenameSession::Step::Ignored:
        return false;
    }
    ctx.handled = true;
    structure_dirty_ = true;
    return true;
}

// ---- Keyboard shortcuts ---------------------------------------------------------------------

bool FileExplorerWidget::run_shortcut(const Event& event) {
    const keymap::Mode mode{.grid = look_.grid && content_.view != nullptr,
                            .has_entries = !folder_.entries->empty(),
                            .has_selection = !folder_.selection.empty()};
    std::optional<AppCommand> command = keymap::lookup(event, mode);
    if (!command) {
        return false;
    }
    run_command(std::move(*command));
    return true; // a bound key is taken, whatever its command made of it
}

// What the keys do that no other command does.

bool FileExplorerWidget::run(cmd::MoveCursor& c) {
    const size_t count = folder_.entries->size();
    if (count == 0) {
        return false;
    }
    std::optional<size_t> focus = folder_.selection.cursor();
    if (focus && *focus >= count) {
        focus.reset();
    }
    std::optional<size_t> target;
    switch (c.step) {
    case cmd::CursorStep::Previous:
        target = focus && *focus > 0 ? *focus - 1 : 0;
        break;
    case cmd::CursorStep::Next:
        target = focus ? std::min(*focus + 1, count - 1) : 0;
        break;
    case cmd::CursorStep::First:
        target = 0;
        break;
    case cmd::CursorStep::Last:
        target = count - 1;
        break;
    case cmd::CursorStep::GridLeft:
    case cmd::CursorStep::GridRight:
    case cmd::CursorStep::GridUp:
    case cmd::CursorStep::GridDown: {
        const Key key = c.step == cmd::CursorStep::GridLeft    ? Key::Left
                        : c.step == cmd::CursorStep::GridRight ? Key::Right
                        : c.step == cmd::CursorStep::GridUp    ? Key::Up
                                                               : Key::Down;
        const size_t columns = content_.view != nullptr ? content_.view->columns() : 1;
        if (auto next = grid_key_target(key, focus, count, columns)) {
            target = focus ? *next : 0;
        }
        break;
    }
    }
    if (!target) {
        return false;
    }
    cmd::MoveSelection move{*target, c.extend};
    return run(move);
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::OpenFocused&) {
    if (auto focus = folder_.selection.cursor(); focus && *focus < folder_.entries->size()) {
        if (auto opened = open_path((*folder_.entries)[*focus].path); !opened) {
            return std::unexpected(std::move(opened.error()));
        }
    }
    return true;
}

bool FileExplorerWidget::run(cmd::ClearSelection&) {
    folder_.selection.clear();
    pointer_.last_click.reset();
    return true;
}

bool FileExplorerWidget::run(cmd::ShowContextMenu&) {
    open_context_menu_at_focus();
    return true;
}

bool FileExplorerWidget::run(cmd::OpenSearch& c) {
    open_search(c.text);
    return true;
}

bool FileExplorerWidget::run(cmd::EditPath&) {
    return toolbar_->begin_path_editing();
}

bool FileExplorerWidget::run(cmd::ToggleSidebar&) {
    shell_->toggle_sidebar();
    return true;
}

bool FileExplorerWidget::run(cmd::ResetZoom&) {
    set_zoom(0);
    return true;
}

} // namespace file_explorer
