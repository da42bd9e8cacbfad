// The remote folder panel's side of the remote session. The user picks a row with the pointer
// or the keys and acts on it from its menu (download into the current folder, rename, delete
// after a confirmation), creates a folder, lists the folder again or reads the account's
// details. Every change goes through the same checked start as an invoked remote operation, so
// a refusal reads the same.
#include "i18n/i18n.hpp"
#include "panels/panel_geometry.hpp"
#include "remote/remote_session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace file_explorer::remote {
using commands::AppCommand;
using jobs::RemoteEntry;
using panels::ConfirmKind;
using panels::general_row_rect;
using panels::general_rows_shown;
using panels::modal_panel_rect;
using panels::ModalPanel;
using panels::remote_prompt_rect;
using panels::RemoteFolderPart;

using morv_ui::Event;
using morv_ui::EventContext;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::PointerButton;

namespace {

// Rows moved by one turn of the wheel and by Page Up or Page Down.
constexpr size_t kWheelRows = 3;
// With the wheel's three rows, one notch scrolls three rows, and Page Up or Page Down moves the
// selection ten rows.
constexpr size_t kPageRows = 10;

RemoteMenuItem remote_item(std::string label, AppCommand command) {
    return {std::move(label), std::move(command)};
}

// A separator carries an empty label and no command; only its flag marks it.
RemoteMenuItem separator_line() {
    return {{}, std::nullopt, true};
}

// Only spaces and tabs are trimmed; other whitespace stays part of the name.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The arguments are "rename", the account and the entry's href. commit_name appends the typed name
// as the last argument. The field starts with the current name.
cmd::BeginRemoteName rename_command(const std::string& account_id, const RemoteEntry& entry) {
    return {{"rename", account_id, entry.href},
            i18n::message_with_args("files-remote-name-prompt-rename", {{"name", entry.name}}),
            entry.name};
}

} // namespace

// A pointer into the shown panel's remote part; null when no panel is shown or the shown panel is
// not a remote folder.
RemoteFolderPart* RemoteSession::shown_part() const {
    ModalPanel* panel = ctx_.shown_panel();
    return panel != nullptr && panel->remote ? &*panel->remote : nullptr;
}

const RemoteEntry* RemoteSession::selected_entry() const {
    const RemoteFolderPart* part = shown_part();
    if (part == nullptr || !part->selected) {
        return nullptr;
    }
    // The selection is an index into the listing cached for this account. The size check covers a
    // listing that has shrunk since the row was picked.
    const auto listing = listings_.find(part->account_id);
    if (listing == listings_.end() || *part->selected >= listing->second.size()) {
        return nullptr;
    }
    return &listing->second[*part->selected];
}

void RemoteSession::open_entry_menu(Point at) {
    const RemoteFolderPart* part = shown_part();
    if (part == nullptr) {
        return;
    }
    const std::string id = part->account_id;
    std::vector<RemoteMenuItem> items;
    // Entry items appear only when a row is selected, and Download only for a non-collection. The
    // folder items below are always offered.
    if (const RemoteEntry* entry = selected_entry()) {
        if (!entry->is_collection) {
            items.push_back(remote_item(i18n::message("files-remote-menu-download"),
                                        cmd::RunRemoteOperation{{"download", id, entry->href}}));
        }
        items.push_back(
            remote_item(i18n::message("files-remote-menu-rename"), rename_command(id, *entry)));
        items.push_back(remote_item(i18n::message("files-remote-menu-delete"),
                                    cmd::ConfirmRemoteDelete{id, entry->href, entry->name}));
        items.push_back(separator_line());
    }
    items.push_back(
        remote_item(i18n::message("files-remote-menu-create-folder"),
                    cmd::BeginRemoteName{{"create-folder", id},
                                         i18n::message("files-remote-name-prompt-folder"),
                                         i18n::message("files-new-folder-default-name")}));
    items.push_back(remote_item(i18n::message("files-remote-menu-browse"),
                                cmd::RunRemoteOperation{{"browse", id}}));
    items.push_back(separator_line());
    items.push_back(
        remote_item(i18n::message("files-remote-menu-details"), cmd::ShowRemoteAccountDetails{id}));
    // The same details command as the item above, with the sign-in hint switched on.
    items.push_back(remote_item(i18n::message("files-remote-menu-sign-in"),
                                cmd::ShowRemoteAccountDetails{id, true}));
    ctx_.open_menu(std::move(items), at);
}

bool RemoteSession::begin_name(cmd::BeginRemoteName command) {
    ModalPanel* panel = ctx_.shown_panel();
    if (panel == nullptr || !panel->remote) {
        return false;
    }
    // A pending delete question is dropped first, so a question and a name prompt are never open
    // together.
    panel->confirm.reset();
    panel->confirm_remote.clear();
    panel->remote->prompt = std::move(command.label);
    panel->remote->typing = true;
    // The arguments wait here until commit_name or leave_prompt.
    name_arguments_ = std::move(command.arguments);
    name_input_->set_text(command.initial);
    // Selecting all the text lets the first typed character replace the suggested name.
    name_input_->select_all();
    name_input_->set_focus(true);
    return true;
}

