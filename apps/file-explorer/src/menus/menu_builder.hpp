#pragma once
// The items of every menu of the window, built from plain facts about the window (where it is,
// what is listed and selected, what the clipboard holds) and nothing else: no widget, no file
// system, no language. Each builder returns message ids with their arguments and commands; the
// window turns them into texts and opens the menu. A new item goes into the builder of its
// menu, in the section where it shows.
#include "folder/listing.hpp"
#include "identities/identities.hpp"
#include "menus/menu_model.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace file_explorer::menus {

// Where the window is: a normal folder, inside a browsed archive, or the trash folder.
enum class MenuLocation : uint8_t { Folder, Archive, Trash };

// What the trash folders refuse of the menus' writes where the window is, as the window's trash
// guard judges the very commands the items run: each such item shows unavailable, its label
// saying why. Nothing here refuses Open, Copy, or taking what a trashed folder holds out.
struct TrashRefusals {
    // The folder lies in a trash folder, where nothing new can be made: New Folder, New File,
    // Compress and Extract Here.
    bool new_items = false;
    // The focused entry lies in a trash folder and keeps its name there: Rename.
    bool rename = false;
    // A selected entry is in a trash folder already (or is one of its own folders): Move to
    // Trash.
    bool move_to_trash = false;
    // A selected entry leaves its trash only by being restored: Cut.
    bool cut = false;
    // The clipboard's items can't be pasted here: Paste.
    bool paste = false;
    // The browsed archive lies in a trash folder, where nothing is extracted: Extract.
    bool extract_archive = false;
    bool operator==(const TrashRefusals&) const = default;
};

// A listed entry with its row.
struct RowEntry {
    size_t row = 0;
    folder::FileEntry entry;
};

struct ContextMenuInput {
    MenuLocation location = MenuLocation::Folder;
    // The selected entries in row order, and the selection's focus (none when it is not on a
    // listed entry). Only what the menu is about is copied out of a listing.
    std::vector<RowEntry> selected;
    std::optional<RowEntry> focus;
    // The current folder and whether it is one of the favourite places.
    std::filesystem::path folder;
    bool folder_is_favourite = false;
    bool clipboard_filled = false;
    bool templates_exist = false;
    // What the trash folders refuse here (New Folder and New File are always refused in the
    // Trash).
    TrashRefusals trash;
    bool show_hidden = false;
    // Whether any remote account can be used: the way into them is offered then.
    bool remote_accounts = false;
    // Whether the share service of the entry's workspace can be reached; asked only for the
    // single focused entry. None: never.
    std::function<bool(const folder::FileEntry&)> share_service;
    // The trusted people (none: nobody).
    const identities::IdentityDirectory* people = nullptr;
};

// The entry context menu (secondary press, the menu key).
MenuEntries context_menu_entries(const ContextMenuInput& input);

// The items of one selected, focused entry, after Properties: sharing with each trusted person
// and the share composers, the one-use links, the sharing and availability panels, revoking,
// the version history, the previous version and the ways to resolve each open conflict.
MenuEntries entry_menu_entries(const folder::FileEntry& entry, bool share_service,
                               const identities::IdentityDirectory& people);
// Parts of the above, each empty when its records are missing.
MenuEntries share_entries(const folder::FileEntry& entry, bool share_service,
                          const identities::IdentityDirectory& people);
MenuEntries revoke_entries(const folder::FileEntry& entry, bool share_service,
                           const identities::IdentityDirectory& people);
MenuEntries history_entries(const folder::FileEntry& entry);

struct AppMenuInput {
    // The toolbar's compact layout, and whether it folded its Forward button away.
    bool compact = false;
    bool forward_folded = false;
    bool grid = false;
    MenuLocation location = MenuLocation::Folder;
    bool templates_exist = false;
    // As in ContextMenuInput.
    TrashRefusals trash;
    bool can_undo_trash = false;
    bool show_hidden = false;
    // Whether any remote account can be used.
    bool remote_accounts = false;
    // The nearby transfers under way (file name and id): each can be shown and cancelled.
    std::vector<std::pair<std::string, commands::Id16>> nearby_running;
};

// The application menu (the toolbar's options button).
MenuEntries app_menu_entries(const AppMenuInput& input);
// The sort menu, the current key and direction marked.
MenuEntries sort_menu_entries(folder::SortKey key, bool descending);
// The menu of a place in the sidebar; a favourite can also be removed.
MenuEntries sidebar_menu_entries(const std::filesystem::path& place, bool is_favourite);
// The templates submenu: one item per template, in the given order.
MenuEntries template_menu_entries(std::span<const std::filesystem::path> templates);
// New Folder, and New File when there are templates: shown unavailable with the reason where
// nothing new can be made.
void append_new_items(bool templates_exist, bool no_new_items, MenuEntries& items);
// Extract of a browsed archive, shown unavailable with the reason where its folder takes no
// new items.
MenuEntry extract_archive_entry(const TrashRefusals& trash);

} // namespace file_explorer::menus
