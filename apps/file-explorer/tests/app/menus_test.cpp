// The menus of the root widget: the entry context menu's items by location and selection, the
// application menu, and the templates submenu; a chosen item runs its command, also where a
// menu is taller than the window and scrolls.
#include "archive_fixtures.hpp"
#include "menus/open_menus.hpp"
#include "root_fixture.hpp"

#include <morv_ui/context_menu.hpp>

using namespace root_test;
using namespace file_explorer;

namespace {

// The labels of the open menu, "-" for a separator and a "(disabled)" suffix on items that
// cannot be chosen.
std::vector<std::string> labels(const morv_ui::ContextMenu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items()) {
        if (item.separator) {
            out.push_back("-");
        } else {
            out.push_back(item.label + (item.enabled ? "" : " (disabled)"));
        }
    }
    return out;
}

// Ids ending in "!" name items shown disabled: their features are not in this build yet.
std::vector<std::string> msgs(std::initializer_list<const char*> ids) {
    std::vector<std::string> out;
    for (const char* id : ids) {
        std::string_view v(id);
        if (v == "-") {
            out.push_back("-");
        } else if (v.ends_with('!')) {
            out.push_back(msg(v.substr(0, v.size() - 1)) + " (disabled)");
        } else {
            out.push_back(msg(v));
        }
    }
    return out;
}

const std::initializer_list<const char*> kBackgroundTail = {"-",
                                                            "files-menu-show-hidden",
                                                            "-",
                                                            "files-menu-sort-name",
                                                            "files-menu-sort-size",
                                                            "files-menu-sort-type",
                                                            "files-menu-sort-date",
                                                            "-",
                                                            "files-menu-open-terminal"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct MenuFixture : RootFixture {
    // An empty templates folder unless a test fills it, so the user's own never leak in.
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "templates").c_str()};
    using RootFixture::RootFixture;
};

// The overlay of one frame, where the open menus are drawn.
morv_ui::Scene overlay_frame(FileExplorerWidget& w) {
    static const auto text = morv_ui::TextRenderer::fixed_advance();
    static const morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::Scene scene;
    morv_ui::DrawContext ctx{scene, *text, theme};
    w.draw_overlay(ctx);
    return scene;
}

bool send(FileExplorerWidget& w, const morv_ui::Event& event) {
    morv_ui::EventContext ctx;
    w.handle_event(event, ctx);
    return ctx.handled;
}

// Opens the entry context menu the way a secondary press or the menu key does.
std::vector<std::string> open_context(FileExplorerWidget& w) {
    w.open_context_menu({100, 100});
    EXPECT_TRUE(w.context_menu().is_open());
    return labels(w.context_menu());
}

} // namespace

TEST(Menus, ContextMenuItemsByLocationAndSelection) {
    MenuFixture f({"a.txt", "b.txt"});
    fs::create_directories(f.start() / "folder");
    test_support::write_file(f.start() / "data.zip",
                             archive_test::raw_zip({{"inner.txt", "x"}, {"other.txt", "y"}}));
    f.w().run_command(cmd::Refresh{});

    // Nothing selected in a normal folder: the background items only, no separator first.
    EXPECT_EQ(open_context(f.w()), concat(msgs({"files-menu-new-folder"}), msgs(kBackgroundTail)));

    // One file selected: the entry items, then paste-less background with Move to Trash.
    f.select({"a.txt"});
    EXPECT_EQ(open_context(f.w()),
              concat(msgs({"files-menu-open", "files-menu-rename", "-", "files-menu-cut",
                           "files-menu-copy", "files-menu-send-nearby", "files-archive-compress",
                           "files-menu-properties", "-", "files-menu-new-folder", "-",
                           "files-menu-move-trash"}),
                     msgs(kBackgroundTail)));

    // Two entries, one an archive, one a folder: neither nearby, properties nor favourites;
    // extract-here for the archive; paste once the clipboard holds something.
    f.select({"data.zip", "folder"});
    f.w().run_command(cmd::Copy{});
    EXPECT_EQ(open_context(f.w()),
              concat(msgs({"files-menu-open", "files-menu-rename", "-", "files-menu-cut",
                           "files-menu-copy", "files-archive-extract-here",
                           "files-archive-compress", "files-menu-paste", "-",
                           "files-menu-new-folder", "-", "files-menu-move-trash"}),
                     msgs(kBackgroundTail)));

    // A single selected folder is offered to the favourites.
    f.select({"folder"});
    const auto folder_menu = open_context(f.w());
    EXPECT_NE(std::ranges::find(folder_menu, msg("files-menu-add-favourite")), folder_menu.end());

    // Inside the archive: Open (with a selection) and Extract only.
    f.w().run_command(cmd::Navigate{f.start() / "data.zip"});
    ASSERT_EQ(f.names().size(), 2u);
    EXPECT_EQ(open_context(f.w()), msgs({"files-archive-extract"}));
    f.select({"inner.txt"});
    EXPECT_EQ(open_context(f.w()), msgs({"files-menu-open", "-", "files-archive-extract"}));
}

