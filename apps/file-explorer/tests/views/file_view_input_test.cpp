// Input and accessibility of the file view: the commands that clicks, drags, header presses
// and arrow keys push, and the accessibility tree with its descriptions.
#include "file_view_test_support.hpp"

#include "i18n/format.hpp"
#include "i18n/i18n.hpp"
#include "views/file_view_status.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::commands::CommandQueue;
using file_explorer::folder::FileEntry;
using file_explorer::folder::SyncState;
using file_explorer::views::entry_description;
using file_explorer::views::entry_status;
using file_explorer::views::FileView;
using file_explorer::views::ItemAvailability;
using file_explorer::views::ItemResidency;
using file_explorer::views::ItemStatus;
using file_explorer::views::ItemTransfer;
using fv_test::make_view;
using morv_ui::Event;
using morv_ui::Key;
using morv_ui::Modifiers;
using morv_ui::PointerButton;
using morv_ui::Rect;

namespace {

// What one event produced: the commands it queued, whether it was handled, and any focus request
// by widget key.
struct Sent {
    std::vector<AppCommand> commands;
    bool handled = false;
    std::optional<std::string> focus;
};

// Each call uses a fresh EventContext and drains the queue with take_all, so the result holds only
// this event's commands.
Sent send(FileView& v, const CommandQueue& q, const Event& e) {
    morv_ui::EventContext ctx;
    v.handle_event(e, ctx);
    return {q.take_all(), ctx.handled, ctx.focus_request};
}

TEST(FileViewInput, PlainPressClicksAndArmsADrag) {
    CommandQueue q;
    auto entries = fv_test::files(3);
    entries[1] = fv_test::folder("Docs");
    auto v = make_view(entries, Rect{0, 0, 400, 400}, q);
    // y 70 lies in row 1 (64..98), the Docs folder. Click comes before ArmDrag; ArmDrag's last
    // field is true here for a folder and false for the file in ScaledPointerPositions.
    const auto s = send(*v, q, Event::pointer_press(50, 70));
    EXPECT_TRUE(s.handled);
    EXPECT_EQ(s.focus, "file_view");
    EXPECT_EQ(s.commands, (std::vector<AppCommand>{cmd::Click{1, false, false, "/data/Docs"},
                                                   cmd::ArmDrag{"/data/Docs", 50, 70, true}}));
    EXPECT_TRUE(v->selection().is_selected(1));
    EXPECT_TRUE(v->drag_armed());
}

TEST(FileViewInput, DragBeginsOnlyBeyondSixUnits) {
    CommandQueue q;
    auto v = make_view(fv_test::files(3), Rect{0, 0, 400, 400}, q);
    // y 40 lies in row 0 (30..64), so file0 is pressed and armed.
    send(*v, q, Event::pointer_press(50, 40));
    // Exactly 6 away, in each direction: still only armed.
    for (auto [x, y] : {std::pair{56.0, 40.0}, {44.0, 40.0}, {50.0, 46.0}, {50.0, 34.0}}) {
        const auto s = send(*v, q, Event::pointer_move(x, y));
        EXPECT_TRUE(s.commands.empty()) << x << "," << y;
        EXPECT_FALSE(s.handled);
        EXPECT_TRUE(v->drag_armed());
    }
    // 6.01 away crosses the threshold: DragOut is pushed once and the arm is cleared, so the next
    // move pushes nothing.
    const auto s = send(*v, q, Event::pointer_move(56.01, 40));
    EXPECT_EQ(s.commands, (std::vector<AppCommand>{cmd::DragOut{"/data/file0.txt", false}}));
    EXPECT_FALSE(v->drag_armed());
    EXPECT_TRUE(send(*v, q, Event::pointer_move(90, 90)).commands.empty());

    // A release disarms: moving afterwards drags nothing.
    send(*v, q, Event::pointer_press(50, 40));
    send(*v, q, Event::pointer_release(50, 40));
    EXPECT_TRUE(send(*v, q, Event::pointer_move(150, 140)).commands.empty());
}

TEST(FileViewInput, AButtonReleasedUnseenDisarms) {
    Event without_button = Event::pointer_move(150, 140);
    // A move reporting the primary button as not held means its release was missed.
    without_button.primary_held = false;
    // Both a focus loss and an unheld move must disarm, each on a fresh view.
    for (const Event& lost : {Event::focus_lost(), without_button}) {
        CommandQueue q;
        auto v = make_view(fv_test::files(3), Rect{0, 0, 400, 400}, q);
        send(*v, q, Event::pointer_press(50, 40));
        send(*v, q, lost);
        EXPECT_FALSE(v->drag_armed());
        EXPECT_TRUE(send(*v, q, Event::pointer_move(150, 140)).commands.empty());
    }
    // A move that says the button is held goes on as a drag.
    CommandQueue q;
    auto v = make_view(fv_test::files(3), Rect{0, 0, 400, 400}, q);
    send(*v, q, Event::pointer_press(50, 40));
    Event held = Event::pointer_move(150, 140);
    // With the button reported held, the same move past the threshold drags.
    held.primary_held = true;
    EXPECT_EQ(send(*v, q, held).commands,
              (std::vector<AppCommand>{cmd::DragOut{"/data/file0.txt", false}}));
}

TEST(FileViewInput, ScaledPointerPositions) {
    CommandQueue q;
    auto v = make_view(fv_test::files(3), Rect{0, 0, 400, 400}, q);
    // With scale 2 the press at (100, 140) becomes (50, 70) in view units, row 1; ArmDrag carries
    // the scaled coordinates.
    const auto s = send(*v, q, Event::pointer_press(100, 140, PointerButton::Primary, {}, 2.0));
    ASSERT_EQ(s.commands.size(), 2u);
    EXPECT_EQ(s.commands[0], AppCommand(cmd::Click{1, false, false, "/data/file1.txt"}));
    EXPECT_EQ(s.commands[1], AppCommand(cmd::ArmDrag{"/data/file1.txt", 50, 70, false}));
}

TEST(FileViewInput, ModifiedClicksSelectButNeverArm) {
    struct Case {
        Modifiers mods;
        bool toggle, extend;
    };
    // Control or super toggles, shift extends, and both together do both; none of these arm a
    // drag.
    const Case cases[] = {
        {Modifiers{.control = true}, true, false},
        {Modifiers{.super = true}, true, false},
        {Modifiers{.shift = true}, false, true},
        {Modifiers{.control = true, .shift = true}, true, true},
    };
    for (const auto& c : cases) {
        CommandQueue q;
        fv_test::Options o;
        o.selection.select_only(0);
        auto v = make_view(fv_test::files(4), Rect{0, 0, 400, 400}, q, o);
        // y 110 lies in row 2 (98..132); the view's selection copy moves to 2 from the starting 0.
        const auto s = send(*v, q, Event::pointer_press(50, 110, PointerButton::Primary, c.mods));
        EXPECT_TRUE(s.handled);
        EXPECT_EQ(s.commands,
                  (std::vector<AppCommand>{cmd::Click{2, c.toggle, c.extend, "/data/file2.txt"}}));
        EXPECT_FALSE(v->drag_armed());
        EXPECT_TRUE(send(*v, q, Event::pointer_move(150, 150)).commands.empty());
        EXPECT_TRUE(v->selection().is_selected(2));
    }
}

TEST(FileViewInput, PressOnNothingDoesNothing) {
    CommandQueue q;
    auto v = make_view(fv_test::files(2), Rect{0, 0, 400, 400}, q);
    // y 300 is below the two rows, which end at 98: not handled, no command, no focus request.
    const auto s = send(*v, q, Event::pointer_press(50, 300));
    EXPECT_FALSE(s.handled);
    EXPECT_TRUE(s.commands.empty());
    EXPECT_FALSE(s.focus.has_value());
}

TEST(FileViewInput, RightClick) {
    CommandQueue q;
    fv_test::Options o;
    // A plain click on 0 then a toggle click on 1 selects {0, 1}.
    o.selection.apply_click(0, false, false);
    o.selection.apply_click(1, true, false);
    auto v = make_view(fv_test::files(4), Rect{0, 0, 400, 400}, q, o);
    // On empty space: no index, the selection copy unchanged, no focus request.
    auto s = send(*v, q, Event::pointer_press(50, 300, PointerButton::Secondary));
    EXPECT_EQ(s.commands, (std::vector<AppCommand>{cmd::ContextSelect{std::nullopt}}));
    EXPECT_FALSE(s.handled);
    EXPECT_FALSE(s.focus.has_value());
    EXPECT_EQ(v->selection().selected(), (std::vector<size_t>{0, 1}));
    // On a selected entry: the selection stays.
    s = send(*v, q, Event::pointer_press(50, 40, PointerButton::Secondary));
    EXPECT_EQ(s.commands, (std::vector<AppCommand>{cmd::ContextSelect{0, "/data/file0.txt"}}));
    EXPECT_EQ(s.focus, "file_view");
    EXPECT_EQ(v->selection().selected(), (std::vector<size_t>{0, 1}));
    // On an unselected one: it alone.
    s = send(*v, q, Event::pointer_press(50, 120, PointerButton::Secondary));
    EXPECT_EQ(s.commands, (std::vector<AppCommand>{cmd::ContextSelect{2, "/data/file2.txt"}}));
    EXPECT_EQ(v->selection().selected(), (std::vector<size_t>{2}));
    EXPECT_FALSE(v->drag_armed());
    // Other buttons do nothing.
    s = send(*v, q, Event::pointer_press(50, 40, PointerButton::Middle));
    EXPECT_TRUE(s.commands.empty());
}

TEST(FileViewInput, HeaderPressesSortByColumn) {
    // At width 800: Name [10, 516], Size [526, 622], Modified [632, 790].
    struct Case {
        double width;
        double x;
        std::optional<uint8_t> column;
    };
    // Columns are half-open: 515.9 is in Name, 516 is not; 622 and 790 fall outside, 5 is left of
    // Name. SortByColumn numbers Name 1, Size 2, Modified 3. Width 400 hides Modified and moves
    // Size to [294, 390].
    const Case cases[] = {
        {800, 10, 1},
        {800, 515.9, 1},
        {800, 516, std::nullopt},
        {800, 526, 2},
        {800, 621, 2},
        {800, 622, std::nullopt},
        {800, 700, 3},
        {800, 790, std::nullopt},
        {800, 5, std::nullopt},
        {400, 380, 2},
        {400, 289, std::nullopt}, // Modified hidden: Size [294, 390]
        {300, 200, 1},
    };
    for (const auto& c : cases) {
        CommandQueue q;
        auto v = make_view(fv_test::files(3), Rect{0, 0, c.width, 400}, q);
        // y 15 lies inside the 30-high header band.
        const auto s = send(*v, q, Event::pointer_press(c.x, 15));
        if (c.column) {
            EXPECT_EQ(s.commands, (std::vector<AppCommand>{cmd::SortByColumn{*c.column}}))
                << c.width << " " << c.x;
            EXPECT_TRUE(s.handled);
        } else {
            EXPECT_TRUE(s.commands.empty()) << c.width << " " << c.x;
            EXPECT_FALSE(s.handled);
        }
    }
}

TEST(FileViewInput, HeaderFollowsTheVisibleAreaAndIsOnlyInTheList) {
    CommandQueue q;
    auto v = make_view(fv_test::files(40), Rect{0, 0, 800, 1400}, q);
    fv_test::Frame f;
    // After drawing from 500, the header band spans 500..530 and presses there sort.
    f.draw(*v, Rect{0, 500, 800, 900});
    EXPECT_EQ(send(*v, q, Event::pointer_press(100, 515)).commands,
              (std::vector<AppCommand>{cmd::SortByColumn{1}}));
    // The band's bottom edge is not part of it: the row there is clicked.
    const auto s = send(*v, q, Event::pointer_press(100, 530));
    ASSERT_FALSE(s.commands.empty());
    EXPECT_EQ(s.commands[0], AppCommand(cmd::Click{14, false, false, "/data/file14.txt"}));

    fv_test::Options o;
    o.grid = true;
    // The grid has no header, so y 15 hits cell 0 instead of sorting.
    auto g = make_view(fv_test::files(4), Rect{0, 0, 800, 400}, q, o);
    const auto gs = send(*g, q, Event::pointer_press(50, 15));
    ASSERT_FALSE(gs.commands.empty());
    EXPECT_EQ(gs.commands[0], AppCommand(cmd::Click{0, false, false, "/data/file0.txt"}));
}

TEST(FileViewInput, HoverFollowsThePointer) {
    CommandQueue q;
    auto v = make_view(fv_test::files(3), Rect{0, 0, 400, 400}, q);
    EXPECT_FALSE(v->hovered().has_value());
    // y 75 is row 1; the pointer is kept as given.
    send(*v, q, Event::pointer_move(60, 75));
    EXPECT_EQ(v->hovered(), 1u);
    EXPECT_EQ(v->pointer(), (morv_ui::Point{60, 75}));
    // y 380 is below the last row, which ends at 132, so hover clears.
    send(*v, q, Event::pointer_move(60, 380));
    EXPECT_FALSE(v->hovered().has_value());
}

TEST(FileViewInput, GridArrowKeys) {
    // Ten entries in three columns (width 388).
    struct Case {
        std::optional<size_t> cursor;
        Key key;
        bool shift;
        size_t want;
    };
    // Without a cursor, moves start from 0. Up from the first row goes to 0; Down past a short
    // last row clamps to 9; Left from 3 wraps to 2, the end of the previous row; a cursor of 25
    // counts as 9.
    const Case cases[] = {
        {std::nullopt, Key::Right, false, 1},
        {std::nullopt, Key::Down, false, 3},
        {0, Key::Left, false, 0},
        {0, Key::Up, false, 0},
        {2, Key::Up, false, 0},
        {4, Key::Up, true, 1},
        {4, Key::Down, false, 7},
        {7, Key::Down, false, 9}, // the last row is short: clamp to the last entry
        {8, Key::Down, false, 9},
        {9, Key::Down, false, 9},
        {9, Key::Right, false, 9},
        {3, Key::Left, true, 2},
        {25, Key::Left, false, 8}, // a cursor past the end counts as the last entry
    };
    for (const auto& c : cases) {
        CommandQueue q;
        fv_test::Options o;
        o.grid = true;
        o.selection.set_cursor(c.cursor);
        auto v = make_view(fv_test::files(10), Rect{0, 0, 388, 600}, q, o);
        ASSERT_EQ(v->columns(), 3u);
        v->set_focus(true);
        // Shift is passed through as MoveSelection's extend flag.
        const auto s = send(*v, q, Event::key_press(c.key, Modifiers{.shift = c.shift}));
        EXPECT_TRUE(s.handled);
        EXPECT_EQ(s.commands,
                  (std::vector<AppCommand>{cmd::MoveSelection{
                      c.want, c.shift, "/data/file" + std::to_string(c.want) + ".txt"}}))
            << (c.cursor ? *c.cursor : 999) << " key " << int(c.key);
    }
}

TEST(FileViewInput, KeysTheViewLeavesToTheRoot) {
    CommandQueue q;
    fv_test::Options o;
    o.grid = true;
    auto grid = make_view(fv_test::files(5), Rect{0, 0, 388, 600}, q, o);
    // Not focused.
    EXPECT_FALSE(send(*grid, q, Event::key_press(Key::Down)).handled);
    grid->set_focus(true);
    // Enter, key releases and text are left to the root even with focus.
    EXPECT_FALSE(send(*grid, q, Event::key_press(Key::Enter)).handled);
    EXPECT_FALSE(send(*grid, q, Event::key_release(Key::Down)).handled);
    EXPECT_FALSE(send(*grid, q, Event::text_press("a")).handled);
    EXPECT_TRUE(q.empty());
    // Empty grid.
    auto empty = make_view({}, Rect{0, 0, 388, 600}, q, o);
    empty->set_focus(true);
    EXPECT_FALSE(send(*empty, q, Event::key_press(Key::Down)).handled);
    // List mode: every key goes to the root.
    auto list = make_view(fv_test::files(5), Rect{0, 0, 388, 600}, q);
    list->set_focus(true);
    for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right}) {
        EXPECT_FALSE(send(*list, q, Event::key_press(k)).handled);
    }
    EXPECT_TRUE(q.empty());
}

