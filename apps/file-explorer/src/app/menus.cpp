// Menus of the window: the application menu, the sort menu, the entry context menu, the
// templates submenu and the places menu. Each item carries the command it runs; a chosen item
// pushes it on the queue, which the window drains after the event that chose it.
#include "app/files_app.hpp"
#include "archive/archive.hpp"
#include "commands/availability.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "sharing/share_menu.hpp"

#include <algorithm>

namespace file_explorer {

namespace {

// The window's command for a sharing item.
AppCommand share_item_command(const sharing::ShareCommand& share) {
    if (const auto* person = std::get_if<sharing::PersonShareCommand>(&share)) {
        return cmd::ShareWithPerson{person->person};
    }
    if (const auto* options = std::get_if<sharing::OptionsShareCommand>(&share)) {
        return cmd::ShareWithOptions{options->keys, options->options};
    }
    if (const auto* revoke = std::get_if<sharing::RevokeCommand>(&share)) {
        return cmd::RevokeShare{revoke->grant_id};
    }
    return cmd::CreateOneUseLink{};
}

} // namespace

void FileExplorerWidget::open_command_menu(std::vector<CommandMenuItem> items, morv_ui::Point at,
                                           double flip_reference) {
    submenu_->close();
    context_menu_->clear();
    menu_commands_.clear();
    for (auto& item : items) {
        menu_commands_.push_back(item.command);
        if (item.separator) {
            context_menu_->push(morv_ui::MenuItem::separator_item());
            continue;
        }
        const uint8_t check = item.checked ? (*item.checked ? 1 : 0) : 2;
        if (!item.command) {
            context_menu_->push(morv_ui::menu_item(
                                    item.label, [] {}, check)
                                    .disabled());
            continue;
        }
        if (std::holds_alternative<cmd::ShowNewFileMenu>(*item.command)) {
            // Input handling opens the templates submenu beside this menu itself.
            context_menu_->push(morv_ui::menu_item(
                item.label, [] {}, check));
            continue;
        }
        // The chosen item's command goes through the queue, which the window drains after
        // the event that chose it.
        context_menu_->push(morv_ui::menu_item(
            item.label, [queue = queue_, command = *item.command] { queue.push(command); }, check));
    }
    context_menu_->set_viewport(bounds_);
    const morv_ui::Size size = context_menu_->menu_size();
    double x = std::min(at.x, std::max(bounds_.right - size.width, bounds_.left));
    double y = at.y;
    if (y + size.height > bounds_.bottom) {
        y = std::max(flip_reference - size.height, bounds_.top);
    }
    context_menu_->open_at({x, y});
}

void FileExplorerWidget::show_sort_menu() {
    const auto key = static_cast<SortKey>(folder_.sort_column);
    auto key_item = [&](const char* id, SortKey k) {
        return CommandMenuItem{i18n::message(id), cmd::SetSortKey{k}, key == k};
    };
    std::vector<CommandMenuItem> items = {
        key_item("files-sort-name", SortKey::Name),
        key_item("files-sort-size", SortKey::Size),
        key_item("files-sort-type", SortKey::Type),
        key_item("files-sort-date", SortKey::Modified),
        CommandMenuItem::separator_line(),
        {i18n::message("files-sort-ascending"), cmd::SetSortDirection{false}, !folder_.descending},
        {i18n::message("files-sort-descending"), cmd::SetSortDirection{true}, folder_.descending},
    };
    // Under the sort button; a menu that must open upwards ends just above it.
    const morv_ui::Point anchor = toolbar_->sort_menu_anchor();
    const auto button = toolbar_->sort_button_bounds();
    open_command_menu(std::move(items), anchor, button ? button->top - 2.0 : anchor.y);
}

namespace {

CommandMenuItem item(const char* id, AppCommand command) {
    return {i18n::message(id), std::move(command), std::nullopt};
}

CommandMenuItem disabled_item(const char* id) {
    return {i18n::message(id), std::nullopt, std::nullopt};
}

} // namespace

std::vector<std::filesystem::path> available_templates() {
    if (auto dir = fileops::templates_dir()) {
        return fileops::list_templates(*dir);
    }
    return {};
}

void FileExplorerWidget::open_app_menu() {
    std::vector<CommandMenuItem> items;
    auto sep = [&] {
        items.push_back(CommandMenuItem::separator_line());
    };
    // The compact toolbar leaves Forward, the view switch and the sort button out: they are
    // offered here instead.
    if (toolbar_->is_compact()) {
        if (toolbar_->forward_folded()) {
            items.push_back(item("files-forward", cmd::GoForward{}));
            sep();
        }
        items.push_back({i18n::message("files-view-list"), cmd::SetViewMode{false}, !grid_});
        items.push_back({i18n::message("files-view-grid"), cmd::SetViewMode{true}, grid_});
        sep();
        items.push_back(item("files-sort-by", cmd::ShowSortMenu{}));
        sep();
    }
    if (containing_archive()) {
        items.push_back(item("files-archive-extract", cmd::ExtractBrowsedArchive{}));
    } else {
        items.push_back(item("files-menu-new-folder", cmd::NewFolder{}));
        if (!available_templates().empty()) {
            items.push_back(item("files-menu-new-file", cmd::ShowNewFileMenu{}));
        }
        if (undo_record_) {
            sep();
            items.push_back(item("files-undo-move-trash", cmd::UndoTrash{}));
        }
        sep();
        items.push_back(
            {i18n::message("files-menu-show-hidden"), cmd::ToggleHidden{}, folder_.show_hidden});
        if (in_trash_folder()) {
            sep();
            items.push_back(item("files-menu-empty-trash", cmd::ConfirmEmptyTrash{}));
        }
        sep();
        items.push_back(item("files-menu-open-terminal", cmd::OpenTerminal{}));
        if (!remote_accounts_.rows().empty()) {
            sep();
            items.push_back(item("files-menu-remote-files", cmd::ShowRemoteAccounts{}));
        }
        sep();
        items.push_back(item("files-shortcuts-title", cmd::ShowShortcuts{}));
    }
    const morv_ui::Point anchor = toolbar_->options_menu_anchor();
    const auto button = toolbar_->options_button_bounds();
    last_menu_request_ = anchor;
    open_command_menu(std::move(items), anchor, button ? button->top - 2.0 : anchor.y);
}

std::vector<CommandMenuItem> FileExplorerWidget::context_menu_items() const {
    std::vector<CommandMenuItem> items;
    auto sep = [&] {
        items.push_back(CommandMenuItem::separator_line());
    };
    const std::vector<size_t> selected = [&] {
        std::vector<size_t> rows;
        for (size_t i : folder_.selection.selected()) {
            if (i < folder_.entries->size()) {
                rows.push_back(i);
            }
        }
        return rows;
    }();
    const bool has_selection = !selected.empty();
    const std::optional<size_t> focus = [&]() -> std::optional<size_t> {
        auto c = folder_.selection.cursor();
        if (c && *c < folder_.entries->size()) {
            return c;
        }
        return std::nullopt;
    }();
    auto open_item = [&] {
        return focus ? item("files-menu-open",
                            cmd::OpenEntry{*focus, (*folder_.entries)[*focus].path})
                     : disabled_item("files-menu-open");
    };

    if (containing_archive()) {
        if (has_selection) {
            items.push_back(open_item());
            sep();
        }
        items.push_back(item("files-archive-extract", cmd::ExtractBrowsedArchive{}));
        return items;
    }
    if (in_trash_folder()) {
        if (has_selection) {
            items.push_back(open_item());
            sep();
            items.push_back(item("files-menu-restore", cmd::RestoreFromTrash{}));
            items.push_back(item("files-menu-delete-permanently", cmd::TrashSelection{}));
        }
        sep();
        items.push_back(item("files-menu-empty-trash", cmd::ConfirmEmptyTrash{}));
        return items;
    }

    if (has_selection) {
        items.push_back(open_item());
        items.push_back(item("files-menu-rename", cmd::BeginRename{}));
        sep();
        items.push_back(item("files-menu-cut", cmd::Cut{}));
        items.push_back(item("files-menu-copy", cmd::Copy{}));
        if (selected.size() == 1) {
            items.push_back(item("files-menu-send-nearby", cmd::ShowNearbyDevices{}));
        }
        const bool any_archive = std::ranges::any_of(selected, [&](size_t i) {
            return archive::is_supported_archive((*folder_.entries)[i].path);
        });
        if (any_archive) {
            items.push_back(item("files-archive-extract-here", cmd::ExtractSelected{}));
        }
        items.push_back(item("files-archive-compress", cmd::Compress{}));

        // Offline availability: offered only where the request would change something.
        auto any = [&](auto pred) {
            return std::ranges::any_of(selected, [&](size_t i) {
                const FileEntry& e = (*folder_.entries)[i];
                return e.availability.has_value() && pred(e);
            });
        };
        if (any([](const FileEntry& e) {
                return e.availability->policy == OfflinePolicy::Automatic;
            })) {
            items.push_back(item("files-keep-offline", cmd::KeepOffline{}));
        }
        if (any([](const FileEntry& e) {
                return is_eligible(AvailabilityAction::UseAutomaticStorage, e);
            })) {
            items.push_back(item("files-use-automatic-storage", cmd::UseAutomaticStorage{}));
        } else if (any([](const FileEntry& e) { return is_pinned_by_parent(e); })) {
            items.push_back(disabled_item("files-pinned-by-parent"));
        }
        if (any([](const FileEntry& e) {
                return is_eligible(AvailabilityAction::FreeLocalSpace, e);
            })) {
            items.push_back(item("files-free-local-space", cmd::FreeLocalSpace{}));
        }
        if (any([](const FileEntry& e) {
                return is_eligible(AvailabilityAction::RetryTransfers, e);
            })) {
            items.push_back(item("files-retry-download", cmd::RetryTransfers{}));
        }

        if (selected.size() == 1 && focus == selected.front()) {
            const FileEntry& e = (*folder_.entries)[selected.front()];
            items.push_back(item("files-menu-properties", cmd::ShowProperties{}));
            const bool share_service = load_share_control(e.path, roots_).has_value();
            for (auto& share : sharing::share_menu_items(e, share_service, identities())) {
                items.push_back(
                    {std::move(share.label), share_item_command(share.command), std::nullopt});
            }
            if (e.share.has_value()) {
                items.push_back(item("files-sharing-access", cmd::ShowSharing{}));
            }
            if (e.availability.has_value()) {
                items.push_back(item("files-availability-title-short", cmd::ShowAvailability{}));
            }
            for (auto& revoke : sharing::revoke_menu_items(e, share_service, identities())) {
                items.push_back(
                    {std::move(revoke.label), share_item_command(revoke.command), std::nullopt});
            }
            for (CommandMenuItem& history_item : history_menu_items(e)) {
                items.push_back(std::move(history_item));
            }
        }
    }

    if (!clipboard_.paths.empty()) {
        items.push_back(item("files-menu-paste", cmd::Paste{}));
    }
    sep();
    items.push_back(item("files-menu-new-folder", cmd::NewFolder{}));
    if (!available_templates().empty()) {
        items.push_back(item("files-menu-new-file", cmd::ShowNewFileMenu{}));
    }
    if (has_selection) {
        sep();
        items.push_back(item("files-menu-move-trash", cmd::TrashSelection{}));
    }
    // A single selected folder can always be added (adding twice changes nothing); otherwise
    // a current folder that is a favourite can be removed.
    if (selected.size() == 1 && (*folder_.entries)[selected.front()].is_dir) {
        sep();
        items.push_back(item("files-menu-add-favourite",
                             cmd::AddFavourite{(*folder_.entries)[selected.front()].path}));
    } else if (is_favourite_place(folder_.location)) {
        sep();
        items.push_back(
            item("files-menu-remove-favourite", cmd::RemoveFavourite{folder_.location}));
    }
    sep();
    items.push_back(item(folder_.show_hidden ? "files-menu-hide-hidden" : "files-menu-show-hidden",
                         cmd::ToggleHidden{}));
    sep();
    items.push_back(item("files-menu-sort-name", cmd::SetSortKey{SortKey::Name}));
    items.push_back(item("files-menu-sort-size", cmd::SetSortKey{SortKey::Size}));
    items.push_back(item("files-menu-sort-type", cmd::SetSortKey{SortKey::Type}));
    items.push_back(item("files-menu-sort-date", cmd::SetSortKey{SortKey::Modified}));
    sep();
    items.push_back(item("files-menu-open-terminal", cmd::OpenTerminal{}));
    // The window's way into the remote accounts, offered while any is usable.
    if (!remote_accounts_.rows().empty()) {
        sep();
        items.push_back(item("files-menu-remote-files", cmd::ShowRemoteAccounts{}));
    }
    return items;
}

void FileExplorerWidget::open_context_menu(morv_ui::Point at) {
    submenu_->close();
    last_menu_request_ = at;
    // Opened exactly at the point: the caller chose it beside the pointer or the focused row.
    open_command_menu(context_menu_items(), at, at.y);
    context_menu_->open_at(at);
}

void FileExplorerWidget::open_sidebar_menu(const std::filesystem::path& place, morv_ui::Point at) {
    std::vector<CommandMenuItem> items;
    items.push_back(item("files-menu-open", cmd::Navigate{place}));
    if (is_favourite_place(place)) {
        items.push_back(CommandMenuItem::separator_line());
        items.push_back(item("files-menu-remove-favourite", cmd::RemoveFavourite{place}));
    }
    last_menu_request_ = at;
    submenu_->close();
    open_command_menu(std::move(items), at, at.y);
}

void FileExplorerWidget::open_new_file_menu(morv_ui::Point at) {
    last_menu_request_ = at;
    const auto templates = available_templates();
    if (templates.empty()) {
        return;
    }
    submenu_->clear();
    for (const auto& path : templates) {
        AppCommand command = cmd::NewFileFromTemplate{path};
        submenu_->push(morv_ui::menu_item(
            fileops::template_label(path), [queue = queue_, command] { queue.push(command); }, 2));
    }
    submenu_->set_viewport(bounds_);
    submenu_->open_at(at);
}

} // namespace file_explorer