TEST(Menus, ContextMenuInTheTrash) {
    MenuFixture f({"gone.txt"});
    f.select({"gone.txt"});
    f.w().run_command(cmd::TrashSelection{});
    f.w().run_command(cmd::Navigate{f.trash()});
    ASSERT_EQ(f.names(), (std::vector<std::string>{"gone.txt"}));
    EXPECT_EQ(open_context(f.w()), msgs({"files-menu-empty-trash"}));
    f.select({"gone.txt"});
    EXPECT_EQ(open_context(f.w()),
              msgs({"files-menu-open", "-", "files-menu-restore", "files-menu-delete-permanently",
                    "-", "files-menu-empty-trash"}));
}

TEST(Menus, ChosenContextItemRunsItsCommand) {
    MenuFixture f({"a.txt"});
    test_support::write_file(f.start() / ".hidden", "h");
    f.w().run_command(cmd::Refresh{});
    ASSERT_EQ(f.names(), (std::vector<std::string>{"a.txt"}));
    const auto items = open_context(f.w());
    const auto it = std::ranges::find(items, msg("files-menu-show-hidden"));
    ASSERT_NE(it, items.end());
    const size_t index = static_cast<size_t>(it - items.begin());
    const morv_ui::Rect r = f.w().context_menu().item_rect(index);
    morv_ui::EventContext ctx;
    f.w().handle_event(morv_ui::Event::pointer_press((r.left + r.right) / 2, (r.top + r.bottom) / 2,
                                                     morv_ui::PointerButton::Primary),
                       ctx);
    EXPECT_FALSE(f.w().context_menu().is_open());
    EXPECT_TRUE(f.w().show_hidden());
    EXPECT_EQ(f.names(), (std::vector<std::string>{".hidden", "a.txt"}));
}

TEST(Menus, NewFileSubmenuListsTheTemplates) {
    MenuFixture f;
    // No templates: no New File item and nothing opens.
    EXPECT_EQ(std::ranges::count(open_context(f.w()), msg("files-menu-new-file")), 0);
    f.w().run_command(cmd::ShowNewFileMenu{});
    EXPECT_FALSE(f.w().submenu().is_open());

    test_support::write_file(f.tmp / "templates" / "Letter.odt", "L");
    test_support::write_file(f.tmp / "templates" / "Empty.txt", "");
    EXPECT_EQ(std::ranges::count(open_context(f.w()), msg("files-menu-new-file")), 1);
    f.w().run_command(cmd::ShowNewFileMenu{});
    ASSERT_TRUE(f.w().submenu().is_open());
    EXPECT_EQ(labels(f.w().submenu()),
              (std::vector<std::string>{msg("files-new-from-template", {{"name", "Empty"}}),
                                        msg("files-new-from-template", {{"name", "Letter"}})}));
    // Choosing the second template makes a file from it.
    const morv_ui::Rect r = f.w().submenu().item_rect(1);
    morv_ui::EventContext ctx;
    f.w().handle_event(morv_ui::Event::pointer_press((r.left + r.right) / 2, (r.top + r.bottom) / 2,
                                                     morv_ui::PointerButton::Primary),
                       ctx);
    EXPECT_FALSE(f.w().submenu().is_open());
    EXPECT_TRUE(disk_names(f.start()).contains("Letter.odt"));
}

