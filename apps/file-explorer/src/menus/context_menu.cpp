// The entry context menu, by location and selection; see menu_builder.hpp.
#include "archive/archive.hpp"
#include "availability/availability.hpp"
#include "menus/menu_builder.hpp"

#include <algorithm>

namespace file_explorer::menus {
using availability::AvailabilityAction;
using availability::is_eligible;
using availability::is_pinned_by_parent;
using folder::FileEntry;
using folder::OfflinePolicy;
using folder::SortKey;
using identities::IdentityDirectory;

namespace {

// The facts the sections below share.
struct Selection {
    std::vector<const FileEntry*> entries;
    const RowEntry* focus = nullptr;
    bool single_focused = false;
};

Selection selection_of(const ContextMenuInput& in) {
    Selection s;
    for (const RowEntry& selected : in.selected) {
        s.entries.push_back(&selected.entry);
    }
    if (in.focus) {
        s.focus = &*in.focus;
    }
    s.single_focused = in.selected.size() == 1 && in.focus && in.selected[0].row == in.focus->row;
    return s;
}

// Open runs on the selection's focus; without one the item is shown disabled.
MenuEntry open_entry(const Selection& s) {
    if (!s.focus) {
        return disabled_item("files-menu-open");
    }
    return item("files-menu-open", cmd::OpenEntry{s.focus->row, s.focus->entry.path});
}

// Offline availability: each request is offered only where it would change something.
void append_availability(const Selection& s, MenuEntries& items) {
    auto any = [&](auto pred) {
        return std::ranges::any_of(
            s.entries, [&](const FileEntry* e) { return e->availability.has_value() && pred(*e); });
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
        // The pin is the parent folder's: it is lifted there, not here.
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
}

// The items about the selected entries, in a normal folder.
void append_selection_items(const ContextMenuInput& in, const Selection& s, MenuEntries& items) {
    items.push_back(open_entry(s));
    // What a trash folder holds keeps its name until it is restored (or taken out).
    items.push_back(in.trash.rename ? disabled_item("files-menu-rename-not-in-trash")
                                    : item("files-menu-rename", cmd::BeginRename{}));
    items.push_back(separator());
    // A trashed item leaves its trash only by Restore; what a trashed folder holds may be cut.
    items.push_back(in.trash.cut ? disabled_item("files-menu-cut-not-in-trash")
                                 : item("files-menu-cut", cmd::Cut{}));
    items.push_back(item("files-menu-copy", cmd::Copy{}));
    if (s.entries.size() == 1) {
        items.push_back(item("files-menu-send-nearby", cmd::ShowNearbyDevices{}));
    }
    if (std::ranges::any_of(
            s.entries, [](const FileEntry* e) { return archive::is_supported_archive(e->path); })) {
        items.push_back(in.trash.new_items
                            ? disabled_item("files-archive-extract-here-not-in-trash")
                            : item("files-archive-extract-here", cmd::ExtractSelected{}));
    }
    // Both make a new item in the folder.
    items.push_back(in.trash.new_items ? disabled_item("files-archive-compress-not-in-trash")
                                       : item("files-archive-compress", cmd::Compress{}));
    append_availability(s, items);
    if (s.single_focused) {
        const FileEntry& entry = *s.entries.front();
        items.push_back(item("files-menu-properties", cmd::ShowProperties{}));
        const bool share_service = in.share_service && in.share_service(entry);
        static const IdentityDirectory kNobody;
        for (MenuEntry& e :
             entry_menu_entries(entry, share_service, in.people ? *in.people : kNobody)) {
            items.push_back(std::move(e));
        }
    }
}

// The items about the folder itself, with or without a selection.
void append_folder_items(const ContextMenuInput& in, const Selection& s, MenuEntries& items) {
    if (in.clipboard_filled) {
        items.push_back(in.trash.paste ? disabled_item("files-menu-paste-not-in-trash")
                                       : item("files-menu-paste", cmd::Paste{}));
    }
    items.push_back(separator());
    append_new_items(in.templates_exist, in.trash.new_items, items);
    if (!s.entries.empty()) {
        items.push_back(separator());
        items.push_back(in.trash.move_to_trash
                            ? disabled_item("files-menu-move-trash-not-in-trash")
                            : item("files-menu-move-trash", cmd::TrashSelection{}));
    }
    // A single selected folder can always be added (adding twice changes nothing); otherwise
    // a current folder that is a favourite can be removed.
    if (s.entries.size() == 1 && s.entries.front()->is_dir) {
        items.push_back(separator());
        items.push_back(
            item("files-menu-add-favourite", cmd::AddFavourite{s.entries.front()->path}));
    } else if (in.folder_is_favourite) {
        items.push_back(separator());
        items.push_back(item("files-menu-remove-favourite", cmd::RemoveFavourite{in.folder}));
    }
    items.push_back(separator());
    items.push_back(item(in.show_hidden ? "files-menu-hide-hidden" : "files-menu-show-hidden",
                         cmd::ToggleHidden{}));
    items.push_back(separator());
    items.push_back(item("files-menu-sort-name", cmd::SetSortKey{SortKey::Name}));
    items.push_back(item("files-menu-sort-size", cmd::SetSortKey{SortKey::Size}));
    items.push_back(item("files-menu-sort-type", cmd::SetSortKey{SortKey::Type}));
    items.push_back(item("files-menu-sort-date", cmd::SetSortKey{SortKey::Modified}));
    items.push_back(separator());
    items.push_back(item("files-menu-open-terminal", cmd::OpenTerminal{}));
    // The window's way into the remote accounts, offered while any is usable.
    if (in.remote_accounts) {
        items.push_back(separator());
        items.push_back(item("files-menu-remote-files", cmd::ShowRemoteAccounts{}));
    }
}

MenuEntries entries_with_stray_separators(const ContextMenuInput& in) {
    MenuEntries items;
    const Selection s = selection_of(in);
    const bool has_selection = !s.entries.empty();
    switch (in.location) {
    case MenuLocation::Archive:
        // Read-only: open what is inside, or extract the whole archive.
        if (has_selection) {
            items.push_back(open_entry(s));
            items.push_back(separator());
        }
        items.push_back(extract_archive_entry(in.trash));
        return items;
    case MenuLocation::Trash:
        if (has_selection) {
            items.push_back(open_entry(s));
            items.push_back(separator());
            items.push_back(item("files-menu-restore", cmd::RestoreFromTrash{}));
            // Inside the trash this asks before deleting for good.
            items.push_back(item("files-menu-delete-permanently", cmd::TrashSelection{}));
        }
        items.push_back(separator());
        items.push_back(item("files-menu-empty-trash", cmd::ConfirmEmptyTrash{}));
        return items;
    case MenuLocation::Folder:
        break;
    }
    if (has_selection) {
        append_selection_items(in, s, items);
    }
    append_folder_items(in, s, items);
    return items;
}

} // namespace

MenuEntries context_menu_entries(const ContextMenuInput& in) {
    return without_stray_separators(entries_with_stray_separators(in));
}

} // namespace file_explorer::menus
