// The menus of the window's chrome: the application menu, the sort menu, the places menu and
// the templates submenu; see menu_builder.hpp.
#include "fileops/fileops.hpp"
#include "menus/menu_builder.hpp"

namespace file_explorer::menus {
using folder::SortKey;

namespace {

// Adds a separator before each optional section, even when that section turns out empty;
// app_menu_entries tidies them.
MenuEntries app_entries_with_stray_separators(const AppMenuInput& input) {
    MenuEntries items;
    // The compact toolbar leaves Forward, the view switch and the sort button out: they are
    // offered here instead.
    if (input.compact) {
        // Forward appears only when the compact toolbar has also folded it away.
        if (input.forward_folded) {
            items.push_back(item("files-forward", cmd::GoForward{}));
            items.push_back(separator());
        }
        // Exactly one of the list and grid items is checked.
        items.push_back(check_item("files-view-list", cmd::SetViewMode{false}, !input.grid));
        items.push_back(check_item("files-view-grid", cmd::SetViewMode{true}, input.grid));
        items.push_back(separator());
        items.push_back(item("files-sort-by", cmd::ShowSortMenu{}));
        items.push_back(separator());
    }
    // Nothing inside an archive can be changed: extracting it is all there is to do.
    if (input.location == MenuLocation::Archive) {
        items.push_back(extract_archive_entry(input.trash));
        return items;
    }
    // New items are disabled both when the trash refuses them and while browsing the trash itself.
    append_new_items(input.templates_exist,
                     input.trash.new_items || input.location == MenuLocation::Trash, items);
    if (input.can_undo_trash) {
        items.push_back(separator());
        items.push_back(item("files-undo-move-trash", cmd::UndoTrash{}));
    }
    items.push_back(separator());
    items.push_back(check_item("files-menu-show-hidden", cmd::ToggleHidden{}, input.show_hidden));
    if (input.location == MenuLocation::Trash) {
        items.push_back(separator());
        items.push_back(item("files-menu-empty-trash", cmd::ConfirmEmptyTrash{}));
    }
    items.push_back(separator());
    items.push_back(item("files-menu-open-terminal", cmd::OpenTerminal{}));
    if (input.remote_accounts) {
        items.push_back(separator());
        items.push_back(item("files-menu-remote-files", cmd::ShowRemoteAccounts{}));
    }
    items.push_back(separator());
    // One item per running transfer, labelled with its name, with the id carried in the command.
    // With none, the separators on either side collapse into one.
    for (const auto& [name, id] : input.nearby_running) {
        items.push_back(item(MenuLabel{"files-nearby-transfer-menu", {text_arg("name", name)}, {}},
                             cmd::ShowNearbyTransfer{id}));
    }
    items.push_back(separator());
    items.push_back(item("files-shortcuts-title", cmd::ShowShortcuts{}));
    return items;
}

} // namespace

// Example: in the trash with nothing to undo, no remote accounts and no transfers, the menu reads
// new items, show hidden, empty trash, terminal and shortcuts, each group separated once.
MenuEntries app_menu_entries(const AppMenuInput& input) {
    return without_stray_separators(app_entries_with_stray_separators(input));
}

// Only the current key is checked; the separator splits keys from direction, and exactly one
// direction is checked.
MenuEntries sort_menu_entries(SortKey key, bool descending) {
    auto key_item = [&](const char* id, SortKey k) {
        return check_item(id, cmd::SetSortKey{k}, key == k);
    };
    return {
        key_item("files-sort-name", SortKey::Name),
        key_item("files-sort-size", SortKey::Size),
        key_item("files-sort-type", SortKey::Type),
        key_item("files-sort-date", SortKey::Modified),
        separator(),
        check_item("files-sort-ascending", cmd::SetSortDirection{false}, !descending),
        check_item("files-sort-descending", cmd::SetSortDirection{true}, descending),
    };
}

// Open is always offered; removal follows a separator only for favourites.
MenuEntries sidebar_menu_entries(const std::filesystem::path& place, bool is_favourite) {
    MenuEntries items;
    items.push_back(item("files-menu-open", cmd::Navigate{place}));
    // The system's own places stay; only favourites can be removed.
    if (is_favourite) {
        items.push_back(separator());
        items.push_back(item("files-menu-remove-favourite", cmd::RemoveFavourite{place}));
    }
    return items;
}

// When the trash refuses extraction, the entry stays visible but disabled with an explanatory id.
MenuEntry extract_archive_entry(const TrashRefusals& trash) {
    // Extracting puts the archive's content beside it.
    return trash.extract_archive ? disabled_item("files-archive-extract-not-in-trash")
                                 : item("files-archive-extract", cmd::ExtractBrowsedArchive{});
}

// In both branches the new-file entry exists only when templates exist. The enabled one carries
// ShowNewFileMenu, the command that new_file_item and OpenMenus look for to attach the templates
// submenu.
void append_new_items(bool templates_exist, bool no_new_items, MenuEntries& items) {
    if (no_new_items) {
        items.push_back(disabled_item("files-menu-new-folder-not-in-trash"));
        if (templates_exist) {
            items.push_back(disabled_item("files-menu-new-file-not-in-trash"));
        }
        return;
    }
    items.push_back(item("files-menu-new-folder", cmd::NewFolder{}));
    if (templates_exist) {
        items.push_back(item("files-menu-new-file", cmd::ShowNewFileMenu{}));
    }
}

// One item per template in the given order, each creating a file from that path; the span's order
// is the menu's order.
MenuEntries template_menu_entries(std::span<const std::filesystem::path> templates) {
    MenuEntries items;
    items.reserve(templates.size());
    for (const auto& path : templates) {
        std::string name = fileops::template_name(path);
        // A path without a file name would read "New " alone.
        MenuLabel label =
            name.empty()
                ? MenuLabel{"files-new-from-unnamed-template", {}, {}}
                : MenuLabel{"files-new-from-template", {text_arg("name", std::move(name))}, {}};
        items.push_back(item(std::move(label), cmd::NewFileFromTemplate{path}));
    }
    return items;
}

} // namespace file_explorer::menus
