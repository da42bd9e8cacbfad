// The modal panel's geometry: sizes of general and history panels by window size, the action
// button, the close box, and the history panel's timeline, rows, detail column and buttons.
#include "panels/panel_geometry.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::history_button_rect_activity;
using file_explorer::panels::history_button_rect_compare;
using file_explorer::panels::history_button_rect_restore;
using file_explorer::panels::history_layout;
using file_explorer::panels::history_row_rect;
using file_explorer::panels::history_timeline_rect;
using file_explorer::panels::HistoryLayout;
using file_explorer::panels::HistoryPanelState;
using file_explorer::panels::modal_panel_rect;
using file_explorer::panels::ModalPanel;
using file_explorer::panels::panel_action_button_rect;
using file_explorer::panels::panel_close_box_rect;
using file_explorer::panels::panel_close_icon_rect;
using morv_ui::Rect;

namespace {

// Builds a general panel with `rows` rows that each read "row"; setting `confirm` is what gives
// the panel an action button, and PermanentDelete is only one kind that does.
ModalPanel general(size_t rows, bool button) {
    ModalPanel panel;
    panel.lines.assign(rows, "row");
    if (button) {
        panel.confirm = ConfirmKind::PermanentDelete;
    }
    return panel;
}

// A default HistoryPanelState is enough to turn the panel into a history panel, which takes its
// size and layout from the history rules, not from its rows.
ModalPanel history_dialog() {
    ModalPanel panel;
    panel.history = HistoryPanelState{};
    return panel;
}

} // namespace

// Heights follow 116 plus 27 per shown row: 3 rows give 116 + 81 = 197, and 20 rows show 14,
// giving 116 + 378 = 494. A button adds 58, and the result is capped at the window's height less
// 32 but never goes below 180.
TEST(PanelGeometry, GeneralPanelSizes) {
    struct Case {
        const char* name;
        double window_w, window_h;
        size_t rows;
        bool button;
        double width, height;
    } cases[] = {
        {"700 wide: 680 - 32", 700, 900, 3, false, 648, 116 + 3 * 27},
        {"300 wide: 320 - 32", 300, 900, 3, false, 288, 116 + 3 * 27},
        {"no rows: 143, lifted to 180", 1000, 900, 0, false, 648, 180},
        {"20 rows show 14", 1000, 900, 20, false, 648, 494},
        {"20 rows and a button", 1000, 900, 20, true, 648, 494 + 58},
        {"capped by the window less 32", 1000, 400, 20, true, 648, 368},
        {"never below 180", 1000, 150, 20, true, 648, 180},
        {"a button alone", 1000, 900, 0, true, 648, 143 + 58},
    };
    // Each case's name goes with its failures, so a broken rule shows which size it broke.
    for (const auto& c : cases) {
        const Rect bounds{0, 0, c.window_w, c.window_h};
        const Rect p = modal_panel_rect(bounds, general(c.rows, c.button));
        EXPECT_DOUBLE_EQ(p.width(), c.width) << c.name;
        EXPECT_DOUBLE_EQ(p.height(), c.height) << c.name;
        // Centred.
        EXPECT_DOUBLE_EQ(p.left - bounds.left, bounds.right - p.right) << c.name;
        EXPECT_DOUBLE_EQ(p.top - bounds.top, bounds.bottom - p.bottom) << c.name;
    }
}

// The panel keeps a 16 margin in an 800 x 600 window, giving 768 x 568, and is centred in the
// bounds wherever they start. In the smallest case it overflows them, starting at -40 and -30.
TEST(PanelGeometry, HistoryPanelSizesAreCentredInTheBounds) {
    struct Case {
        Rect bounds;
        Rect expected;
    } cases[] = {
        {{0, 0, 800, 600}, {16, 16, 784, 584}},
        {{0, 0, 2000, 1200}, {556, 276, 1444, 924}},
        {{100, 50, 2100, 1250}, {656, 326, 1544, 974}},
        // Never smaller than 280 x 360, even in a smaller window.
        {{0, 0, 200, 300}, {-40, -30, 240, 330}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modal_panel_rect(c.bounds, history_dialog()), c.expected);
    }
}

// No panel and a panel without `confirm` both give no button. The button is inset 24 from the
// sides and runs from 50 to 14 above the bottom, so it is 36 high.
TEST(PanelGeometry, ActionButtonAndCloseBox) {
    const Rect bounds{0, 0, 1000, 900};
    EXPECT_FALSE(panel_action_button_rect(bounds, std::nullopt));
    EXPECT_FALSE(panel_action_button_rect(bounds, general(3, false)));
    const ModalPanel panel = general(3, true);
    const Rect p = modal_panel_rect(bounds, panel);
    EXPECT_EQ(panel_action_button_rect(bounds, panel),
              (Rect{p.left + 24, p.bottom - 50, p.right - 24, p.bottom - 14}));
    // The close box is the area a press closes the panel in; the icon sits in its middle.
    const Rect box = panel_close_box_rect(p);
    // The close box is a 40 x 40 square, 8 from the right edge and 6 below the top.
    EXPECT_EQ(box, (Rect{p.right - 48, p.top + 6, p.right - 8, p.top + 46}));
    const Rect icon = panel_close_icon_rect(p);
    EXPECT_EQ(icon.center(), box.center());
    EXPECT_TRUE(box.contains({icon.left, icon.top}));
    // The far corner is probed 0.01 inside, so the check holds whether or not the box contains its
    // own right and bottom edges.
    EXPECT_TRUE(box.contains({icon.right - 0.01, icon.bottom - 0.01}));
}

