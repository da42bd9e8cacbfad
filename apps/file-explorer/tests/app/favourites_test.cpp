// The favourites in the root: loaded at construction, changed by the three commands (saved
// and published again each time, a path the file cannot hold refused with a message), the
// sidebar's menu and the remove item of the context menu; the sidebar and the toolbar in the
// laid-out window (Trash row, Primary+L, the view switch, menus anchored at their buttons,
// drops on the sidebar and on the Up button, the keyboard following a press into the list).
#include "panels/status_line.hpp"
#include "root_fixture.hpp"
#include "sidebar/places_sidebar.hpp"
#include "toolbar/toolbar.hpp"

#include <morv_ui/button.hpp>
#include <morv_ui/context_menu.hpp>

using namespace root_test;
using namespace file_explorer;
using file_explorer::sidebar::Favourite;
using file_explorer::sidebar::place_address;
using file_explorer::sidebar::PlacesSidebar;
using file_explorer::sidebar::published_place;
using morv_ui::Event;
using morv_ui::Key;

namespace {

std::vector<fs::path> paths(const std::vector<Favourite>& list) {
    std::vector<fs::path> out;
    for (const auto& f : list) {
        out.push_back(f.path);
    }
    return out;
}

std::vector<std::string> labels(const morv_ui::ContextMenu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items()) {
        out.push_back(item.separator ? "-" : item.label);
    }
    return out;
}