TEST(Menus, AppMenuFollowsTheLocation) {
    MenuFixture f({"a.txt"});
    // A wide window: the toolbar shows its own view controls, so the menu repeats none.
    f.lay_out(1000);
    f.w().run_command(cmd::ShowAppMenu{});
    ASSERT_TRUE(f.w().context_menu().is_open());
    EXPECT_EQ(labels(f.w().context_menu()),
              msgs({"files-menu-new-folder", "-", "files-menu-show-hidden", "-",
                    "files-menu-open-terminal", "-", "files-shortcuts-title"}));
    EXPECT_EQ(f.w().context_menu().items()[2].checked(), std::optional<bool>(false));
    f.select({"a.txt"});
    f.w().run_command(cmd::TrashSelection{});
    f.w().run_command(cmd::Navigate{f.trash()});
    f.w().run_command(cmd::ShowAppMenu{});
    EXPECT_EQ(labels(f.w().context_menu()),
              msgs({"files-menu-new-folder-not-in-trash!", "-", "files-undo-move-trash", "-",
                    "files-menu-show-hidden", "-", "files-menu-empty-trash", "-",
                    "files-menu-open-terminal", "-", "files-shortcuts-title"}));
}

// Nothing new can be made in a trash folder: in the Trash, in the trash folder's own folders
// and inside a trashed folder, New Folder and New File show unavailable with the reason, in
// the application menu and the background menu, and the templates submenu does not open.
TEST(Menus, NewItemsShowUnavailableWithTheReasonInATrashFolder) {
    MenuFixture f({"gone.txt"});
    test_support::write_file(f.tmp / "templates" / "Note.txt", "");
    fs::create_directories(f.start() / "box");
    f.w().run_command(cmd::Refresh{});
    f.select({"gone.txt", "box"});
    f.w().run_command(cmd::TrashSelection{});
    f.lay_out(1000);
    const std::vector<std::string> unavailable =
        msgs({"files-menu-new-folder-not-in-trash!", "files-menu-new-file-not-in-trash!"});
    const auto first_two = [](const std::vector<std::string>& items) {
        return std::vector<std::string>(items.begin(),
                                        items.begin() + std::min<size_t>(2, items.size()));
    };
    const fs::path trash_root = f.trash().parent_path();
    for (const fs::path& folder : {f.trash(), trash_root, trash_root / "info", f.trash() / "box"}) {
        SCOPED_TRACE(folder.native());
        f.w().run_command(cmd::Navigate{folder});
        f.w().run_command(cmd::ShowAppMenu{});
        EXPECT_EQ(first_two(labels(f.w().context_menu())), unavailable);
        // The unavailable New File opens no templates.
        const morv_ui::Rect r = f.w().context_menu().item_rect(1);
        morv_ui::EventContext ctx;
        f.w().handle_event(morv_ui::Event::pointer_press((r.left + r.right) / 2,
                                                         (r.top + r.bottom) / 2,
                                                         morv_ui::PointerButton::Primary),
                           ctx);
        EXPECT_FALSE(f.w().submenu().is_open());
        if (folder != f.trash()) {
            EXPECT_EQ(first_two(open_context(f.w())), unavailable);
        }
        f.w().run_command(cmd::ShowNewFileMenu{});
        EXPECT_FALSE(f.w().submenu().is_open());
        EXPECT_EQ(f.status(), msg("files-trash-no-new-items"));
    }
    // Back in a plain folder they are offered again.
    f.w().run_command(cmd::Navigate{f.start()});
    f.w().run_command(cmd::ShowAppMenu{});
    EXPECT_EQ(first_two(labels(f.w().context_menu())),
              msgs({"files-menu-new-folder", "files-menu-new-file"}));
}

TEST(Menus, CommandMenusFitAtTheRightAndBottomEdges) {
    MenuFixture f({"a.txt"});
    f.lay_out(1000, 600);
    const std::vector<CommandMenuItem> items = {
        {"First", cmd::Refresh{}, std::nullopt},
        CommandMenuItem::separator_line(),
        {"Second", cmd::GoUp{}, std::nullopt},
    };
    f.w().open_command_menu(items, {0, 0}, 0);
    const morv_ui::Size size = f.w().context_menu().menu_size();
    // Two items and a separator.
    ASSERT_EQ(size.height, 2 * morv_ui::ContextMenu::kItemHeight +
                               morv_ui::ContextMenu::kSeparatorHeight +
                               2 * morv_ui::ContextMenu::kPadY);
    struct Case {
        const char* what;
        morv_ui::Point at;
        double flip_reference;
        morv_ui::Point top_left;
    } cases[] = {
        {"in the middle: where asked", {300, 200}, 190, {300, 200}},
        {"near the right edge: ends at it", {990, 200}, 190, {1000 - size.width, 200}},
        {"near the bottom: ends at the flip reference", {300, 590}, 560, {300, 560 - size.height}},
        {"in the bottom right corner", {995, 595}, 580, {1000 - size.width, 580 - size.height}},
    };
    for (const auto& c : cases) {
        f.w().open_command_menu(items, c.at, c.flip_reference);
        ASSERT_TRUE(f.w().context_menu().is_open()) << c.what;
        const morv_ui::Rect r = f.w().context_menu().rect();
        EXPECT_EQ((morv_ui::Point{r.left, r.top}), c.top_left) << c.what;
    }
}