// The two windows differ by one pixel, so the panels land on each side of the 620 threshold: 651 -
// 32 gives 619, and 652 - 32 gives 620.
TEST(PanelGeometry, HistoryLayoutIsNarrowBelow620) {
    // A panel width of 619 or 620 comes from a window 32 wider.
    const std::optional<ModalPanel> panel = history_dialog();
    const Rect narrow_bounds{0, 0, 651, 800};
    const Rect wide_bounds{0, 0, 652, 800};
    const Rect pn = modal_panel_rect(narrow_bounds, *panel);
    const Rect pw = modal_panel_rect(wide_bounds, *panel);
    ASSERT_DOUBLE_EQ(pn.width(), 619);
    ASSERT_DOUBLE_EQ(pw.width(), 620);

    const HistoryLayout narrow = history_layout(pn);
    EXPECT_TRUE(narrow.narrow);
    // When narrow, the timeline sits above a full-width detail column and ends at the lower of top
    // + 198 and bottom - 230.
    EXPECT_EQ(narrow.timeline, (Rect{pn.left + 20, pn.top + 78, pn.right - 20,
                                     std::min(pn.top + 198, pn.bottom - 230)}));
    EXPECT_DOUBLE_EQ(narrow.detail_x, pn.left + 20);
    EXPECT_DOUBLE_EQ(narrow.detail_width, pn.width() - 40);

    const HistoryLayout wide = history_layout(pw);
    EXPECT_FALSE(wide.narrow);
    // When wide, the timeline takes the left 0.44 of the panel's width and the detail column
    // starts at 0.48 of it.
    EXPECT_EQ(wide.timeline,
              (Rect{pw.left + 20, pw.top + 88, pw.left + 0.44 * 620, pw.bottom - 22}));
    EXPECT_DOUBLE_EQ(wide.detail_x, pw.left + 0.48 * 620);
    EXPECT_DOUBLE_EQ(wide.detail_width, pw.right - wide.detail_x - 20);
    // Buttons share the detail column's edges, 36 high, bottom up.
    EXPECT_EQ(wide.restore, (Rect{wide.detail_x, pw.bottom - 54, pw.right - 20, pw.bottom - 18}));
    EXPECT_EQ(wide.compare, (Rect{wide.detail_x, pw.bottom - 98, pw.right - 20, pw.bottom - 62}));
    EXPECT_EQ(wide.activity,
              (Rect{wide.detail_x, pw.bottom - 142, pw.right - 20, pw.bottom - 106}));

    // The standalone helpers must give the same rectangles as history_layout for the same panel.
    EXPECT_EQ(history_timeline_rect(wide_bounds, panel), wide.timeline);
    EXPECT_EQ(history_button_rect_restore(wide_bounds, panel), wide.restore);
    EXPECT_EQ(history_button_rect_compare(wide_bounds, panel), wide.compare);
    EXPECT_EQ(history_button_rect_activity(wide_bounds, panel), wide.activity);
}

TEST(PanelGeometry, HistoryRowsEndInsideTheTimeline) {
    // 800 x 600: a 568-high wide panel, whose timeline is 458 high and holds exactly 8 rows.
    const Rect bounds{0, 0, 800, 600};
    const std::optional<ModalPanel> panel = history_dialog();
    const Rect t = *history_timeline_rect(bounds, panel);
    EXPECT_DOUBLE_EQ(t.height(), 458);
    // Rows are 52 high on a pitch of 58. Row 7 starts at 406 and ends at 458, exactly the
    // timeline's bottom, and row 8 would start at 464, outside it, so it gives nothing.
    EXPECT_EQ(history_row_rect(bounds, panel, 0), (Rect{t.left, t.top, t.right, t.top + 52}));
    EXPECT_EQ(history_row_rect(bounds, panel, 7),
              (Rect{t.left, t.top + 7 * 58, t.right, t.bottom}));
    EXPECT_FALSE(history_row_rect(bounds, panel, 8));

    // Nothing without an open history panel.
    for (const std::optional<ModalPanel>& none :
         {std::optional<ModalPanel>(), std::optional<ModalPanel>(general(3, true))}) {
        EXPECT_FALSE(history_timeline_rect(bounds, none));
        EXPECT_FALSE(history_row_rect(bounds, none, 0));
        EXPECT_FALSE(history_button_rect_restore(bounds, none));
        EXPECT_FALSE(history_button_rect_compare(bounds, none));
        EXPECT_FALSE(history_button_rect_activity(bounds, none));
    }
}
