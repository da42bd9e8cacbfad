// The places sidebar: geometry of both sections, hover margins, presses and releases, the
// reorder drag (rounding half away from zero, clamped to the list), keyboard movement without
// running off either end, accessibility and what is drawn.
#include "i18n/i18n.hpp"
#include "layout_test_support.hpp"
#include "sidebar/places_sidebar.hpp"

#include <morv_ui/icons.hpp>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::commands::CommandQueue;
using file_explorer::sidebar::Favourite;
using file_explorer::sidebar::FavouriteGeometry;
using file_explorer::sidebar::PlaceKind;
using file_explorer::sidebar::PlaceRow;
using file_explorer::sidebar::PlacesSidebar;
using file_explorer::sidebar::SharedSidebarState;
using file_explorer::sidebar::SidebarGeometry;
using file_explorer::sidebar::SidebarState;
using morv_ui::Event;
using morv_ui::Key;
using morv_ui::PointerButton;
using morv_ui::Rect;

namespace {

// Builds a favourite labelled with its name, at /fav/<name>, of kind Other.
Favourite fav(const char* name) {
    return Favourite{name, std::filesystem::path("/fav") / name, false, PlaceKind::Other};
}

// The sidebar widget is replaced on every rebuild while the shared state lives on, which the
// current-row test relies on. Commands pile up in the queue until taken.
struct Bar {
    CommandQueue queue;
    SharedSidebarState state;
    std::unique_ptr<PlacesSidebar> sidebar;

    explicit Bar(std::vector<Favourite> favourites, std::filesystem::path current = "/elsewhere",
                 std::optional<std::filesystem::path> trash = std::filesystem::path("/t"))
        : state(std::make_shared<SidebarState>(std::move(favourites))) {
        // The default current folder "/elsewhere" matches no row, and the default trash "/t" adds
        // a Trash row after "/".
        rebuild(std::move(current), std::move(trash));
    }
    void rebuild(std::filesystem::path current,
                 std::optional<std::filesystem::path> trash = std::filesystem::path("/t")) {
        sidebar =
            PlacesSidebar::system_place_rows(state, std::move(current), queue, std::move(trash));
        // Laid out in a 240 by 600 box, which all the coordinates in these tests assume.
        chrome_test::place(*sidebar, Rect{0, 0, 240, 600});
    }
    // Drains the queue, so each call sees only the commands since the previous one.
    std::vector<AppCommand> taken() { return queue.take_all(); }
    bool key(Key k) { return chrome_test::send(*sidebar, Event::key_press(k)); }
};

std::vector<AppCommand> navigate(const char* path) {
    return {cmd::Navigate{path}};
}

} // namespace

// Header 10..36, then rows 34 high starting at 36 and inset 12 on each side. Row i runs from 36 +
// 34i, so row 2 is 104..138. After a 10-unit gap the System header spans 148..174, so system row 1
// starts at 174 + 34 = 208.
TEST(PlacesSidebar, GeometryOfBothSections) {
    Bar three({fav("a"), fav("b"), fav("c")});
    const SidebarGeometry g = three.sidebar->geometry();
    EXPECT_EQ(g.favourites_header(), (Rect{0, 10, 240, 36}));
    EXPECT_EQ(g.favourite_row(0), (Rect{12, 36, 228, 70}));
    EXPECT_EQ(g.favourite_row(2), (Rect{12, 104, 228, 138}));
    EXPECT_EQ(g.system_header(), (Rect{0, 148, 240, 174}));
    EXPECT_EQ(g.system_row(1), (Rect{12, 208, 228, 242}));
    ASSERT_TRUE(three.state->favourite_geometry);
    // The shared favourite geometry carries the same numbers as the rows above: top 36, height 34,
    // edges 12 and 228, and three rows.
    EXPECT_EQ(*three.state->favourite_geometry, (FavouriteGeometry{36, 34, 12, 228, 3}));

    // No favourites: no Favourites header, and the System section starts 10 below the top.
    Bar none({});
    const SidebarGeometry empty = none.sidebar->geometry();
    EXPECT_FALSE(empty.favourites_header());
    EXPECT_EQ(empty.system_header(), (Rect{0, 10, 240, 36}));
    chrome_test::Frame frame;
    const auto& scene = frame.draw(*none.sidebar);
    // The three runs are the System header, the root row and the trash row from the default "/t".
    ASSERT_EQ(scene.text_runs().size(), 3u); // the System header and its two rows
    ASSERT_NE(scene.find_text(i18n::message("files-place-root")), nullptr);
}

