// The menu builders as data: which items each menu offers for a location, a selection and the
// records of the selected entry, with their message ids, arguments and commands.
#include "menus/menu_builder.hpp"
#include "menus/menu_fit.hpp"

#include <morv_base/uuid.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::folder::AvailabilityProjection;
using file_explorer::folder::FileEntry;
using file_explorer::folder::OfflinePolicy;
using file_explorer::folder::Residency;
using file_explorer::folder::ResidencyNotResident;
using file_explorer::folder::ResidencyPartial;
using file_explorer::folder::ResidencyResident;
using file_explorer::folder::SortKey;
using file_explorer::folder::TransferPhase;
using namespace file_explorer::menus;

namespace {

namespace fs = std::filesystem;

// The ids of the items, "-" for a separator and a "!" suffix on items shown disabled.
std::vector<std::string> ids(const MenuEntries& items) {
    // Flattens a menu to one string per entry so a whole menu compares as one vector. A separator
    // is tested first, so it never gets the "!" suffix, and an item counts as disabled exactly
    // when its command is empty. For example, a separator, an item with a command and an item
    // without one give {"-", "files-menu-open", "files-menu-paste!"}.
    std::vector<std::string> out;
    for (const auto& e : items) {
        out.push_back(e.separator ? "-" : e.label.id + (e.command ? "" : "!"));
    }
    return out;
}

// Takes the first list by value, so the caller's vector is left unchanged and a new list is
// returned; the cases build expected menus from a head plus kFolderTail this way.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Matches the label id only; arguments, command and enabled state are ignored, so a disabled item
// also counts as offered.
bool offers(const MenuEntries& items, std::string_view id) {
    return std::ranges::any_of(items, [&](const MenuEntry& e) { return e.label.id == id; });
}

// The folder-wide items that every plain-folder context menu in the cases ends with: show hidden,
// the four sort keys and the terminal, each group led by a separator. A case with show_hidden or
// remote_accounts set spells its tail out in full instead, since those flags change it.
const std::vector<std::string> kFolderTail = {"-",
                                              "files-menu-show-hidden",
                                              "-",
                                              "files-menu-sort-name",
                                              "files-menu-sort-size",
                                              "files-menu-sort-type",
                                              "files-menu-sort-date",
                                              "-",
                                              "files-menu-open-terminal"};

// The path is the name under "/w", the same folder Rows::input reports, so the commands checked
// below carry paths such as "/w/dir".
FileEntry file(const char* name, bool is_dir = false) {
    FileEntry e;
    e.name = name;
    e.path = fs::path("/w") / name;
    e.is_dir = is_dir;
    return e;
}

// A fixed listing of three rows: 0 is a.txt, 1 is b.zip and 2 is the folder dir. The cases pick
// rows by these indexes.
struct Rows {
    std::vector<FileEntry> entries = {file("a.txt"), file("b.zip"), file("dir", true)};
    // The input as the window gives it for these selected rows and this focus row; rows outside
    // the listing are left out, as the window does.
    ContextMenuInput input(std::vector<size_t> selected, std::optional<size_t> focus) const {
        ContextMenuInput in;
        for (size_t row : selected) {
            // An index past the listing is dropped rather than read, so input({5}, std::nullopt)
            // gives an empty selection, like the background case.
            if (row < entries.size()) {
                in.selected.push_back({row, entries[row]});
            }
        }
        // The focus is kept only when it names a listed row. It need not be one of the selected
        // rows, which the focus-elsewhere case relies on.
        if (focus && *focus < entries.size()) {
            in.focus = RowEntry{*focus, entries[*focus]};
        }
        in.folder = "/w";
        return in;
    }
};

} // namespace

