// Input: pointer, scroll and key events, in the order the window's layers take them. Each
// layer that owns the input at the moment (the load-error retry button, the modal panel, an
// internal drag, the compact overlay sidebar, an open menu, the rename editor) gets the event
// before the children; keyboard shortcuts only see what nobody else consumed. The search popup,
// while open, takes every event: it is what has the keyboard.
#include "app/files_app.hpp"
#include "desktop/drag.hpp"
#include "menus/menu_fit.hpp"

#include <cmath>

namespace file_explorer {

using morv_ui::Event;
using morv_ui::EventContext;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::PointerButton;

namespace {

// The pointer must move further than this from the press point before a drag begins, so a
// slightly shaky click stays a click.
constexpr double kDragStartDistance = 6.0;

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// A text key matches in either case, as typed or (with Control held) as the bare key.
bool key_text_is(const Event& event, std::string_view text) {
    return (!event.text.empty() && ascii_iequals(event.text, text)) ||
           (!event.unmodified.empty() && ascii_iequals(event.unmodified, text));
}

} // namespace

void FileExplorerWidget::handle_event(const Event& event, EventContext& ctx) {
    poll_jobs();

    if (event.is_pointer()) {
        pointer_ = event.position();
    }
    end_drag_without_button(event);
    // A press arms a drag only until its release: a later move must not carry the item off.
    if (event.is_release(morv_ui::PointerButton::Primary) && !pressed_drag_item_) {
        armed_drag_.reset();
    }
    if (event.kind == EventKind::PointerMove && armed_drag_ && !pressed_drag_item_ &&
        std::hypot(pointer_.x - armed_drag_->at.x, pointer_.y - armed_drag_->at.y) >
            kDragStartDistance) {
        ArmedDrag armed = std::move(*armed_drag_);
        armed_drag_.reset();
        run_command(cmd::DragOut{std::move(armed.path), armed.is_dir});
        structure_dirty_ = true;
    }

    if (search_->is_open() && !modal_panel_) {
        search_->handle_event(event, ctx);
        return;
    }

    if (load_error_) {
        retry_button_->handle_event(event, ctx);
        if (ctx.handled) {
            if (drain_commands()) {
                structure_dirty_ = true;
            }
            return;
        }
        if ((event.is_key_press(Key::Enter) || event.is_key_press(Key::Space)) &&
            event.modifiers.none()) {
            if (run_command(cmd::Refresh{})) {
                structure_dirty_ = true;
            }
            ctx.handled = true;
            return;
        }
    }

    if (modal_panel_) {
        // A menu opened from the panel is drawn over it and takes the events first.
        if (context_menu_->is_open() || submenu_->is_open()) {
            handle_menu_event(event, ctx);
        } else {
            handle_panel_event(event, ctx);
        }
        return;
    }

    if (pressed_drag_item_ && handle_drag_event(event, ctx)) {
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

    if (context_menu_->is_open() || submenu_->is_open()) {
        handle_menu_event(event, ctx);
        return;
    }

    if (rename_target_ && handle_rename_event(event, ctx)) {
        return;
    }

    const std::filesystem::path folder_before = folder_.location;
    route_shell_event(event, ctx);
    // A press on the list's empty space gives the list the keyboard, so the arrows move
    // through its entries rather than through the sidebar or the path that had them before.
    if (event.is_press(PointerButton::Primary) && !ctx.handled && !ctx.focus_request &&
        shell_->content_rect().contains(pointer_)) {
        ctx.focus_request = std::string(FileView::kWidgetKey);
    }

    if (event.kind == EventKind::KeyPress && !ctx.handled && !ctx.from_text_field &&
        !rename_target_) {
        if (run_shortcut(event)) {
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
            set_zoom(zoom_step_ + 1);
        } else if (event.scroll_dy > 0) {
            set_zoom(zoom_step_ - 1);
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
        morv_ui::Point at = pointer_;
        if (event.kind == EventKind::KeyPress) {
            at = sidebar_menu_point();
        }
        open_sidebar_menu(*sidebar_target, at);
        ctx.handled = true;
        structure_dirty_ = true;
    } else if (event.is_press(PointerButton::Secondary) && !ctx.handled) {
        open_context_menu(pointer_);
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
    const auto& geometry = sidebar_->favourite_geometry;
    const auto row = sidebar_->current_row;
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
    // A chosen item runs its callback, which pushes the item's command; the queue is drained
    // below. The new-file item instead opens the templates submenu beside the menu.
    const bool submenu_open = submenu_->is_open();
    auto opens_submenu = [&](std::optional<size_t> item) {
        return item && *item < menu_commands_.size() && menu_commands_[*item] &&
               std::holds_alternative<cmd::ShowNewFileMenu>(*menu_commands_[*item]);
    };
    auto close_both = [&] {
        context_menu_->close();
        submenu_->close();
    };

    if (event.is_press(PointerButton::Primary)) {
        const Point p = event.position();
        if (submenu_open) {
            if (auto item = submenu_->item_at(p)) {
                submenu_->activate(*item);
            }
            close_both();
        } else if (auto item = context_menu_->item_at(p); opens_submenu(item)) {
            open_new_file_menu(p);
            menus::place_submenu(*context_menu_, *item, *submenu_, bounds_);
        } else {
            if (item) {
                context_menu_->activate(*item);
            }
            context_menu_->close();
        }
    } else if (event.kind == EventKind::KeyPress) {
        const bool chooses = event.is_key_press(Key::Enter) || event.is_key_press(Key::Space);
        if (!submenu_open && chooses && opens_submenu(context_menu_->highlighted())) {
            open_new_file_menu({context_menu_->rect().right, context_menu_->rect().top});
            menus::place_submenu(*context_menu_, *context_menu_->highlighted(), *submenu_, bounds_);
        } else {
            morv_ui::ContextMenu& menu = submenu_open ? *submenu_ : *context_menu_;
            menu.handle_event(event, ctx);
            if (menu.take_activated() && submenu_open) {
                close_both();
            }
        }
    } else {
        // Moves highlight the item under the pointer; other presses close the menus.
        (submenu_open ? *submenu_ : *context_menu_).handle_event(event, ctx);
        if (event.kind == EventKind::PointerPress && submenu_open) {
            close_both();
        }
    }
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
    const std::optional<morv_ui::Rect> slot = file_view_state_.rename_rect();
    if (slot) {
        rename_input_->move_to(*slot);
    }
    if (event.kind == EventKind::KeyPress) {
        if (event.is_key_press(Key::Escape)) {
            run_command(cmd::CancelRename{});
            ctx.handled = true;
            structure_dirty_ = true;
            return true;
        }
        if (event.is_key_press(Key::Enter)) {
            rename_text_ = rename_input_->text();
            run_command(cmd::CommitRename{});
            ctx.handled = true;
            structure_dirty_ = true;
            return true;
        }
        // Keys belong to the editor while a name is being edited.
        if (!rename_input_->has_focus()) {
            rename_input_->set_focus(true);
        }
        rename_input_->handle_event(event, ctx);
        if (auto text = rename_input_->take_dirty()) {
            rename_text_ = std::move(*text);
        }
        return true;
    }
    if (event.is_press(PointerButton::Primary)) {
        const Point p = event.position();
        if (slot && slot->contains(p)) {
            rename_input_->handle_event(event, ctx);
            return true;
        }
        // A press elsewhere keeps the edited name, then goes on to what lies under it.
        if (run_command(cmd::CommitRename{})) {
            structure_dirty_ = true;
        }
        return false;
    }
    if (rename_input_->is_selecting() &&
        (event.kind == EventKind::PointerMove || event.kind == EventKind::PointerRelease)) {
        rename_input_->handle_event(event, ctx);
        return true;
    }
    return false;
}

// ---- Keyboard shortcuts ---------------------------------------------------------------------

bool FileExplorerWidget::run_shortcut(const Event& event) {
    const morv_ui::Modifiers m = event.modifiers;
    const bool primary = m.primary();
    auto run = [this](AppCommand command) {
        run_command(std::move(command));
        return true;
    };

    if (!event.key) {
        if (primary && key_text_is(event, "l")) {
            return toolbar_->begin_path_editing();
        }
        if (event.text == "?") {
            return run(cmd::ShowShortcuts{});
        }
        if (primary && key_text_is(event, "f")) {
            open_search();
            return true;
        }
        if (!primary) {
            // Typing a name while the listing has the keyboard searches for it.
            if (!m.alt && !event.text.empty() && static_cast<unsigned char>(event.text[0]) > 0x20) {
                open_search(event.text);
                return true;
            }
            return false;
        }
        if (key_text_is(event, "a")) {
            folder_.selection.select_all(folder_.entries->size());
            return true;
        }
        if (key_text_is(event, "c")) {
            return run(cmd::Copy{});
        }
        if (key_text_is(event, "x")) {
            return run(cmd::Cut{});
        }
        if (key_text_is(event, "v")) {
            return run(cmd::Paste{});
        }
        if (key_text_is(event, "z")) {
            return run(cmd::UndoTrash{});
        }
        if (m.shift && key_text_is(event, "n")) {
            return run(cmd::NewFolder{});
        }
        if (key_text_is(event, "h")) {
            return run(cmd::ToggleHidden{});
        }
        if (key_text_is(event, "0")) {
            set_zoom(0);
            return true;
        }
        if (key_text_is(event, "+") || key_text_is(event, "=")) {
            set_zoom(zoom_step_ + 1);
            return true;
        }
        if (key_text_is(event, "-") || key_text_is(event, "_")) {
            set_zoom(zoom_step_ - 1);
            return true;
        }
        return false;
    }

    const size_t count = folder_.entries->size();
    std::optional<size_t> focus = folder_.selection.cursor();
    if (focus && *focus >= count) {
        focus.reset();
    }
    if (grid_ && content_view_ != nullptr) {
        // The grid moves across with Left and Right and by visual row with Up and Down; as in
        // the list, an arrow without a focus focuses the first entry.
        if (auto next = grid_key_target(*event.key, focus, count, content_view_->columns())) {
            return run(cmd::MoveSelection{focus ? *next : 0, m.shift});
        }
    }
    switch (*event.key) {
    case Key::F1:
        return run(cmd::ShowShortcuts{});
    case Key::Enter:
        // Consumed even without a focused entry, so Enter never reaches anything behind.
        if (focus) {
            open_path((*folder_.entries)[*focus].path);
        }
        return true;
    case Key::Down:
        if (count == 0) {
            return false;
        }
        return run(cmd::MoveSelection{focus ? std::min(*focus + 1, count - 1) : 0, m.shift});
    case Key::Up:
        if (count == 0) {
            return false;
        }
        return run(cmd::MoveSelection{focus && *focus > 0 ? *focus - 1 : 0, m.shift});
    case Key::Home:
        if (count == 0) {
            return false;
        }
        return run(cmd::MoveSelection{0, m.shift});
    case Key::End:
        if (count == 0) {
            return false;
        }
        return run(cmd::MoveSelection{count - 1, m.shift});
    case Key::Backspace:
        go_up();
        return true;
    case Key::Delete:
        return run(cmd::TrashSelection{});
    case Key::F2:
        return run(cmd::BeginRename{});
    case Key::F5:
        return run(cmd::Refresh{});
    case Key::F9:
        // The places sidebar on and off; in a narrow window it lies over the list, and this
        // is the way to reach it.
        shell_->toggle_sidebar();
        return true;
    case Key::Menu:
        if (folder_.selection.empty()) {
            return false;
        }
        open_context_menu_at_focus();
        return true;
    case Key::Escape:
        if (folder_.selection.empty()) {
            return false; // left to whoever is above (a panel, the toolkit)
        }
        folder_.selection.clear();
        last_click_.reset();
        return true;
    default:
        return false;
    }
}

} // namespace file_explorer