TEST(PlacesSidebar, SystemRowsAreWorkspaceRootsThenRootThenTrash) {
    Bar bar({});
    // A workspace root is labelled with its last path component and drawn with the cloud icon.
    bar.sidebar->add_workspace_roots({"/ws/team"});
    const auto& rows = bar.sidebar->system_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (PlaceRow{"team", morv_ui::icons::kCloudOnline, "/ws/team"}));
    EXPECT_EQ(rows[1], (PlaceRow{i18n::message("files-place-root"), 0x38, "/"}));
    EXPECT_EQ(rows[2], (PlaceRow{i18n::message("files-place-trash"), 0x30, "/t"}));
    // With no trash path the Trash row is dropped, leaving "/" alone.
    Bar no_trash({}, "/", std::nullopt);
    EXPECT_EQ(no_trash.sidebar->system_rows().size(), 1u);
}

TEST(PlacesSidebar, HoverLeavesTheTwelveUnitMarginsOut) {
    Bar bar({fav("a")});
    struct Case {
        double x, y;
        std::optional<size_t> favourite, system;
    };
    // Hover takes x from 12 to 228 inclusive and y from 36 down. With one favourite (36..70) the
    // System header spans 80..106, so y 130 falls in system row 0.
    const std::vector<Case> cases = {
        {11.9, 50, std::nullopt, std::nullopt},
        {12, 50, 0, std::nullopt},
        {228, 50, 0, std::nullopt},
        {228.1, 50, std::nullopt, std::nullopt},
        {100, 35.9, std::nullopt, std::nullopt},
        {100, 130, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        chrome_test::send(*bar.sidebar, Event::pointer_move(c.x, c.y));
        EXPECT_EQ(bar.sidebar->hovered_favourite(), c.favourite) << c.x << "," << c.y;
        EXPECT_EQ(bar.sidebar->hovered_system_row(), c.system) << c.x << "," << c.y;
    }
}

TEST(PlacesSidebar, SystemRowsOpenOnPressFavouritesOnRelease) {
    Bar bar({fav("a")});
    // System row "/" (below one favourite the System header spans 80..106, its first row
    // 106..140).
    EXPECT_FALSE(chrome_test::send(*bar.sidebar, Event::pointer_press(100, 90)));
    // A system row navigates on the press itself and focuses the sidebar. Its current_row is 1:
    // one favourite plus system index 0.
    EXPECT_TRUE(chrome_test::send(*bar.sidebar, Event::pointer_press(100, 120)));
    EXPECT_EQ(bar.taken(), navigate("/"));
    EXPECT_TRUE(bar.state->focused);
    EXPECT_EQ(bar.state->current_row, std::optional<size_t>(1));

    EXPECT_TRUE(chrome_test::send(*bar.sidebar, Event::pointer_press(100, 50)));
    EXPECT_TRUE(bar.taken().empty());
    // From (100,50) to (103,53.9) is about 4.92 units, under the 5-unit drag threshold, so the
    // release below counts as a click.
    EXPECT_TRUE(chrome_test::send(*bar.sidebar, Event::pointer_move(103, 53.9)));
    EXPECT_TRUE(chrome_test::send(*bar.sidebar, Event::pointer_release(103, 53.9)));
    EXPECT_EQ(bar.taken(), navigate("/fav/a"));
    // An idle release is somebody else's.
    EXPECT_FALSE(chrome_test::send(*bar.sidebar, Event::pointer_release(100, 50)));

    // The secondary press asks for a favourite's menu, and only on a favourite.
    EXPECT_TRUE(
        chrome_test::send(*bar.sidebar, Event::pointer_press(100, 50, PointerButton::Secondary)));
    EXPECT_EQ(bar.taken(), (std::vector<AppCommand>{cmd::SetSidebarTarget{"/fav/a"}}));
    EXPECT_FALSE(
        chrome_test::send(*bar.sidebar, Event::pointer_press(100, 120, PointerButton::Secondary)));
}

TEST(PlacesSidebar, ReorderDragTargetsTheNearestRowClampedToTheList) {
    struct Case {
        const char* what;
        size_t source;
        std::vector<double> moves; // pointer offsets along y from the press point
        std::vector<AppCommand> want;
    };
    const double row = 34;
    // The target is source + round(dy / 34), rounded half away from zero and clamped to 0..2. Two
    // cases traced: 1.4 rows gives 0+1 = 1, and 500/34 is about 14.7, clamped to 2. A drag ending
    // on its own row emits nothing, while a move of 4.9 stays a click.
    const std::vector<Case> cases = {
        {"1.4 rows down", 0, {1.4 * row}, {cmd::MoveFavourite{0, 1}}},
        {"1.5 rows down rounds away from zero", 0, {1.5 * row}, {cmd::MoveFavourite{0, 2}}},
        {"1.5 rows up rounds away from zero", 2, {-1.5 * row}, {cmd::MoveFavourite{2, 0}}},
        {"past the end", 0, {500}, {cmd::MoveFavourite{0, 2}}},
        {"above the start", 1, {-500}, {cmd::MoveFavourite{1, 0}}},
        {"back on its own row", 1, {40, 3}, {}},
        {"within 5 units is a click", 1, {4.9}, {cmd::Navigate{"/fav/b"}}},
    };
    for (const auto& c : cases) {
        Bar bar({fav("a"), fav("b"), fav("c")});
        // Presses at the vertical centre of the source row: top 36, plus half of 34, plus 34 per
        // row.
        const double y = 36 + 17 + row * static_cast<double>(c.source);
        chrome_test::send(*bar.sidebar, Event::pointer_press(100, y));
        for (double dy : c.moves) {
            chrome_test::send(*bar.sidebar, Event::pointer_move(100, y + dy));
        }
        EXPECT_TRUE(
            chrome_test::send(*bar.sidebar, Event::pointer_release(100, y + c.moves.back())))
            << c.what;
        EXPECT_EQ(bar.taken(), c.want) << c.what;
        // Every release leaves no drag and no pressed favourite behind, whatever it emitted.
        EXPECT_TRUE(bar.state->reorder.is_idle()) << c.what;
        EXPECT_FALSE(bar.state->pressed_favourite) << c.what;
    }
}

TEST(PlacesSidebar, DraggingCapturesThePointerAndDrawsTheRowLifted) {
    Bar bar({fav("a"), fav("b"), fav("c")});
    // 53 is the centre of row 0. A move of 68 is exactly two rows, so the target is 2.
    chrome_test::send(*bar.sidebar, Event::pointer_press(100, 53));
    EXPECT_TRUE(bar.sidebar->wants_pointer_capture());
    chrome_test::send(*bar.sidebar, Event::pointer_move(100, 53 + 68));
    chrome_test::Frame frame;
    const auto& scene = frame.draw(*bar.sidebar);
    // "a" follows the pointer (its row top at 36 + 68), "b" and "c" moved up a row each.
    const auto* a = scene.find_text("a");
    const auto* b = scene.find_text("b");
    const auto* c = scene.find_text("c");
    ASSERT_TRUE(a && b && c);
    // b's label offset within its row is reused for c and a. b now sits in row 0 (36), c moves up
    // to 70, and the lifted a sits at 36 + 68 = 104.
    const double label_offset = b->origin.y - 36;
    EXPECT_NEAR(c->origin.y, 70 + label_offset, 1e-9);
    EXPECT_NEAR(a->origin.y, 104 + label_offset, 1e-9);
    EXPECT_EQ(scene.text_runs().back()->text, "a"); // drawn last, over the others
    // A layout in the middle of the drag keeps its target.
    chrome_test::place(*bar.sidebar, Rect{0, 0, 240, 600});
    EXPECT_EQ(bar.state->reorder.target(), 2u);
}

TEST(PlacesSidebar, KeysMoveThroughBothSectionsWithoutRunningOff) {
    // The current folder /fav/b makes row 1 current once the sidebar is focused.
    Bar bar({fav("a"), fav("b")}, "/fav/b");
    EXPECT_FALSE(bar.key(Key::Down)); // not focused: the keys are not the sidebar's
    bar.sidebar->set_focus(true);
    EXPECT_EQ(bar.state->current_row, std::optional<size_t>(1)); // the current folder's row
    struct Step {
        Key key;
        size_t want;
    };
    // Rows: a, b, "/", Trash.
    const std::vector<Step> steps = {{Key::Down, 2}, {Key::Down, 3}, {Key::Down, 3}, {Key::Home, 0},
                                     {Key::Up, 0},   {Key::End, 3},  {Key::Up, 2}};
    for (const auto& s : steps) {
        EXPECT_TRUE(bar.key(s.key));
        EXPECT_EQ(bar.state->current_row, std::optional<size_t>(s.want));
    }
    EXPECT_TRUE(bar.key(Key::Enter));
    EXPECT_EQ(bar.taken(), navigate("/"));
    // Row 2 is "/", a system place, so Menu is not consumed. After Home, row 0 is a favourite and
    // Menu targets it.
    EXPECT_FALSE(bar.key(Key::Menu)); // "/" is a system place: no menu
    bar.key(Key::Home);
    EXPECT_TRUE(bar.key(Key::Menu));
    EXPECT_EQ(bar.taken(), (std::vector<AppCommand>{cmd::SetSidebarTarget{"/fav/a"}}));

    // A sidebar without rows: nothing to move to, and nothing underflows.
    auto state = std::make_shared<SidebarState>(std::vector<Favourite>{});
    // A sidebar with no rows: every key is refused and current_row stays empty.
    PlacesSidebar empty(state, "/", {}, bar.queue, {});
    chrome_test::place(empty, Rect{0, 0, 240, 600});
    empty.set_focus(true);
    EXPECT_FALSE(state->current_row);
    for (Key k : {Key::End, Key::Up, Key::Down, Key::Home, Key::Enter}) {
        EXPECT_FALSE(chrome_test::send(empty, Event::key_press(k)));
        EXPECT_FALSE(state->current_row);
    }
}

TEST(PlacesSidebar, CurrentRowOutlivesRebuildsAndFallsBackToTheCurrentFolder) {
    // The rows are a, "/" and "/t", so the current folder /t gives row 2.
    Bar bar({fav("a")}, "/t");
    EXPECT_EQ(bar.sidebar->current_row(), std::optional<size_t>(2));
    // A stored row past the end is ignored, and current_row() falls back to the current folder's
    // row.
    bar.state->current_row = 7; // beyond the rows of a shorter list
    EXPECT_EQ(bar.sidebar->current_row(), std::optional<size_t>(2));
    // Setting 99 stores 2, not 99.
    bar.sidebar->set_current_row(99);
    EXPECT_EQ(bar.state->current_row, std::optional<size_t>(2));
    // After a rebuild to a folder with no row, the stored 2 is still in range and kept, because
    // the state is shared.
    bar.rebuild("/elsewhere");
    EXPECT_EQ(bar.sidebar->current_row(), std::optional<size_t>(2));
}

TEST(PlacesSidebar, Accessibility) {
    Bar bar({fav("a")}, "/fav/a");
    bar.sidebar->set_focus(true);
    const auto node = bar.sidebar->accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, i18n::message("files-a11y-places"));
    // The node's value is the label of the current row. Its children are a, "/" and "/t", with
    // 1-based positions and a set size of 3.
    EXPECT_EQ(node->value, std::optional<std::string>("a"));
    EXPECT_TRUE(node->focused);
    ASSERT_EQ(node->children.size(), 3u);
    const auto& first = node->children[0];
    EXPECT_EQ(first.label, std::optional<std::string>("a"));
    EXPECT_EQ(first.description,
              i18n::message_with_args(
                  "files-a11y-place-description",
                  {{"section", i18n::message("files-a11y-favourite")}, {"path", "/fav/a"}}));
    EXPECT_EQ(first.position, std::optional<size_t>(1));
    EXPECT_EQ(first.set_size, std::optional<size_t>(3));
    EXPECT_TRUE(first.selected);
    EXPECT_TRUE(first.current);
    EXPECT_FALSE(node->children[1].current);
    // System rows are described with the system-location section and their own path, here the
    // trash at /t.
    EXPECT_EQ(node->children[2].description,
              i18n::message_with_args(
                  "files-a11y-place-description",
                  {{"section", i18n::message("files-a11y-system-location")}, {"path", "/t"}}));

    // Both actions act on the current row, a, and emit their commands in call order. Expand is not
    // handled and returns false.
    EXPECT_TRUE(bar.sidebar->perform_action(
        morv_ui::SemanticAction::of(morv_ui::SemanticActionKind::ShowContextMenu)));
    EXPECT_TRUE(bar.sidebar->perform_action(
        morv_ui::SemanticAction::of(morv_ui::SemanticActionKind::Default)));
    EXPECT_EQ(bar.taken(),
              (std::vector<AppCommand>{cmd::SetSidebarTarget{"/fav/a"}, cmd::Navigate{"/fav/a"}}));
    EXPECT_FALSE(bar.sidebar->perform_action(
        morv_ui::SemanticAction::of(morv_ui::SemanticActionKind::Expand)));
}