TEST(FileViewInput, IdentityAndFocus) {
    CommandQueue q;
    // The bounds are reported exactly as given to make_view.
    auto v = make_view(fv_test::files(1), Rect{1, 2, 3, 4}, q);
    EXPECT_EQ(v->widget_type_name(), "FileView");
    EXPECT_EQ(v->widget_key(), "file_view");
    EXPECT_EQ(v->widget_bounds(), (Rect{1, 2, 3, 4}));
    EXPECT_TRUE(v->is_focusable());
    EXPECT_FALSE(v->has_focus());
    v->set_focus(true);
    EXPECT_TRUE(v->has_focus());
}

TEST(FileViewInput, ElementAnchorsPerEntry) {
    CommandQueue q;
    auto v = make_view(fv_test::files(3), Rect{0, 0, 400, 400}, q);
    // One anchor per entry, with id "file_row:" plus the name and the row's list rectangle.
    const auto anchors = v->element_anchors();
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(anchors[2].id, "file_row:file2.txt");
    EXPECT_EQ(anchors[2].rect, v->list_row_rect(2));
    EXPECT_EQ(morv_ui::find_anchor_by_id(*v, "file_row:file1.txt"), v->list_row_rect(1));
}

// ---- Accessibility ----

std::string join(const std::vector<std::string>& parts) {
    // Joins the parts with ". " and no separator before the first.
    std::string out;
    for (const auto& p : parts) {
        out += (out.empty() ? "" : ". ") + p;
    }
    return out;
}