// Each case feeds one ContextMenuInput to context_menu_entries and compares the flattened ids, so
// the expected lists fix both the order and the enabled state of every item.
TEST(MenuBuilder, ContextMenuByLocationAndSelection) {
    const Rows l;
    struct Case {
        const char* what;
        ContextMenuInput in;
        std::vector<std::string> expected;
    };
    // Takes the input by value, lets the lambda change that copy and returns it, so each case
    // starts from a plain Rows input and sets only the flags it names.
    auto with = [](ContextMenuInput in, auto change) {
        change(in);
        return in;
    };
    // The items for a single selected row that is also the focus, as the "one focused file" case
    // shows; the other selection cases differ from it in send-nearby, properties and extract-here.
    const std::vector<std::string> one_file = {
        "files-menu-open",        "files-menu-rename",    "-",
        "files-menu-cut",         "files-menu-copy",      "files-menu-send-nearby",
        "files-archive-compress", "files-menu-properties"};
    // Reading the expected lists: extract-here appears only when b.zip (row 1) is selected,
    // send-nearby only for a single selected row, and properties only when that row is also the
    // focus. In the Archive and Trash locations the folder tail is left out.
    Case cases[] = {
        {"the background of a folder", l.input({}, std::nullopt),
         concat({"files-menu-new-folder"}, kFolderTail)},
        {"the background with a clipboard, templates, hidden items shown and remote accounts",
         with(l.input({}, std::nullopt),
              [](ContextMenuInput& in) {
                  // Each flag adds or swaps one thing: paste and its separator at the top,
                  // new-file after new-folder, hide-hidden in place of show-hidden, and
                  // remote-files in its own group at the end.
                  in.clipboard_filled = true;
                  in.templates_exist = true;
                  in.show_hidden = true;
                  in.remote_accounts = true;
              }),
         {"files-menu-paste", "-", "files-menu-new-folder", "files-menu-new-file", "-",
          "files-menu-hide-hidden", "-", "files-menu-sort-name", "files-menu-sort-size",
          "files-menu-sort-type", "files-menu-sort-date", "-", "files-menu-open-terminal", "-",
          "files-menu-remote-files"}},
        {"one focused file", l.input({0}, 0),
         concat(concat(one_file, {"-", "files-menu-new-folder", "-", "files-menu-move-trash"}),
                kFolderTail)},
        {"two selected: no nearby, no properties, no favourite", l.input({0, 1}, 1),
         concat({"files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                 "files-archive-extract-here", "files-archive-compress", "-",
                 "files-menu-new-folder", "-", "files-menu-move-trash"},
                kFolderTail)},
        {"one selected, the focus elsewhere: no properties", l.input({0}, 1),
         concat({"files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                 "files-menu-send-nearby", "files-archive-compress", "-", "files-menu-new-folder",
                 "-", "files-menu-move-trash"},
                kFolderTail)},
        {"a selection without a focus: Open is disabled", l.input({0, 1}, std::nullopt),
         concat({"files-menu-open!", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                 "files-archive-extract-here", "files-archive-compress", "-",
                 "files-menu-new-folder", "-", "files-menu-move-trash"},
                kFolderTail)},
        {"one folder selected in a favourite folder: it can be added",
         with(l.input({2}, 2), [](ContextMenuInput& in) { in.folder_is_favourite = true; }),
         concat({"files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                 "files-menu-send-nearby", "files-archive-compress", "files-menu-properties", "-",
                 "files-menu-new-folder", "-", "files-menu-move-trash", "-",
                 "files-menu-add-favourite"},
                kFolderTail)},
        {"the background of a favourite folder: it can be removed",
         with(l.input({}, std::nullopt),
              [](ContextMenuInput& in) { in.folder_is_favourite = true; }),
         concat({"files-menu-new-folder", "-", "files-menu-remove-favourite"}, kFolderTail)},
        {"a folder of a trash (its own folder, a trashed folder): nothing new is made there",
         with(l.input({}, std::nullopt),
              [](ContextMenuInput& in) {
                  // With new_items set, the two make-new items stay listed but disabled under
                  // their not-in-trash ids, and no separator sits between them and the tail's own
                  // leading one.
                  in.trash.new_items = true;
                  in.templates_exist = true;
              }),
         concat({"files-menu-new-folder-not-in-trash!", "files-menu-new-file-not-in-trash!"},
                kFolderTail)},
        {"files selected inside a trashed folder: taken out (cut, copied), nothing else",
         with(l.input({0, 1}, 0),
              [](ContextMenuInput& in) {
                  // With every flag but cut set, only open, cut and copy stay enabled; rename,
                  // both archive items, paste and trash show under their not-in-trash ids.
                  // Send-nearby and properties are absent because two rows are selected.
                  in.trash = {.new_items = true,
                              .rename = true,
                              .move_to_trash = true,
                              .paste = true,
                              .extract_archive = true};
                  // A paste item appears only with a filled clipboard, as the plain background
                  // case shows; here it is disabled and sits after the archive items.
                  in.clipboard_filled = true;
              }),
         concat({"files-menu-open", "files-menu-rename-not-in-trash!", "-", "files-menu-cut",
                 "files-menu-copy", "files-archive-extract-here-not-in-trash!",
                 "files-archive-compress-not-in-trash!", "files-menu-paste-not-in-trash!", "-",
                 "files-menu-new-folder-not-in-trash!", "-", "files-menu-move-trash-not-in-trash!"},
                kFolderTail)},
        {"a trashed item of another user's trash: it leaves only by being restored",
         with(l.input({0}, 0),
              [](ContextMenuInput& in) {
                  // Cut is refused while copy stays enabled, and the single focused row keeps
                  // send-nearby and properties.
                  in.trash = {
                      .new_items = true, .rename = true, .move_to_trash = true, .cut = true};
              }),
         concat({"files-menu-open", "files-menu-rename-not-in-trash!", "-",
                 "files-menu-cut-not-in-trash!", "files-menu-copy", "files-menu-send-nearby",
                 "files-archive-compress-not-in-trash!", "files-menu-properties", "-",
                 "files-menu-new-folder-not-in-trash!", "-", "files-menu-move-trash-not-in-trash!"},
                kFolderTail)},
        {"cut trashed items over a plain folder: Paste is refused, nothing else",
         with(l.input({}, std::nullopt),
              [](ContextMenuInput& in) {
                  // Only paste is refused: new_items is unset, so new-folder stays enabled beneath
                  // it.
                  in.clipboard_filled = true;
                  in.trash.paste = true;
              }),
         concat({"files-menu-paste-not-in-trash!", "-", "files-menu-new-folder"}, kFolderTail)},
        {"inside an archive",
         with(l.input({}, std::nullopt),
              [](ContextMenuInput& in) { in.location = MenuLocation::Archive; }),
         {"files-archive-extract"}},
        {"inside an archive with a selection",
         with(l.input({0}, 0), [](ContextMenuInput& in) { in.location = MenuLocation::Archive; }),
         {"files-menu-open", "-", "files-archive-extract"}},
        {"inside an archive that lies in a trash folder: nothing is extracted beside it",
         with(l.input({0}, 0),
              [](ContextMenuInput& in) {
                  // In the Archive location the menu shrinks to open for a selection, plus
                  // extract. With extract_archive set, extract keeps its place but is disabled.
                  in.location = MenuLocation::Archive;
                  in.trash.extract_archive = true;
              }),
         {"files-menu-open", "-", "files-archive-extract-not-in-trash!"}},
        {"the trash",
         with(l.input({}, std::nullopt),
              [](ContextMenuInput& in) { in.location = MenuLocation::Trash; }),
         {"files-menu-empty-trash"}},
        {"the trash with a selection",
         with(l.input({0}, 0), [](ContextMenuInput& in) { in.location = MenuLocation::Trash; }),
         {"files-menu-open", "-", "files-menu-restore", "files-menu-delete-permanently", "-",
          "files-menu-empty-trash"}},
    };
    // The streamed description names the failing case, since all of them run in one test.
    for (const auto& c : cases) {
        EXPECT_EQ(ids(context_menu_entries(c.in)), c.expected) << c.what;
    }

    // The commands carry the focused entry and the folder they were offered for.
    const MenuEntries one = context_menu_entries(l.input({2}, 2));
    EXPECT_EQ(one.front().command, std::optional<AppCommand>(cmd::OpenEntry{2, "/w/dir"}));
    // Add-favourite must be present for a selected folder even though folder_is_favourite is unset
    // here, and it carries the folder's own path.
    const auto add = std::ranges::find_if(
        one, [](const MenuEntry& e) { return e.label.id == "files-menu-add-favourite"; });
    // ASSERT ends the test before add is dereferenced when no item matched.
    ASSERT_NE(add, one.end());
    EXPECT_EQ(add->command, std::optional<AppCommand>(cmd::AddFavourite{"/w/dir"}));
    auto in_fav = l.input({}, std::nullopt);
    in_fav.folder_is_favourite = true;
    const MenuEntries background = context_menu_entries(in_fav);
    // Compares whole entries, so exactly one item must have that id, empty label fields after the
    // id, the command for the current folder "/w" and an empty last field.
    EXPECT_TRUE(std::ranges::count(background, MenuEntry{{"files-menu-remove-favourite", {}, {}},
                                                         cmd::RemoveFavourite{"/w"},
                                                         std::nullopt}) == 1);
}

