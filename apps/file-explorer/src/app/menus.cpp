// Menus of the window: the application menu, the sort menu, the entry context menu, the
// templates submenu and the places menu. Their items come from the menu builders as data; this
// file gathers the facts the builders need, turns the items into texts and opens the menu.
// Each item carries the command it runs; a chosen item pushes it on the queue, which the
// window drains after the event that chose it.
#include "app/files_app.hpp"
#include "fileops/fileops.hpp"
#include "folder/records.hpp"
#include "menus/menu_builder.hpp"
#include "menus/menu_fit.hpp"
#include "menus/menu_text.hpp"
#include "menus/open_menus.hpp"
#include "nearby/nearby_session.hpp"
#include "remote/remote_session.hpp"
#include "toolbar/toolbar.hpp"

namespace file_explorer {
using folder::FileEntry;
using folder::Listing;
using folder::load_share_control;
using folder::SortKey;

std::vector<std::filesystem::path> available_templates() {
    if (auto dir = fileops::templates_dir()) {
        return fileops::list_templates(*dir);
    }
    return {};
}

void FileExplorerWidget::open_command_menu(std::vector<CommandMenuItem> items, morv_ui::Point at,
                                           double flip_reference) {
    menus_->open(std::move(items), at, flip_reference, bounds_);
}

void FileExplorerWidget::show_sort_menu() {
    // Under the sort button; a menu that must open upwards ends just above it.
    const morv_ui::Point anchor = toolbar_->sort_menu_anchor();
    const auto button = toolbar_->sort_button_bounds();
    open_command_menu(command_menu_items(menus::sort_menu_entries(
                          static_cast<SortKey>(folder_.sort_column), folder_.descending)),
                      anchor, button ? button->top - 2.0 : anchor.y);
}

menus::MenuLocation FileExplorerWidget::menu_location() const {
    if (containing_archive()) {
        return menus::MenuLocation::Archive;
    }
    return in_trash_folder() ? menus::MenuLocation::Trash : menus::MenuLocation::Folder;
}

void FileExplorerWidget::open_app_menu() {
    menus::AppMenuInput input;
    input.compact = toolbar_->is_compact();
    input.forward_folded = toolbar_->forward_folded();
    input.grid = look_.grid;
    input.location = menu_location();
    input.templates_exist = !available_templates().empty();
    input.trash = menu_trash_refusals();
    input.can_undo_trash = undo_record_.has_value();
    input.show_hidden = folder_.show_hidden;
    input.remote_accounts = !remote_->accounts_section().rows().empty();
    for (const auto& transfer : nearby_->client().snapshot().transfers) {
        if (transfer.state == runtime_collab::transfer_state::kQueued ||
            transfer.state == runtime_collab::transfer_state::kSending) {
            input.nearby_running.emplace_back(transfer.file_name, transfer.id);
        }
    }
    // Under the options button; a menu that must open upwards ends just above it.
    const morv_ui::Point anchor = toolbar_->options_menu_anchor();
    const auto button = toolbar_->options_button_bounds();
    menus_->note_request(anchor);
    open_command_menu(command_menu_items(menus::app_menu_entries(input)), anchor,
                      button ? button->top - 2.0 : anchor.y);
}

menus::ContextMenuInput FileExplorerWidget::context_menu_input() const {
    menus::ContextMenuInput input;
    input.location = menu_location();
    const Listing& listing = *folder_.entries;
    for (size_t row : folder_.selection.selected()) {
        if (row < listing.size()) {
            input.selected.push_back({row, listing[row]});
        }
    }
    if (const auto focus = folder_.selection.cursor(); focus && *focus < listing.size()) {
        input.focus = menus::RowEntry{*focus, listing[*focus]};
    }
    input.folder = folder_.location;
    input.folder_is_favourite = is_favourite_place(folder_.location);
    input.clipboard_filled = !clipboard_.paths.empty();
    input.templates_exist = !available_templates().empty();
    input.trash = menu_trash_refusals();
    input.show_hidden = folder_.show_hidden;
    input.remote_accounts = !remote_->accounts_section().rows().empty();
    input.share_service = [this](const FileEntry& entry) {
        return load_share_control(entry.path, folders_.workspace_roots).has_value();
    };
    input.people = &identities();
    return input;
}

std::vector<CommandMenuItem> FileExplorerWidget::context_menu_items() const {
    return command_menu_items(menus::context_menu_entries(context_menu_input()));
}

void FileExplorerWidget::open_context_menu(morv_ui::Point at) {
    menus_->note_request(at);
    // Opened exactly at the point: the caller chose it beside the pointer or the focused row.
    open_command_menu(context_menu_items(), at, at.y);
    menus_->pin_at(at);
}

void FileExplorerWidget::open_sidebar_menu(const std::filesystem::path& place, morv_ui::Point at) {
    menus_->note_request(at);
    open_command_menu(
        command_menu_items(menus::sidebar_menu_entries(place, is_favourite_place(place))), at,
        at.y);
}

void FileExplorerWidget::open_new_file_menu(morv_ui::Point at) {
    menus_->note_request(at);
    menus_->open_templates(at, bounds_);
}

} // namespace file_explorer