TEST(FileViewAccess, DescriptionTable) {
    using A = ItemAvailability;
    const auto m = [](const char* id) {
        return i18n::message(id);
    };
    FileEntry doc = fv_test::file("doc.txt", 1500);
    FileEntry dir = fv_test::folder("Docs");
    // doc is 1500 bytes; file_part is the catalog file text carrying its size text.
    const std::string file_part = i18n::message_with_args(
        "files-a11y-file", {{"size", i18n::size_text(doc.is_dir, doc.size)}});
    struct Case {
        FileEntry entry;
        ItemStatus status;
        std::string want;
    };
    // Parts follow a fixed order: kind, transfer failure or phase, residency, pin, replication,
    // share count, conflict. The sync word counts only without an availability record: Projected
    // adds nothing in the failed-transfer case. A pinned resident file says kept-offline instead
    // of available-offline; an unset durably_replicated says replica-unknown.
    const Case cases[] = {
        {dir, {}, m("files-a11y-folder")},
        {doc, {}, file_part},
        {doc,
         {std::nullopt, SyncState::Local, {}, false},
         join({file_part, m("files-a11y-available-offline")})},
        {doc,
         {std::nullopt, SyncState::Projected, {}, false},
         join({file_part, m("files-a11y-online-only")})},
        {dir,
         {std::nullopt, SyncState::Downloading, {}, false},
         join({m("files-a11y-folder"), m("files-a11y-downloading")})},
        {doc,
         {A{.transfer_failed = true,
            .pinned = true,
            .pin_inherited = true,
            .durably_replicated = true},
          SyncState::Projected,
          {},
          false},
         join({file_part, m("files-a11y-transfer-failed"), m("files-a11y-kept-offline-parent"),
               m("files-a11y-durably-replicated")})},
        {doc,
         {A{.residency = ItemResidency::Partial}, std::nullopt, {}, false},
         join({file_part, m("files-a11y-partly-offline"), m("files-a11y-replica-unknown")})},
        {doc,
         {A{.phase = ItemTransfer::Uploading,
            .residency = ItemResidency::Resident,
            .pinned = true,
            .durably_replicated = false},
          std::nullopt,
          {},
          false},
         join({file_part, m("files-a11y-uploading"), m("files-a11y-kept-offline"),
               m("files-a11y-not-durably-replicated")})},
        {doc,
         {A{.residency = ItemResidency::Resident}, std::nullopt, size_t{2}, true},
         join({file_part, m("files-a11y-available-offline"), m("files-a11y-replica-unknown"),
               i18n::message_with_args("files-a11y-shared-recipients", {{"count", 2}}),
               m("files-a11y-version-conflict")})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(entry_description(cases[i].entry, cases[i].status), cases[i].want)
            << "case " << i;
    }
    // The texts are the catalog's, not ids.
    EXPECT_NE(m("files-a11y-folder"), "files-a11y-folder");
}

TEST(FileViewAccess, ListNodeAndEntries) {
    CommandQueue q;
    fv_test::Options o;
    o.selection.select_only(2);
    auto entries = fv_test::files(4);
    entries[0] = fv_test::folder("Docs");
    entries[1].sync = SyncState::Projected;
    // Entry 0 is a folder, entry 1 Projected, entry 2 selected and the cursor.
    auto v = make_view(entries, Rect{0, 0, 400, 1000}, q, o);
    v->set_focus(true);
    fv_test::Frame f;
    // Drawing with a visible area sets what the node's bounds are cut to.
    f.draw(*v, Rect{0, 100, 400, 300});
    const auto node = v->accessibility();
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->role, morv_ui::Role::List);
    EXPECT_EQ(node->label, i18n::message("files-a11y-list"));
    // value is the cursor entry's name and position its index plus one: 3.
    EXPECT_EQ(node->value, "file2.txt");
    EXPECT_EQ(node->bounds, (Rect{0, 100, 400, 300})); // the view cut to the visible area
    EXPECT_TRUE(node->focused);
    EXPECT_EQ(node->position, 3u);
    EXPECT_EQ(node->set_size, 4u);
    // Children cover all four entries, including row 0 (30..64), outside the drawn area 100..300.
    ASSERT_EQ(node->children.size(), 4u);
    const auto& row1 = node->children[1];
    EXPECT_EQ(row1.label, "file1.txt");
    EXPECT_EQ(row1.description, entry_description(entries[1], entry_status(entries[1])));
    EXPECT_EQ(row1.bounds, v->list_row_rect(1));
    EXPECT_FALSE(row1.selected);
    EXPECT_EQ(row1.position, 2u);
    EXPECT_EQ(row1.set_size, 4u);
    EXPECT_TRUE(node->children[2].selected);
    EXPECT_EQ(node->children[0].description, i18n::message("files-a11y-folder"));

    // Without a valid cursor: no value and no position; a visible area beside the view gives
    // an empty rectangle at the intersection's edge.
    fv_test::Options none;
    // A cursor of 9 is past the two entries, so it is not valid.
    none.selection.set_cursor(size_t{9});
    auto w = make_view(fv_test::files(2), Rect{0, 0, 400, 300}, q, none);
    f.draw(*w, Rect{0, 500, 400, 700});
    const auto n2 = w->accessibility();
    EXPECT_FALSE(n2->value.has_value());
    EXPECT_FALSE(n2->position.has_value());
    // The area 500..700 lies below the view 0..300, so the intersection collapses to zero height
    // at top 500.
    EXPECT_EQ(n2->bounds, (Rect{0, 500, 400, 500}));
}

} // namespace