TEST(Menus, TheKeyboardOpensTheTemplatesSubmenuAndChoosesATemplate) {
    MenuFixture f;
    test_support::write_file(f.tmp / "templates" / "Letter.odt", "L");
    test_support::write_file(f.tmp / "templates" / "Notes.txt", "N");
    f.lay_out(1000, 600);
    f.w().open_context_menu({100, 100});
    ASSERT_TRUE(f.w().context_menu().is_open());
    auto key = [&](morv_ui::Key k) {
        morv_ui::EventContext ctx;
        f.w().handle_event(morv_ui::Event::key_press(k), ctx);
        EXPECT_TRUE(ctx.handled);
    };
    // The background menu starts with New Folder and New File.
    key(morv_ui::Key::Down);
    key(morv_ui::Key::Down);
    ASSERT_EQ(f.w().context_menu().highlighted(), std::optional<size_t>(1));
    key(morv_ui::Key::Enter);
    ASSERT_TRUE(f.w().submenu().is_open());
    EXPECT_TRUE(f.w().context_menu().is_open());
    // Beside the menu, and the keys now move through the templates.
    EXPECT_GT(f.w().submenu().rect().left, f.w().context_menu().rect().left);
    key(morv_ui::Key::Down);
    key(morv_ui::Key::Down);
    key(morv_ui::Key::Enter);
    EXPECT_FALSE(f.w().submenu().is_open());
    EXPECT_FALSE(f.w().context_menu().is_open());
    EXPECT_TRUE(disk_names(f.start()).contains("Notes.txt"));
    EXPECT_FALSE(disk_names(f.start()).contains("Letter.odt"));
}