struct Window : RootFixture {
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "templates").c_str()};
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();

    using RootFixture::RootFixture;

    void layout(float width = 1000) { lay_out(width); }
    void draw() {
        morv_ui::Scene scene;
        morv_ui::DrawContext ctx{scene, *text, theme};
        widget->draw(ctx);
    }
    bool send(const Event& e, morv_ui::EventContext* out = nullptr) {
        morv_ui::EventContext ctx;
        widget->handle_event(e, ctx);
        while (auto pending = widget->take_control_invocation()) {
            pending->run();
        }
        widget->drain_commands();
        if (out != nullptr) {
            *out = ctx;
        }
        return ctx.handled;
    }
    PlacesSidebar* sidebar() {
        for (auto* child : widget->children_mut()) {
            for (auto* part : child->children_mut()) {
                if (auto* found = dynamic_cast<PlacesSidebar*>(part)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    std::string saved() const { return test_support::read_file(tmp / "config" / "favorites"); }
    // What the window loop does with a focus request: the named widget gains the keyboard,
    // every other one that had it loses it.
    void apply_focus(const std::string& key) {
        std::vector<morv_ui::Widget*> pending = widget->children_mut();
        while (!pending.empty()) {
            morv_ui::Widget* w = pending.back();
            pending.pop_back();
            if (w->widget_key() == key) {
                w->set_focus(true);
            } else if (w->has_focus()) {
                w->set_focus(false);
            }
            for (auto* child : w->children_mut()) {
                pending.push_back(child);
            }
        }
    }
};

} // namespace

TEST(RootFavourites, LoadedAtConstructionAndPublished) {
    Window f;
    EXPECT_EQ(paths(f.w().favourites()), std::vector<fs::path>{f.tmp / "home"});
    EXPECT_EQ(f.w().places().catalog.stats().entries, 1u);

    // A window opened later reads the file of its configuration folder, lines in order.
    test_support::write_file(f.tmp / "config" / "favorites",
                             (f.tmp / "a").native() + "\n  " + (f.tmp / "b").native() + "\n");
    FileExplorerWidget later(f.tmp / "config", f.tmp / "home", morv_ui::UserDirs(), f.clock);
    EXPECT_EQ(paths(later.favourites()), (std::vector<fs::path>{f.tmp / "a", f.tmp / "b"}));
    EXPECT_EQ(later.places().catalog.stats().entries, 2u);

    // Without a home folder there are no favourites at all.
    FileExplorerWidget homeless(f.tmp / "config", std::nullopt, morv_ui::UserDirs(), f.clock);
    EXPECT_TRUE(homeless.favourites().empty());
}

TEST(RootFavourites, AddRemoveMoveSaveAndRepublish) {
    Window f;
    const fs::path a = f.tmp / "a", b = f.tmp / "b";
    const uint64_t generation = f.w().places_generation();

    EXPECT_TRUE(f.w().run_command(cmd::AddFavourite{a}));
    EXPECT_EQ(f.status(), msg("files-added-favourite"));
    EXPECT_EQ(f.saved(), (f.tmp / "home").native() + "\n" + a.native());
    EXPECT_EQ(f.w().places_generation(), generation + 1);
    EXPECT_TRUE(published_place(f.w().places(), place_address(a)));

    // Again: nothing changes and nothing is said.
    f.w().status_line().set("before");
    EXPECT_FALSE(f.w().run_command(cmd::AddFavourite{a}));
    EXPECT_EQ(f.status(), "before");
    EXPECT_EQ(f.w().places_generation(), generation + 1);

    f.w().run_command(cmd::AddFavourite{b});
    EXPECT_TRUE(f.w().run_command(cmd::MoveFavourite{2, 0}));
    EXPECT_EQ(paths(f.w().favourites()), (std::vector<fs::path>{b, f.tmp / "home", a}));
    EXPECT_EQ(f.saved(), b.native() + "\n" + (f.tmp / "home").native() + "\n" + a.native());

    EXPECT_TRUE(f.w().run_command(cmd::RemoveFavourite{f.tmp / "home"}));
    EXPECT_EQ(f.status(), msg("files-removed-favourite"));
    EXPECT_EQ(f.saved(), b.native() + "\n" + a.native());
    EXPECT_FALSE(published_place(f.w().places(), place_address(f.tmp / "home")));
    EXPECT_FALSE(f.w().run_command(cmd::RemoveFavourite{f.tmp / "home"}));
}

TEST(RootFavourites, APathTheFileCannotHoldIsRefusedWithAMessage) {
    Window f;
    f.w().run_command(cmd::AddFavourite{f.tmp / "kept"});
    const std::string before = f.saved();
    for (const std::string& bad : {(f.tmp / "two\nlines").native(), (f.tmp / "x\xFF").native()}) {
        EXPECT_TRUE(f.w().run_command(cmd::AddFavourite{bad}));
        EXPECT_EQ(f.status(), msg("files-favourite-path-unsupported")) << bad;
        EXPECT_EQ(f.saved(), before);
        EXPECT_EQ(f.w().favourites().size(), 2u);
    }
}

// A file the window could not read at start (here one larger than the reader takes) is never
// written over: the window shows the defaults, every change says it is kept for this window
// only, and the file keeps its bytes.
TEST(RootFavourites, AFileThatCouldNotBeReadIsNeverSavedOver) {
    Window f;
    const fs::path file = f.tmp / "config" / "favorites";
    std::string big;
    while (big.size() <= favorites::kMaxFileBytes) {
        big += (f.tmp / std::string(200, 'p')).native() + std::to_string(big.size()) + "\n";
    }
    test_support::write_file(file, big);
    FileExplorerWidget later(f.tmp / "config", f.tmp / "home", morv_ui::UserDirs(), f.clock);
    EXPECT_EQ(paths(later.favourites()), std::vector<fs::path>{f.tmp / "home"});

    EXPECT_TRUE(later.run_command(cmd::AddFavourite{f.tmp / "a"}));
    EXPECT_EQ(paths(later.favourites()), (std::vector<fs::path>{f.tmp / "home", f.tmp / "a"}));
    const std::string kept = msg("files-favourites-file-kept", {{"reason", "R"}});
    EXPECT_EQ(later.status_message().value_or("").substr(0, kept.find('(')),
              kept.substr(0, kept.find('(')));
    EXPECT_TRUE(later.run_command(cmd::RemoveFavourite{f.tmp / "home"}));
    EXPECT_TRUE(later.run_command(cmd::MoveFavourite{0, 0}));
    EXPECT_EQ(test_support::read_file(file), big);
}

TEST(RootFavourites, SidebarMenuAndTheContextMenusRemoveItem) {
    Window f;
    f.w().open_sidebar_menu(f.tmp / "home", {50, 80});
    EXPECT_EQ(labels(f.w().context_menu()),
              (std::vector<std::string>{msg("files-menu-open"), "-",
                                        msg("files-menu-remove-favourite")}));
    f.w().open_sidebar_menu("/", {50, 80});
    EXPECT_EQ(labels(f.w().context_menu()), (std::vector<std::string>{msg("files-menu-open")}));

    // In a favourite folder with nothing selected, the background menu offers its removal.
    f.w().run_command(cmd::AddFavourite{f.start()});
    f.w().open_context_menu({100, 100});
    const auto items = labels(f.w().context_menu());
    EXPECT_NE(std::find(items.begin(), items.end(), msg("files-menu-remove-favourite")),
              items.end());
}

TEST(RootFavourites, SidebarInTheWindowOpensTheTrashAndNamesItsMenu) {
    Window f;
    fs::create_directories(f.trash());
    write_file(f.trash() / "old.txt", "x");
    f.layout();
    PlacesSidebar* sidebar = f.sidebar();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_EQ(sidebar->system_rows().back().path, f.trash());
    // The workspace root comes first among the system rows.
    EXPECT_EQ(sidebar->system_rows().front().path, f.start());

    const morv_ui::Rect trash_row =
        sidebar->geometry().system_row(sidebar->system_rows().size() - 1);
    f.send(Event::pointer_press(trash_row.left + 20, trash_row.top + 10));
    EXPECT_EQ(f.w().current_folder(), f.trash());
    EXPECT_EQ(f.names(), std::vector<std::string>{"old.txt"});

    f.layout();
    sidebar = f.sidebar();
    const morv_ui::Rect home_row = sidebar->geometry().favourite_row(0);
    f.send(Event::pointer_press(home_row.left + 20, home_row.top + 10,
                                morv_ui::PointerButton::Secondary));
    EXPECT_TRUE(f.w().context_menu().is_open());
    EXPECT_EQ(labels(f.w().context_menu()).back(), msg("files-menu-remove-favourite"));
}

TEST(RootFavourites, APressOnTheListsEmptySpaceTakesTheKeyboardFromTheSidebar) {
    Window f({"a.txt", "b.txt"});
    f.layout();
    PlacesSidebar* sidebar = f.sidebar();
    ASSERT_NE(sidebar, nullptr);
    const morv_ui::Rect home_row = sidebar->geometry().favourite_row(0);
    morv_ui::EventContext ctx;
    f.send(Event::pointer_press(home_row.left + 20, home_row.top + 10), &ctx);
    f.send(Event::pointer_release(home_row.left + 20, home_row.top + 10));
    ASSERT_EQ(ctx.focus_request, std::optional<std::string>("places_sidebar"));
    f.apply_focus(*ctx.focus_request);
    f.w().run_command(cmd::Navigate{f.start()});
    f.layout();
    sidebar = f.sidebar();
    const auto row_before = sidebar->current_row();

    // Below the two rows, in the list's empty space.
    f.send(Event::pointer_press(900, 500), &ctx);
    ASSERT_EQ(ctx.focus_request, std::optional<std::string>("file_view"));
    f.apply_focus(*ctx.focus_request);
    EXPECT_FALSE(sidebar->has_focus());
    EXPECT_TRUE(f.send(Event::key_press(Key::Down)));
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(0));
    EXPECT_EQ(f.sidebar()->current_row(), row_before);

    // A press on the sidebar's empty space below its rows asks for nothing.
    f.send(Event::pointer_press(100, 500), &ctx);
    EXPECT_FALSE(ctx.focus_request);
}

TEST(RootFavourites, OneFolderDroppedOnTheSidebarBecomesAFavourite) {
    struct Case {
        const char* what;
        std::vector<std::string_view> selected; // several: the click drags them all
        const char* dragged;
        bool folder;
        morv_ui::Point drop;
        bool added;
    };
    const morv_ui::Point sidebar{100, 500}, list{900, 500}; // below every row of either
    const std::vector<Case> cases = {
        {"one folder on the sidebar", {}, "box", true, sidebar, true},
        {"a file on the sidebar", {}, "a.txt", false, sidebar, false},
        {"two folders on the sidebar", {"box", "box2"}, "box", true, sidebar, false},
        {"one folder on the list", {}, "box", true, list, false},
    };
    for (const auto& c : cases) {
        Window f({"a.txt"});
        fs::create_directories(f.start() / "box");
        fs::create_directories(f.start() / "box2");
        f.w().run_command(cmd::Refresh{});
        f.layout();
        const fs::path path = f.start() / c.dragged;
        if (!c.selected.empty()) {
            for (auto name : c.selected) {
                f.w().run_command(cmd::Click{f.index_of(name), true, false});
            }
            f.w().run_command(cmd::Click{f.index_of(c.dragged), false, false, path});
        }
        f.w().run_command(cmd::ArmDrag{path, 500, 300, c.folder});
        f.send(Event::pointer_move(520, 300));
        ASSERT_EQ(f.w().pressed_drag_item(), std::optional<fs::path>(path)) << c.what;
        f.send(Event::pointer_move(c.drop.x, c.drop.y));
        f.send(Event::pointer_release(c.drop.x, c.drop.y));
        EXPECT_FALSE(f.w().pressed_drag_item()) << c.what;
        EXPECT_EQ(f.w().is_favourite_place(path), c.added) << c.what;
        EXPECT_EQ(f.saved().find(path.native()) != std::string::npos, c.added) << c.what;
        EXPECT_TRUE(fs::exists(path)) << c.what; // nothing was moved
    }
}

TEST(RootFavourites, AnItemDroppedOnTheUpButtonMovesToTheParent) {
    Window f;
    fs::create_directories(f.start() / "inner");
    write_file(f.start() / "inner" / "a.txt", "a");
    f.w().run_command(cmd::Navigate{f.start() / "inner"});
    f.layout();
    const morv_ui::Rect up = *f.w().toolbar().up_button_bounds();
    f.w().run_command(cmd::ArmDrag{f.start() / "inner" / "a.txt", 500, 300, false});
    f.send(Event::pointer_move(520, 300));
    f.send(Event::pointer_move(up.left + 5, up.top + 5));
    EXPECT_EQ(f.w().hovered_drop_target(), std::optional<fs::path>(f.start()));
    f.send(Event::pointer_release(up.left + 5, up.top + 5));
    EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
    EXPECT_FALSE(fs::exists(f.start() / "inner" / "a.txt"));
}

TEST(RootFavourites, ToolbarInTheWindow) {
    Window f;
    fs::create_directories(f.start() / "inner");
    f.layout(1000);
    ASSERT_FALSE(f.w().toolbar().is_compact());

    // Primary+L edits the path and takes the keyboard; Enter opens what was typed.
    morv_ui::EventContext ctx;
    Event l = Event::text_press("l", {.control = true});
    l.unmodified = "l";
    EXPECT_TRUE(f.send(l, &ctx));
    EXPECT_TRUE(f.w().toolbar().path_bar().is_editing());
    EXPECT_EQ(ctx.focus_request, std::optional<std::string>("path_bar"));
    // Editing starts with the whole location selected, so the typed text replaces it.
    EXPECT_EQ(f.w().toolbar().path_bar().autocomplete().text(), f.start().native());
    f.send(Event::text_press((f.start() / "inner").native()));
    f.send(Event::key_press(Key::Enter));
    EXPECT_EQ(f.w().current_folder(), f.start() / "inner");
    EXPECT_FALSE(f.w().toolbar().path_bar().is_editing());

    // The view switch shows the grid; the sort and view menus open under their buttons.
    f.layout(1000);
    const auto& trailing = f.w().toolbar().trailing_controls();
    ASSERT_EQ(trailing.front()->widget_key(), std::optional<std::string>("files.view-mode"));
    const morv_ui::Rect toggle = trailing.front()->widget_bounds();
    f.send(Event::pointer_press(toggle.right - 5, toggle.top + 5));
    EXPECT_TRUE(f.w().grid());
    f.layout(1000);
    f.w().run_command(cmd::ShowSortMenu{});
    const morv_ui::Rect sort = *f.w().toolbar().sort_button_bounds();
    EXPECT_EQ(f.w().context_menu().rect().top, sort.bottom + 2);
    f.w().run_command(cmd::ShowAppMenu{});
    const morv_ui::Rect options = *f.w().toolbar().options_button_bounds();
    EXPECT_EQ(f.w().context_menu().rect().top, options.bottom + 2);
    EXPECT_LE(f.w().context_menu().rect().right, 1000);

    // Narrow: Forward and the view choices move into the application menu.
    f.w().run_command(cmd::GoBack{});
    f.layout(700);
    ASSERT_TRUE(f.w().toolbar().is_compact());
    f.w().run_command(cmd::ShowAppMenu{});
    const auto items = labels(f.w().context_menu());
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 6),
              (std::vector<std::string>{msg("files-forward"), "-", msg("files-view-list"),
                                        msg("files-view-grid"), "-", msg("files-sort-by")}));
}