// Checks only the offline-availability items of the context menu, with every given entry selected
// and row 0 focused.
TEST(MenuBuilder, AvailabilityItemsFollowThePolicyOfEachSelectedEntry) {
    // Builds a file carrying an availability record: the policy, whether that policy is inherited,
    // the residency and the transfer phase, which defaults to Idle.
    auto entry = [](const char* name, OfflinePolicy policy, bool inherited, Residency residency,
                    TransferPhase phase = TransferPhase::Idle) {
        FileEntry e = file(name);
        AvailabilityProjection a;
        a.policy = policy;
        a.policy_inherited = inherited;
        a.residency = residency;
        a.transfer.phase = phase;
        e.availability = a;
        return e;
    };
    const FileEntry automatic_here =
        entry("auto.txt", OfflinePolicy::Automatic, false, ResidencyResident{});
    const FileEntry automatic_away =
        entry("away.txt", OfflinePolicy::Automatic, false, ResidencyNotResident{});
    const FileEntry pinned = entry("pin.txt", OfflinePolicy::Pinned, false, ResidencyResident{});
    const FileEntry inherited = entry("inh.txt", OfflinePolicy::Pinned, true, ResidencyResident{});
    const FileEntry busy = entry("busy.txt", OfflinePolicy::Automatic, false, ResidencyPartial{},
                                 TransferPhase::Downloading);
    // Only ids in this set are kept from the full menu below, so the expected lists ignore every
    // other item.
    const std::set<std::string> availability_ids = {
        "files-keep-offline", "files-use-automatic-storage", "files-pinned-by-parent",
        "files-free-local-space", "files-retry-download"};
    // From the cases: an automatic policy offers keep-offline, plus free-local-space when resident
    // and retry-download when not. A direct pin offers use-automatic-storage, an inherited pin
    // only a disabled note, and a transfer under way drops free and retry. With several entries,
    // each item appears once if any entry qualifies.
    struct Case {
        const char* what;
        std::vector<FileEntry> selected;
        std::vector<std::string> expected;
    } cases[] = {
        {"no availability record", {file("plain.txt")}, {}},
        {"automatic and local", {automatic_here}, {"files-keep-offline", "files-free-local-space"}},
        {"automatic and not local",
         {automatic_away},
         {"files-keep-offline", "files-retry-download"}},
        {"pinned directly", {pinned}, {"files-use-automatic-storage"}},
        {"pinned through the parent", {inherited}, {"files-pinned-by-parent!"}},
        {"a direct pin wins over an inherited one",
         {inherited, pinned},
         {"files-use-automatic-storage"}},
        {"a transfer under way: nothing to free or retry", {busy}, {"files-keep-offline"}},
        {"any entry qualifies",
         {pinned, automatic_away},
         {"files-keep-offline", "files-use-automatic-storage", "files-retry-download"}},
    };
    for (const auto& c : cases) {
        // A fresh listing per case holds exactly the case's entries, so rows 0 to n-1 select all
        // of them.
        Rows l;
        l.entries = c.selected;
        std::vector<size_t> rows(c.selected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = i;
        }
        std::vector<std::string> got;
        for (const auto& id : ids(context_menu_entries(l.input(rows, 0)))) {
            // The "!" is stripped only for the lookup and kept in got, so a disabled item must
            // still be expected as disabled.
            const std::string bare = id.ends_with('!') ? id.substr(0, id.size() - 1) : id;
            if (availability_ids.contains(bare)) {
                got.push_back(id);
            }
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // The availability panel is offered for a single entry with a record.
    Rows l;
    // An entry whose pin is inherited still gets the panel item, though its own pin item is
    // disabled.
    l.entries = {inherited};
    EXPECT_TRUE(offers(context_menu_entries(l.input({0}, 0)), "files-availability-title-short"));
}

// Covers the app menu, the sort menu, the sidebar menu and the templates submenu, each compared as
// data.
TEST(MenuBuilder, AppMenuSortMenuPlacesAndTemplates) {
    struct Case {
        const char* what;
        AppMenuInput in;
        std::vector<std::string> expected;
    };
    // The view and sort-by items a compact window puts before the rest. A folded Forward goes in
    // front of them with its own separator.
    const std::vector<std::string> compact_head = {"files-view-list", "files-view-grid", "-",
                                                   "files-sort-by", "-"};
    const std::vector<std::string> normal = {
        "files-menu-new-folder",    "-", "files-menu-show-hidden", "-",
        "files-menu-open-terminal", "-", "files-shortcuts-title"};
    // A default AppMenuInput is a wide window in a plain folder. The Archive location reduces the
    // rest to extract, while the Trash case adds an undo group and puts empty-trash before the
    // terminal.
    Case cases[] = {
        {"a wide window in a folder", {}, normal},
        {"compact", {.compact = true}, concat(compact_head, normal)},
        {"compact with Forward folded",
         {.compact = true, .forward_folded = true},
         concat(concat({"files-forward", "-"}, compact_head), normal)},
        {"inside an archive: only Extract",
         {.location = MenuLocation::Archive},
         {"files-archive-extract"}},
        {"compact inside an archive",
         {.compact = true, .location = MenuLocation::Archive},
         concat(compact_head, {"files-archive-extract"})},
        {"the trash with templates and an undo record",
         {.location = MenuLocation::Trash, .templates_exist = true, .can_undo_trash = true},
         {"files-menu-new-folder-not-in-trash!", "files-menu-new-file-not-in-trash!", "-",
          "files-undo-move-trash", "-", "files-menu-show-hidden", "-", "files-menu-empty-trash",
          "-", "files-menu-open-terminal", "-", "files-shortcuts-title"}},
        {"compact inside an archive in a trash folder",
         {.compact = true, .location = MenuLocation::Archive, .trash = {.extract_archive = true}},
         concat(compact_head, {"files-archive-extract-not-in-trash!"})},
        {"a folder of a trash with templates",
         {.templates_exist = true, .trash = {.new_items = true}},
         {"files-menu-new-folder-not-in-trash!", "files-menu-new-file-not-in-trash!", "-",
          "files-menu-show-hidden", "-", "files-menu-open-terminal", "-", "files-shortcuts-title"}},
        {"remote accounts to open",
         {.remote_accounts = true},
         {"files-menu-new-folder", "-", "files-menu-show-hidden", "-", "files-menu-open-terminal",
          "-", "files-menu-remote-files", "-", "files-shortcuts-title"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(app_menu_entries(c.in)), c.expected) << c.what;
    }
    // The two-state items are marked by the window's state.
    const MenuEntries compact =
        app_menu_entries({.compact = true, .grid = true, .show_hidden = true});
    EXPECT_EQ(compact[0].checked, std::optional<bool>(false));
    EXPECT_EQ(compact[1].checked, std::optional<bool>(true));
    EXPECT_EQ(compact[7].checked, std::optional<bool>(true));
    // A plain item such as new-folder carries no checked state at all, unlike an unchecked
    // two-state item.
    EXPECT_EQ(app_menu_entries({})[0].checked, std::nullopt);

    // Type is the third key, so index 2 is checked. Index 3 is the date item, whose command uses
    // SortKey::Modified. With true, index 6 (descending) is the checked order.
    const MenuEntries sort = sort_menu_entries(SortKey::Type, true);
    ASSERT_EQ(ids(sort),
              (std::vector<std::string>{"files-sort-name", "files-sort-size", "files-sort-type",
                                        "files-sort-date", "-", "files-sort-ascending",
                                        "files-sort-descending"}));
    EXPECT_EQ(sort[2].checked, std::optional<bool>(true));
    EXPECT_EQ(sort[3].command, std::optional<AppCommand>(cmd::SetSortKey{SortKey::Modified}));
    EXPECT_EQ(sort[6].checked, std::optional<bool>(true));

    // With true, the sidebar entry adds a separator and remove-favourite for the same path; with
    // false only open remains, and no trailing separator is left.
    EXPECT_EQ(sidebar_menu_entries("/fav", true),
              (MenuEntries{item("files-menu-open", cmd::Navigate{"/fav"}), separator(),
                           item("files-menu-remove-favourite", cmd::RemoveFavourite{"/fav"})}));
    EXPECT_EQ(sidebar_menu_entries("/", false),
              (MenuEntries{item("files-menu-open", cmd::Navigate{"/"})}));

    // The label argument is the file name with its last extension dropped: Letter.odt gives
    // "Letter" and archive.tar.gz gives "archive.tar". Each command keeps the full path.
    const std::vector<fs::path> templates = {"/t/Letter.odt", "/t/archive.tar.gz", "/"};
    EXPECT_EQ(template_menu_entries(templates),
              (MenuEntries{
                  item(MenuLabel{"files-new-from-template", {text_arg("name", "Letter")}, {}},
                       cmd::NewFileFromTemplate{"/t/Letter.odt"}),
                  item(MenuLabel{"files-new-from-template", {text_arg("name", "archive.tar")}, {}},
                       cmd::NewFileFromTemplate{"/t/archive.tar.gz"}),
                  // A path without a file name gets the generic label, not "New " alone.
                  item(MenuLabel{"files-new-from-unnamed-template", {}, {}},
                       cmd::NewFileFromTemplate{"/"}),
              }));
}

TEST(MenuBuilder, SeparatorsOnlyDivideItems) {
    // "-" a separator, any other text an item of that id.
    auto entries = [](std::vector<std::string> spec) {
        // Every item gets the same Paste command, since only the ids are compared.
        MenuEntries out;
        for (const auto& id : spec) {
            out.push_back(id == "-" ? separator() : item(id, cmd::Paste{}));
        }
        return out;
    };
    struct Case {
        std::vector<std::string> in, expected;
    };
    // Leading and trailing separators go, and a run of them between two items shrinks to one. A
    // list of only separators becomes empty.
    const Case cases[] = {
        {{}, {}},
        {{"-"}, {}},
        {{"-", "-"}, {}},
        {{"a"}, {"a"}},
        {{"-", "a"}, {"a"}},
        {{"a", "-"}, {"a"}},
        {{"a", "-", "b"}, {"a", "-", "b"}},
        {{"a", "-", "-", "b"}, {"a", "-", "b"}},
        {{"-", "-", "a", "-", "-", "-", "b", "c", "-", "-"}, {"a", "-", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(without_stray_separators(entries(c.in))), c.expected)
            << ::testing::PrintToString(c.in);
    }
    // The kept entries are the ones given, commands and all.
    const MenuEntries kept = without_stray_separators({separator(), item("x", cmd::Copy{})});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front(), item("x", cmd::Copy{}));
}

// fit_menu moves a menu only as far as needed for it to end inside the window.
TEST(MenuFit, AMenuStaysInsideTheWindow) {
    // An 800 by 600 window and a 200 by 300 menu, so the menu fits as asked at any x up to 600 and
    // any y up to 300.
    const morv_ui::Rect window{0, 0, 800, 600};
    const morv_ui::Size menu{200, 300};
    // Traced: at x 700 the right edge would be 900, so x becomes 800 - 200 = 600. At y 500 the
    // bottom would be 800, so the menu ends at the flip reference: 480 - 300 = 180. A reference of
    // 100 would give -200, which is raised to 0.
    struct Case {
        const char* what;
        morv_ui::Point at;
        double flip_reference;
        morv_ui::Point expected;
    } cases[] = {
        {"room to spare: where asked", {100, 100}, 90, {100, 100}},
        {"ends exactly at both edges", {600, 300}, 290, {600, 300}},
        {"near the right edge: moved left to end there", {700, 100}, 90, {600, 100}},
        {"near the bottom: moved up to end at the flip reference", {100, 500}, 480, {100, 180}},
        {"near the bottom right corner: both", {790, 590}, 560, {600, 260}},
        {"a flip reference too high: stops at the top", {100, 500}, 100, {100, 0}},
    };
    // After the loop, a 1000 by 700 menu in a window from (50, 20) to (850, 620) lands on the
    // window's top left corner, since it cannot end inside in either direction.
    for (const auto& c : cases) {
        EXPECT_EQ(menus::fit_menu(c.at, menu, window, c.flip_reference), c.expected) << c.what;
    }
    // A menu wider or taller than the window keeps its top left corner inside.
    EXPECT_EQ(menus::fit_menu({300, 400}, {1000, 700}, {50, 20, 850, 620}, 390),
              (morv_ui::Point{50, 20}));
}