TEST(Menus, TheTemplatesSubmenuOpensBesideItsItemAtEveryWidth) {
    // The context menu where the screenshots open it (45 % across, 34 % down); the submenu's
    // first item level with New File, beside the menu, never over it, inside the window. At
    // 1200 pixels there is room on the right; at 600 the window ends first, so it opens on
    // the left.
    const struct {
        float width;
        bool on_the_right;
    } cases[] = {{1200, true}, {600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        MenuFixture f;
        test_support::write_file(f.tmp / "templates" / "Letter.odt", "L");
        test_support::write_file(f.tmp / "templates" / "Quarterly budget.ods", "S");
        f.lay_out(c.width, 720);
        f.w().open_context_menu({0.45 * c.width, 0.34 * 720});
        f.lay_out(c.width, 720); // the menu measures its labels
        const auto& menu = f.w().context_menu();
        const auto items = labels(menu);
        const auto it = std::ranges::find(items, msg("files-menu-new-file"));
        ASSERT_NE(it, items.end());
        const morv_ui::Rect item = menu.item_rect(static_cast<size_t>(it - items.begin()));
        morv_ui::EventContext ctx;
        f.w().handle_event(morv_ui::Event::pointer_press(item.left + 20, item.top + 10,
                                                         morv_ui::PointerButton::Primary),
                           ctx);
        ASSERT_TRUE(f.w().submenu().is_open());
        f.lay_out(c.width, 720);
        const morv_ui::Rect parent = menu.rect();
        const morv_ui::Rect sub = f.w().submenu().rect();
        EXPECT_DOUBLE_EQ(f.w().submenu().item_rect(0).top, item.top);
        EXPECT_FALSE(sub.overlaps(parent));
        if (c.on_the_right) {
            EXPECT_GE(sub.left, parent.right);
        } else {
            EXPECT_LE(sub.right, parent.left);
        }
        EXPECT_GE(sub.left, 0);
        EXPECT_LE(sub.right, c.width);
    }
}

TEST(Menus, EveryItemOfAMenuTallerThanTheWindowIsReachedByWheelAndKeys) {
    MenuFixture f({"a.txt", "b.txt"});
    f.lay_out(1000, 300);
    f.select({"a.txt"});
    const std::string by_date = msg("files-menu-sort-date");
    const std::string by_name = msg("files-menu-sort-name");

    // The wheel over the menu brings "Sort by Date", below the window's bottom at first, into
    // the frame; a press where the frame shows it sorts by date.
    open_context(f.w());
    const morv_ui::Rect menu = f.w().context_menu().rect();
    EXPECT_LE(menu.bottom, 300);
    EXPECT_EQ(overlay_frame(f.w()).find_text(by_date), nullptr);
    const morv_ui::TextRun* shown = nullptr;
    morv_ui::Scene frame;
    for (int turn = 0; turn < 20 && shown == nullptr; ++turn) {
        EXPECT_TRUE(send(f.w(), morv_ui::Event::scroll(menu.left + 30, 150, 0, 40)));
        frame = overlay_frame(f.w());
        shown = frame.find_text(by_date);
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_LT(shown->origin.y, 300);
    send(f.w(), morv_ui::Event::pointer_press(shown->origin.x + 2, shown->origin.y + 2));
    EXPECT_FALSE(f.w().context_menu().is_open());
    EXPECT_EQ(f.w().sort_column(), static_cast<uint8_t>(folder::SortKey::Modified));

    // By keys, each item in turn is highlighted where the frame shows it inside the window;
    // Enter on "Sort by Name" sorts by name again.
    const auto items = open_context(f.w());
    for (size_t step = 0; step < items.size(); ++step) {
        send(f.w(), morv_ui::Event::key_press(morv_ui::Key::Down));
        const auto at = f.w().context_menu().highlighted();
        ASSERT_TRUE(at);
        frame = overlay_frame(f.w());
        const morv_ui::TextRun* label = frame.find_text(items[*at]);
        ASSERT_NE(label, nullptr) << items[*at];
        EXPECT_GE(label->origin.y, 0) << items[*at];
        EXPECT_LT(label->origin.y + 14, 300) << items[*at];
        if (items[*at] == by_name) {
            send(f.w(), morv_ui::Event::key_press(morv_ui::Key::Enter));
            EXPECT_EQ(f.w().sort_column(), static_cast<uint8_t>(folder::SortKey::Name));
            break;
        }
    }
    EXPECT_FALSE(f.w().context_menu().is_open());

    // The application menu in a window lower still: its last items too.
    f.lay_out(1000, 150);
    f.w().run_command(cmd::ShowAppMenu{});
    ASSERT_TRUE(f.w().context_menu().is_open());
    EXPECT_LE(f.w().context_menu().rect().bottom, 150);
    send(f.w(), morv_ui::Event::key_press(morv_ui::Key::End));
    const auto last = f.w().context_menu().highlighted();
    ASSERT_TRUE(last);
    const std::string last_label = labels(f.w().context_menu())[*last];
    EXPECT_EQ(last_label, msg("files-shortcuts-title"));
    frame = overlay_frame(f.w());
    ASSERT_NE(frame.find_text(last_label), nullptr);
    EXPECT_LT(frame.find_text(last_label)->origin.y + 14, 150);
}

TEST(Menus, AWindowThatShrinksUnderAnOpenMenuCutsTheMenuToIt) {
    MenuFixture f({"a.txt"});
    f.lay_out(1000, 720);
    f.select({"a.txt"});
    const auto items = open_context(f.w());
    const auto& menu = f.w().context_menu();
    ASSERT_GT(menu.rect().bottom, 300);
    f.lay_out(1000, 300);
    EXPECT_GE(menu.rect().top, 0);
    EXPECT_LE(menu.rect().bottom, 300);
    // Its last item is reached by End where the frame shows it.
    send(f.w(), morv_ui::Event::key_press(morv_ui::Key::End));
    const morv_ui::Scene frame = overlay_frame(f.w());
    const morv_ui::TextRun* last = frame.find_text(items.back());
    ASSERT_NE(last, nullptr);
    EXPECT_LT(last->origin.y + 14, 300);
}