bool RemoteSession::ask_delete(cmd::ConfirmRemoteDelete command) {
    ModalPanel* panel = ctx_.shown_panel();
    if (panel == nullptr || !panel->remote) {
        return false;
    }
    // Leaving the prompt first drops any name being typed and takes focus from the field before
    // the question takes its place.
    leave_prompt();
    panel->remote->prompt =
        i18n::message_with_args("files-remote-delete-question", {{"name", command.name}});
    panel->confirm = ConfirmKind::RemoteDelete;
    // The panel's action button runs these arguments once the question is answered.
    panel->confirm_remote = {"delete", std::move(command.account_id), std::move(command.href)};
    return true;
}

void RemoteSession::leave_prompt() {
    // The stored arguments and the focus are cleared even when no remote panel is shown.
    name_arguments_.clear();
    name_input_->set_focus(false);
    if (ModalPanel* panel = ctx_.shown_panel(); panel != nullptr && panel->remote) {
        panel->remote->prompt.reset();
        panel->remote->typing = false;
        panel->confirm.reset();
        panel->confirm_remote.clear();
    }
    ctx_.mark_dirty();
}

void RemoteSession::commit_name() {
    const std::string name(trimmed(name_input_->text()));
    if (name.empty()) {
        return; // nothing to create or rename to yet: the field stays open
    }
    // The arguments are moved out before leave_prompt, which clears name_arguments_. Typing "
    // docs " for a rename runs {"rename", id, href, "docs"}.
    std::vector<std::string> arguments = std::move(name_arguments_);
    arguments.push_back(name);
    leave_prompt();
    run_operation(std::move(arguments));
}

void RemoteSession::select_row(size_t row, const morv_ui::Rect& window) {
    // Dereferences the shown panel and its remote part, so the caller must have a remote folder
    // panel on screen.
    const ModalPanel& panel = *ctx_.shown_panel();
    RemoteFolderPart& part = *shown_part();
    if (!part.has_entries || row >= panel.lines.size()) {
        return;
    }
    // The view scrolls just far enough to show the selected row. With 8 rows shown, first_row 0
    // and row 10 picked, first_row becomes 3 and rows 3 to 10 are visible.
    part.selected = row;
    if (row < part.first_row) {
        part.first_row = row;
    }
    // At least one row counts as shown, so even a window too small for rows keeps the picked row
    // as the first one.
    const size_t shown = std::max<size_t>(general_rows_shown(window, panel), 1);
    if (row >= part.first_row + shown) {
        part.first_row = row + 1 - shown;
    }
    ctx_.mark_dirty();
}