TEST(PlacesSidebar, DrawsSectionsRowsAndTheKeyboardRing) {
    Bar bar({Favourite{"Music", "/home/u/Music", false, PlaceKind::Music}}, "/home/u/Music");
    chrome_test::Frame frame;
    const auto& plain = frame.draw(*bar.sidebar);
    EXPECT_TRUE(plain.all<morv_ui::StrokeRoundedRect>().empty()); // no ring without focus
    std::string header;
    // The Favourites header is drawn in upper case using ICU's root locale, at x = 14.
    icu::UnicodeString::fromUTF8(i18n::message("files-place-favourites"))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(header);
    const auto* header_run = plain.find_text(header);
    ASSERT_NE(header_run, nullptr);
    EXPECT_EQ(header_run->origin.x, 14);
    const auto* label = plain.find_text("Music");
    ASSERT_NE(label, nullptr);
    // Labels start 37 past the row's left edge of 12.
    EXPECT_EQ(label->origin.x, 12 + 37);
    EXPECT_EQ(label->color, morv_ui::Color::white()); // the current folder's row
    const auto icons = plain.all<morv_ui::DrawIcon>();
    ASSERT_FALSE(icons.empty());
    EXPECT_EQ(icons[0]->icon.code, 0x17);
    // The icon is 17 square at x 22, centred in row 0 (36..70): 53 - 8.5 = 44.5.
    EXPECT_EQ(icons[0]->box, (Rect::from_xywh(22, 44.5, 17, 17)));

    bar.sidebar->set_focus(true);
    // Focus makes row 0 (Music, the current folder) current, and Down moves to row 1, the first
    // system row. There the ring is drawn 2 below the row's top.
    bar.key(Key::Down);
    const auto& focused = frame.draw(*bar.sidebar);
    const auto rings = focused.all<morv_ui::StrokeRoundedRect>();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0]->color, frame.theme.colors.focus_ring);
    EXPECT_EQ(rings[0]->rect.top, bar.sidebar->geometry().system_row(0).top + 2);
}
