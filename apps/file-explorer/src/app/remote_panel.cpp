// The window's own way into the remote accounts. "Remote Files" in the context and application
// menus opens a menu of the usable accounts; choosing one lists its folder into the remote
// folder panel. There the user picks a row with the pointer or the keys and acts on it from its
// menu (download into the current folder, rename, delete after a confirmation), creates a
// folder, lists the folder again or reads the account's details. Every change goes through
// the same checked start as an invoked remote operation, so a refusal reads the same.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace file_explorer {

using morv_ui::Event;
using morv_ui::EventContext;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::PointerButton;

namespace {

// Rows moved by one turn of the wheel and by Page Up or Page Down.
constexpr size_t kWheelRows = 3;
constexpr size_t kPageRows = 10;

CommandMenuItem remote_item(std::string label, AppCommand command) {
    return {std::move(label), std::move(command), std::nullopt};
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

void FileExplorerWidget::open_remote_accounts_menu(Point at) {
    std::vector<CommandMenuItem> items;
    // Read afresh: the connection status changes with every attempt.
    for (const RemoteAccountRow& row : load_remote_accounts()) {
        std::string label = fmt::format("{} \u00B7 {}", row.label, row.status.label());
        if (row.status.code == RemoteAccountStatus::Code::Disabled) {
            // Listing it would be refused; its details say why.
            items.push_back(remote_item(std::move(label),
                                        cmd::ShowRemoteAccountDetails{row.account_id, false}));
        } else {
            items.push_back(
                remote_item(std::move(label), cmd::RunRemoteOperation{{"browse", row.account_id}}));
        }
    }
    if (items.empty()) {
        set_status_message(std::string(DavError{DavError::Code::Unavailable}.message()));
        return;
    }
    menus_.note_request(at);
    open_command_menu(std::move(items), at, at.y);
}

const RemoteEntry* FileExplorerWidget::selected_remote_entry() const {
    if (!modal_panel_ || !modal_panel_->remote || !modal_panel_->remote->selected) {
        return nullptr;
    }
    const RemoteFolderPart& part = *modal_panel_->remote;
    const auto listing = remote_listings_.find(part.account_id);
    if (listing == remote_listings_.end() || *part.selected >= listing->second.size()) {
        return nullptr;
    }
    return &listing->second[*part.selected];
}

void FileExplorerWidget::open_remote_entry_menu(Point at) {
    if (!modal_panel_ || !modal_panel_->remote) {
        return;
    }
    const std::string id = modal_panel_->remote->account_id;
    std::vector<CommandMenuItem> items;
    if (const RemoteEntry* entry = selected_remote_entry()) {
        if (!entry->is_collection) {
            items.push_back(remote_item("Download to this folder",
                                        cmd::RunRemoteOperation{{"download", id, entry->href}}));
        }
        items.push_back(
            remote_item("Rename", cmd::BeginRemoteName{{"rename", id, entry->href},
                                                       fmt::format("New name for {}", entry->name),
                                                       entry->name}));
        items.push_back(remote_item("Delete remote file",
                                    cmd::ConfirmRemoteDelete{id, entry->href, entry->name}));
        items.push_back(CommandMenuItem::separator_line());
    }
    items.push_back(
        remote_item("Create remote folder",
                    cmd::BeginRemoteName{{"create-folder", id}, "Folder name", "New Folder"}));
    items.push_back(remote_item("Browse remote files", cmd::RunRemoteOperation{{"browse", id}}));
    items.push_back(CommandMenuItem::separator_line());
    items.push_back(remote_item("Show connection details", cmd::ShowRemoteAccountDetails{id}));
    items.push_back(remote_item("How to sign in again", cmd::ShowRemoteAccountDetails{id, true}));
    menus_.note_request(at);
    open_command_menu(std::move(items), at, at.y);
}

bool FileExplorerWidget::run(cmd::ShowRemoteAccounts&) {
    open_remote_accounts_menu(last_menu_request().value_or(pointer_));
    return true;
}

bool FileExplorerWidget::run(cmd::RunRemoteOperation& c) {
    if (auto started = start_remote_operation(c.arguments); !started) {
        set_status_message(started.error());
    }
    return true;
}

bool FileExplorerWidget::run(cmd::BeginRemoteName& c) {
    if (!modal_panel_ || !modal_panel_->remote) {
        return false;
    }
    modal_panel_->confirm.reset();
    modal_panel_->confirm_remote.clear();
    modal_panel_->remote->prompt = std::move(c.label);
    modal_panel_->remote->typing = true;
    remote_name_arguments_ = std::move(c.arguments);
    remote_name_input_->set_text(c.initial);
    remote_name_input_->select_all();
    remote_name_input_->set_focus(true);
    return true;
}

bool FileExplorerWidget::run(cmd::ConfirmRemoteDelete& c) {
    if (!modal_panel_ || !modal_panel_->remote) {
        return false;
    }
    leave_remote_prompt();
    modal_panel_->remote->prompt =
        fmt::format("Delete {} on the server? This cannot be undone.", c.name);
    modal_panel_->confirm = ConfirmKind::RemoteDelete;
    modal_panel_->confirm_remote = {"delete", std::move(c.account_id), std::move(c.href)};
    return true;
}

bool FileExplorerWidget::run(cmd::ShowRemoteAccountDetails& c) {
    const auto row = find_remote_account(c.account_id);
    if (!row) {
        set_status_message("remote account is no longer available");
        return true;
    }
    show_remote_account_details(*row, c.sign_in_hint);
    return true;
}

void FileExplorerWidget::leave_remote_prompt() {
    remote_name_arguments_.clear();
    remote_name_input_->set_focus(false);
    if (modal_panel_ && modal_panel_->remote) {
        modal_panel_->remote->prompt.reset();
        modal_panel_->remote->typing = false;
        modal_panel_->confirm.reset();
        modal_panel_->confirm_remote.clear();
    }
    structure_dirty_ = true;
}

void FileExplorerWidget::commit_remote_name() {
    const std::string name(trimmed(remote_name_input_->text()));
    if (name.empty()) {
        return; // nothing to create or rename to yet: the field stays open
    }
    std::vector<std::string> arguments = std::move(remote_name_arguments_);
    arguments.push_back(name);
    leave_remote_prompt();
    run_command(cmd::RunRemoteOperation{std::move(arguments)});
}

void FileExplorerWidget::select_remote_row(size_t row) {
    RemoteFolderPart& part = *modal_panel_->remote;
    if (!part.has_entries || row >= modal_panel_->lines.size()) {
        return;
    }
    part.selected = row;
    if (row < part.first_row) {
        part.first_row = row;
    }
    const size_t shown = std::max<size_t>(general_rows_shown(bounds_, *modal_panel_), 1);
    if (row >= part.first_row + shown) {
        part.first_row = row + 1 - shown;
    }
    structure_dirty_ = true;
}

// The remote folder panel's keys, wheel and presses; whether the event meant something to it.
bool FileExplorerWidget::handle_remote_panel_event(const Event& event, EventContext& ctx) {
    RemoteFolderPart& part = *modal_panel_->remote;
    const Point p = event.position();
    if (part.typing) {
        if (event.is_key_press(Key::Escape)) {
            leave_remote_prompt();
            return true;
        }
        if (event.is_key_press(Key::Enter)) {
            commit_remote_name();
            return true;
        }
        const std::optional<morv_ui::Rect> field = remote_prompt_rect(bounds_, *modal_panel_);
        if (field && (event.kind == EventKind::KeyPress || event.kind == EventKind::KeyRelease ||
                      field->contains(p) || remote_name_input_->is_selecting())) {
            remote_name_input_->move_to(*field);
            remote_name_input_->handle_event(event, ctx);
            (void)remote_name_input_->take_dirty();
            return true;
        }
    } else if (part.prompt) {
        // A question not answered: nothing is deleted. Any other key than Enter (which
        // answers it) leaves it too, so it never outlives the row it asked about.
        if (event.is_key_press(Key::Escape)) {
            leave_remote_prompt();
            return true;
        }
        if (event.kind == EventKind::KeyPress && !event.is_key_press(Key::Enter)) {
            leave_remote_prompt();
        }
    }

    const size_t rows = part.has_entries ? modal_panel_->lines.size() : 0;
    const size_t at = part.selected.value_or(0);
    if (event.kind == EventKind::KeyPress && event.key && rows > 0 && !part.typing) {
        switch (*event.key) {
        case Key::Down:
            select_remote_row(part.selected ? std::min(at + 1, rows - 1) : 0);
            return true;
        case Key::Up:
            select_remote_row(at > 0 ? at - 1 : 0);
            return true;
        case Key::PageDown:
            select_remote_row(std::min(at + kPageRows, rows - 1));
            return true;
        case Key::PageUp:
            select_remote_row(at > kPageRows ? at - kPageRows : 0);
            return true;
        case Key::Home:
            select_remote_row(0);
            return true;
        case Key::End:
            select_remote_row(rows - 1);
            return true;
        case Key::Delete:
            if (const RemoteEntry* entry = selected_remote_entry()) {
                run_command(cmd::ConfirmRemoteDelete{part.account_id, entry->href, entry->name});
            }
            return true;
        case Key::F2:
            if (const RemoteEntry* entry = selected_remote_entry()) {
                run_command(cmd::BeginRemoteName{{"rename", part.account_id, entry->href},
                                                 fmt::format("New name for {}", entry->name),
                                                 entry->name});
            }
            return true;
        default:
            break;
        }
    }
    if (event.is_key_press(Key::F5)) {
        run_command(cmd::RunRemoteOperation{{"browse", part.account_id}});
        return true;
    }
    // Enter and the menu key open the menu of the picked row (or of the folder) beside it;
    // Enter on a question answers it (the panel's action button).
    if ((event.is_key_press(Key::Enter) && !modal_panel_->confirm) ||
        event.is_key_press(Key::Menu)) {
        std::optional<morv_ui::Rect> row;
        if (part.selected && *part.selected >= part.first_row) {
            row = general_row_rect(bounds_, *modal_panel_, *part.selected - part.first_row);
        }
        const morv_ui::Rect panel = modal_panel_rect(bounds_, *modal_panel_);
        open_remote_entry_menu(row ? Point{row->left + 24, row->bottom}
                                   : Point{panel.left + 24, panel.top + 88});
        return true;
    }
    if (event.kind == EventKind::Scroll && rows > 0) {
        const size_t shown = general_rows_shown(bounds_, *modal_panel_);
        const size_t last_first = rows > shown ? rows - shown : 0;
        // Whole notches of the wheel, at least one, never more than the rows there are (a
        // NaN or a huge delta is taken as one notch or as the whole list).
        double notches = std::fabs(event.scroll_dy);
        notches = notches >= 1 ? std::min(notches, static_cast<double>(rows)) : 1;
        const size_t step = kWheelRows * static_cast<size_t>(notches);
        if (event.scroll_dy > 0) {
            part.first_row = std::min(part.first_row + step, last_first);
        } else if (event.scroll_dy < 0) {
            part.first_row = part.first_row > step ? part.first_row - step : 0;
        }
        return true;
    }
    const bool primary = event.is_press(PointerButton::Primary);
    if (primary || event.is_press(PointerButton::Secondary)) {
        const size_t shown = general_rows_shown(bounds_, *modal_panel_);
        for (size_t k = 0; k < shown && rows > 0; ++k) {
            if (general_row_rect(bounds_, *modal_panel_, k)->contains(p)) {
                if (part.prompt) {
                    leave_remote_prompt();
                }
                select_remote_row(part.first_row + k);
                open_remote_entry_menu(p);
                return true;
            }
        }
        if (!primary && modal_panel_rect(bounds_, *modal_panel_).contains(p)) {
            open_remote_entry_menu(p);
            return true;
        }
    }
    return false;
}

void FileExplorerWidget::draw_remote_name_input(morv_ui::DrawContext& ctx) {
    if (!modal_panel_) {
        return;
    }
    if (auto field = remote_prompt_rect(bounds_, *modal_panel_)) {
        remote_name_input_->move_to(*field);
        remote_name_input_->draw(ctx);
    }
}

} // namespace file_explorer