bool RemoteSession::handle_event(const Event& event, EventContext& ctx,
                                 const morv_ui::Rect& window) {
    // The shown remote panel is taken without a check, so events must reach here only while one is
    // shown. Handling runs in order: the prompt or question, the navigation keys, F5, Enter or
    // Menu, the wheel, then the pointer.
    ModalPanel& panel = *ctx_.shown_panel();
    RemoteFolderPart& part = *panel.remote;
    const Point p = event.position();
    if (part.typing) {
        if (event.is_key_press(Key::Escape)) {
            leave_prompt();
            return true;
        }
        if (event.is_key_press(Key::Enter)) {
            commit_name();
            return true;
        }
        const std::optional<morv_ui::Rect> field = remote_prompt_rect(window, panel);
        // While typing, every key event goes to the field. Pointer events go there only inside it
        // or while a drag selection is under way.
        if (field && (event.kind == EventKind::KeyPress || event.kind == EventKind::KeyRelease ||
                      field->contains(p) || name_input_->is_selecting())) {
            name_input_->move_to(*field);
            name_input_->handle_event(event, ctx);
            (void)name_input_->take_dirty();
            return true;
        }
    } else if (part.prompt) {
        // A question not answered: nothing is deleted. Any other key than Enter (which
        // answers it) leaves it too, so it never outlives the row it asked about.
        if (event.is_key_press(Key::Escape)) {
            leave_prompt();
            return true;
        }
        // The question is dropped but the key still falls through, so Down both cancels the
        // question and moves the selection.
        if (event.kind == EventKind::KeyPress && !event.is_key_press(Key::Enter)) {
            leave_prompt();
        }
    }

    // With no entries shown, rows is zero, which turns off the navigation keys and the wheel
    // below.
    const size_t rows = part.has_entries ? panel.lines.size() : 0;
    const size_t at = part.selected.value_or(0);
    if (event.kind == EventKind::KeyPress && event.key && rows > 0 && !part.typing) {
        switch (*event.key) {
        case Key::Down:
            // Down with nothing selected picks the first row. Up with nothing selected also lands
            // on row 0, because `at` defaults to 0.
            select_row(part.selected ? std::min(at + 1, rows - 1) : 0, window);
            return true;
        case Key::Up:
            select_row(at > 0 ? at - 1 : 0, window);
            return true;
        case Key::PageDown:
            // Clamped to the last row: at 5 of 12 rows, Page Down selects row 11.
            select_row(std::min(at + kPageRows, rows - 1), window);
            return true;
        case Key::PageUp:
            // At row 10, Page Up goes to row 0; at row 11 it goes to row 1.
            select_row(at > kPageRows ? at - kPageRows : 0, window);
            return true;
        case Key::Home:
            select_row(0, window);
            return true;
        case Key::End:
            select_row(rows - 1, window);
            return true;
        case Key::Delete:
            if (const RemoteEntry* entry = selected_entry()) {
                ask_delete(cmd::ConfirmRemoteDelete{part.account_id, entry->href, entry->name});
            }
            return true;
        case Key::F2:
            if (const RemoteEntry* entry = selected_entry()) {
                begin_name(rename_command(part.account_id, *entry));
            }
            return true;
        default:
            break;
        }
    }
    // A key press reaches this check while typing only if the prompt has no field to take it.
    if (event.is_key_press(Key::F5)) {
        run_operation({"browse", part.account_id});
        return true;
    }
    // Enter and the menu key open the menu of the picked row (or of the folder) beside it;
    // Enter on a question answers it (the panel's action button).
    if ((event.is_key_press(Key::Enter) && !panel.confirm) || event.is_key_press(Key::Menu)) {
        std::optional<morv_ui::Rect> row;
        // A selected row scrolled above the view gets no row rectangle, so the menu opens at the
        // panel's fixed spot instead.
        if (part.selected && *part.selected >= part.first_row) {
            row = general_row_rect(window, panel, *part.selected - part.first_row);
        }
        const morv_ui::Rect box = modal_panel_rect(window, panel);
        // The menu opens 24 pixels in from the left edge, under the picked row or at a fixed
        // offset inside the panel.
        open_entry_menu(row ? Point{row->left + 24, row->bottom}
                            : Point{box.left + 24, box.top + 88});
        return true;
    }
    if (event.kind == EventKind::Scroll && rows > 0) {
        const size_t shown = general_rows_shown(window, panel);
        // The furthest the view may scroll. With 20 rows and 8 shown, first_row stops at 12.
        const size_t last_first = rows > shown ? rows - shown : 0;
        // Whole notches of the wheel, at least one, never more than the rows there are (a
        // NaN or a huge delta is taken as one notch or as the whole list).
        double notches = std::fabs(event.scroll_dy);
        notches = notches >= 1 ? std::min(notches, static_cast<double>(rows)) : 1;
        // A delta of 2.0 scrolls 6 rows, and a delta of 0.5 still scrolls 3. A positive delta
        // moves further down the list.
        const size_t step = kWheelRows * static_cast<size_t>(notches);
        if (event.scroll_dy > 0) {
            part.first_row = std::min(part.first_row + step, last_first);
        } else if (event.scroll_dy < 0) {
            part.first_row = part.first_row > step ? part.first_row - step : 0;
        }
        return true;
    }
    // Either button on a row selects it and opens its menu. Only the secondary button opens the
    // folder's menu elsewhere in the panel. A primary press outside the rows is left unhandled.
    const bool primary = event.is_press(PointerButton::Primary);
    if (primary || event.is_press(PointerButton::Secondary)) {
        const size_t shown = general_rows_shown(window, panel);
        for (size_t k = 0; k < shown && rows > 0; ++k) {
            if (general_row_rect(window, panel, k)->contains(p)) {
                if (part.prompt) {
                    leave_prompt();
                }
                // A row index past the listing is ignored by select_row, but the menu below still
                // opens.
                select_row(part.first_row + k, window);
                open_entry_menu(p);
                return true;
            }
        }
        if (!primary && modal_panel_rect(window, panel).contains(p)) {
            open_entry_menu(p);
            return true;
        }
    }
    return false;
}

void RemoteSession::draw_name_input(morv_ui::DrawContext& ctx, const morv_ui::Rect& window) {
    const ModalPanel* panel = ctx_.shown_panel();
    if (panel == nullptr) {
        return;
    }
    // The field is moved on every draw so it follows the panel's layout. When the panel has no
    // prompt area, nothing is drawn.
    if (auto field = remote_prompt_rect(window, *panel)) {
        name_input_->move_to(*field);
        name_input_->draw(ctx);
    }
}

} // namespace file_explorer::remote
