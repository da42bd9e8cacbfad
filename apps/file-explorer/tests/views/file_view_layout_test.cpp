// Geometry of the file view: columns of the list, cells of the grid, the visible range, the
// hit test, measuring and the scale factors.
#include "file_view_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace file_explorer;
using file_explorer::commands::CommandQueue;
using file_explorer::views::DropTargetRows;
using file_explorer::views::FileViewState;
using file_explorer::views::IndexRange;
using file_explorer::views::kColumnModified;
using file_explorer::views::kColumnName;
using file_explorer::views::kColumnSize;
using file_explorer::views::saturating_index;
using fv_test::make_view;
using morv_ui::Rect;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Size must be shown from any width above 340 and Modified from any width above 560, both
// thresholds exclusive. Name is shown at every width and column index 3 never is. Checking each
// width separately shows exactly where each threshold cuts in.
TEST(FileViewLayout, ColumnsShowOnlyAboveTheirThresholds) {
    CommandQueue q;
    struct Case {
        double width;
        bool size;
        bool modified;
    };
    // At 340 the Size column is still hidden while 340.5 shows it. Likewise 560 hides Modified and
    // 560.01 shows it, so both comparisons are strict.
    const Case cases[] = {
        {300, false, false}, {340, false, false},  {340.5, true, false},
        {560, true, false},  {560.01, true, true}, {1200, true, true},
    };
    for (const auto& c : cases) {
        auto v = make_view(fv_test::files(3), Rect{0, 0, c.width, 500}, q);
        EXPECT_TRUE(v->column_shown(kColumnName)) << c.width;
        EXPECT_EQ(v->column_shown(kColumnSize), c.size) << c.width;
        EXPECT_EQ(v->column_shown(kColumnModified), c.modified) << c.width;
        EXPECT_FALSE(v->column_shown(3));
    }
    // The thresholds grow with zoom and text scale: 340 x 1.5 x 2.
    fv_test::Options o;
    o.zoom = 1.5;
    o.text_scale = 2.0f;
    // Both thresholds are multiplied by zoom and text scale: 340 × 1.5 × 2 = 1020. A width of
    // exactly 1020 therefore hides Size.
    auto v = make_view(fv_test::files(3), Rect{0, 0, 1020, 500}, q, o);
    EXPECT_FALSE(v->column_shown(kColumnSize));
    // Placing the view again at new bounds must recompute which columns are shown from the new
    // width. Without that, the 1021-wide view would keep the answer it got at 1020.
    v->place(Rect{0, 0, 1021, 500});
    EXPECT_TRUE(v->column_shown(kColumnSize));
}

// The header spans top 40 to bottom 70, so it is 30 high. Columns sit inside a 10 inset on each
// side. The spans show Modified as 158 wide and Size as 96 wide, with a 10 gap before each, laid
// from the right edge. Name takes whatever is left on the left.
TEST(FileViewLayout, ColumnSpans) {
    CommandQueue q;
    struct Case {
        double width;
        uint8_t column;
        double left, right;
    };
    const Case cases[] = {
        // All three: Modified [632, 790], Size [526, 622], Name [10, 516].
        {800, kColumnModified, 632, 790},
        {800, kColumnSize, 526, 622},
        {800, kColumnName, 10, 516},
        // Size only: Size [294, 390], Name [10, 284].
        {400, kColumnSize, 294, 390},
        {400, kColumnName, 10, 284},
        // Name only: the whole inner width.
        {300, kColumnName, 10, 290},
    };
    for (const auto& c : cases) {
        auto v = make_view(fv_test::files(3), Rect{0, 40, c.width, 500}, q);
        const Rect r = v->list_column_rect(c.column);
        EXPECT_DOUBLE_EQ(r.left, c.left) << c.width << " column " << int(c.column);
        EXPECT_DOUBLE_EQ(r.right, c.right) << c.width << " column " << int(c.column);
        EXPECT_DOUBLE_EQ(r.top, 40);
        EXPECT_DOUBLE_EQ(r.bottom, 70);
    }
}

TEST(FileViewLayout, ListRowsFollowTheHeaderWithoutGaps) {
    CommandQueue q;
    fv_test::Options o;
    o.zoom = 1.5;
    auto v = make_view(fv_test::files(5), Rect{5, 100, 405, 600}, q, o);
    EXPECT_EQ(v->list_row_rect(0), (Rect{5, 145, 405, 196}));
    EXPECT_EQ(v->list_row_rect(2), (Rect{5, 247, 405, 298}));
    EXPECT_DOUBLE_EQ(v->list_row_rect(3).top, v->list_row_rect(2).bottom);
}

// Base cells are 112 × 104 with a 16 gap and a 10 inset, so columns equal (inner + gap) / 128. At
// zoom 1.6 everything scales: the inset is 16 and the gap 25.6. For width 350 the halved width is
// (350 − 32 − 25.6) / 2 = 146.2, which becomes the cell width. The height is then 0.9 × 146.2 =
// 131.58.
TEST(FileViewLayout, GridCellsAndColumns) {
    CommandQueue q;
    struct Case {
        double zoom;
        double width;
        double cell_w, cell_h;
        size_t columns;
    };
    const Case cases[] = {
        {1.0, 260, 112, 104, 2},      // inner 240: (240 + 16) / 128 = 2
        {1.0, 259, 112, 104, 1},      // half 111.5 is below 132: no narrowing
        {1.0, 2000, 112, 104, 15},    // never narrowed at z = 1, t = 1
        {1.6, 350, 146.2, 131.58, 2}, // narrowed: half, and 0.9 x half high
        {1.6, 300, 179.2, 166.4, 1},  // half 121.2: base cell
        {1.0, 0, 112, 104, 1},        // no room at all: still one column
    };
    for (const auto& c : cases) {
        fv_test::Options o;
        o.grid = true;
        o.zoom = c.zoom;
        auto v = make_view(fv_test::files(9), Rect{0, 0, c.width, 900}, q, o);
        const auto cell = v->grid_cell_size(c.width);
        EXPECT_NEAR(cell.width, c.cell_w, 1e-9) << c.zoom << " " << c.width;
        EXPECT_NEAR(cell.height, c.cell_h, 1e-9) << c.zoom << " " << c.width;
        EXPECT_EQ(v->grid_columns(c.width), c.columns) << c.zoom << " " << c.width;
        // The view was placed at the same width that is passed here. The stored column count must
        // therefore match the one computed directly.
        EXPECT_EQ(v->columns(), c.columns) << "placing the grid recomputes its columns";
    }
}

// The view's top-left corner (20, 50) plus the 10 inset gives the first cell at (30, 60). Cells
// step 112 + 16 = 128 across and 104 + 16 = 120 down, so index 3 is row 1, column 1 and index 4
// starts row 2.
TEST(FileViewLayout, GridOfTwoColumnsPlacesCellsRowByRow) {
    CommandQueue q;
    fv_test::Options o;
    o.grid = true;
    auto v = make_view(fv_test::files(5), Rect{20, 50, 280, 900}, q, o);
    ASSERT_EQ(v->columns(), 2u);
    EXPECT_EQ(v->grid_cell_rect(0), Rect::from_xywh(30, 60, 112, 104));
    EXPECT_EQ(v->grid_cell_rect(3), Rect::from_xywh(30 + 128, 60 + 120, 112, 104));
    EXPECT_EQ(v->grid_cell_rect(4), Rect::from_xywh(30, 60 + 240, 112, 104));
}

// With text scale 2.25, only the height part of 36 grows by the excess over 1: 104 + 36 × 1.25 =
// 149. The width scales fully to 252. The gap grows from 16 to 24.
TEST(FileViewLayout, GridWithLargeTextScale) {
    CommandQueue q;
    fv_test::Options o;
    o.grid = true;
    o.text_scale = 2.25f;
    auto v = make_view(fv_test::files(3), Rect{0, 0, 1000, 900}, q, o);
    const auto cell = v->grid_cell_size(1000);
    EXPECT_DOUBLE_EQ(cell.width, 112 * 2.25);
    EXPECT_DOUBLE_EQ(cell.height, 104 + 36 * 1.25);
    EXPECT_DOUBLE_EQ(v->grid_gap(), 16 * 1.5);
}

// Zoom is clamped to 0.5..3 and text scale to 0.5..4, and NaN falls back to 1 for both. Infinities
// clamp like any other out-of-range value. Text scale keeps float precision, so 1.1f reads back as
// that float widened to double, not as 1.1.
TEST(FileViewLayout, ScalesAreClampedAndTextScaleIsA32BitFloat) {
    CommandQueue q;
    struct Case {
        double zoom;
        float text;
        double want_zoom;
        double want_text;
    };
    const Case cases[] = {
        {1.0, 1.1f, 1.0, static_cast<double>(1.1f)},
        {10.0, 9.0f, 3.0, 4.0},
        {0.1, 0.1f, 0.5, 0.5},
        {-kInf, -1.0f, 0.5, 0.5},
        {kNaN, std::numeric_limits<float>::quiet_NaN(), 1.0, 1.0},
    };
    for (const auto& c : cases) {
        fv_test::Options o;
        o.zoom = c.zoom;
        o.text_scale = c.text;
        for (bool grid : {false, true}) {
            o.grid = grid;
            auto v = make_view({}, Rect{0, 0, 100, 100}, q, o);
            EXPECT_EQ(v->item_zoom(), c.want_zoom) << c.zoom;
            EXPECT_EQ(v->text_scale(), c.want_text) << c.text;
            EXPECT_EQ(v->is_grid(), grid);
        }
    }
}

// An empty list still measures its 30 header plus 6 of bottom padding. The grid measures only its
// top inset of 10. No point can hit an entry, and neither a given area nor none yields any visible
// entries.
TEST(FileViewLayout, EmptyFolder) {
    CommandQueue q;
    for (bool grid : {false, true}) {
        fv_test::Options o;
        o.grid = grid;
        auto v = make_view({}, Rect{0, 0, 600, 400}, q, o);
        const auto size =
            v->measure({}, {morv_ui::AvailableSpace::definite(600), morv_ui::AvailableSpace{}});
        EXPECT_FLOAT_EQ(size.width, 600);
        EXPECT_FLOAT_EQ(size.height, grid ? 10 : 36);
        EXPECT_TRUE(v->visible_range(Rect{0, 0, 600, 400}).empty());
        EXPECT_TRUE(v->visible_range(std::nullopt).empty());
        for (double y : {0.0, 5.0, 15.0, 31.0, 40.0, 200.0}) {
            EXPECT_FALSE(v->item_at(30, y).has_value()) << y;
        }
    }
}

// Ten list rows measure 30 + 10 × 34 + 6. For the grid, a definite width of 260 gives two columns,
// so five entries fill three rows of 120 below the 10 inset.
TEST(FileViewLayout, MeasureGivesTheContentHeight) {
    CommandQueue q;
    {
        auto v = make_view(fv_test::files(10), Rect{}, q);
        const auto s = v->measure({std::optional<float>(420.0f), std::nullopt}, {});
        EXPECT_FLOAT_EQ(s.width, 420);
        EXPECT_FLOAT_EQ(s.height, 30 + 340 + 6);
    }
    {
        fv_test::Options o;
        o.grid = true;
        auto v = make_view(fv_test::files(5), Rect{0, 0, 1000, 10}, q, o);
        const auto s =
            v->measure({}, {morv_ui::AvailableSpace::definite(260), morv_ui::AvailableSpace{}});
        EXPECT_EQ(v->columns(), 2u);
        EXPECT_FLOAT_EQ(s.height, 10 + 3 * 120); // 5 entries in rows of 2
        // Without a definite width: one cell of the current bounds plus the insets.
        const auto min = v->measure({}, {});
        EXPECT_FLOAT_EQ(min.width, 112 + 20);
        EXPECT_EQ(v->columns(), 1u);
    }
}

// The 388-wide column leaves an inner width of 368, and (368 + 16) / 128 gives 3 columns. Seven
// entries then need three rows. apply_layout moves the bounds to the given origin.
TEST(FileViewLayout, LaidOutThroughTheLayoutTree) {
    CommandQueue q;
    fv_test::Options o;
    o.grid = true;
    auto v = make_view(fv_test::files(7), Rect{}, q, o);
    morv_ui::LayoutTree tree;
    const auto leaf = v->build_layout(tree, {});
    morv_ui::NodeStyle column;
    column.direction = morv_ui::FlexDirection::Column;
    column.size = {morv_ui::Dimension::points(388), morv_ui::Dimension::auto_()};
    const auto root = tree.new_with_children(column, {leaf});
    ASSERT_TRUE(tree.compute_layout(root, {morv_ui::AvailableSpace::definite(388),
                                           morv_ui::AvailableSpace::definite(2000)})
                    .has_value());
    v->apply_layout(tree, leaf, morv_ui::Point{12, 34});
    const Rect b = v->widget_bounds();
    EXPECT_DOUBLE_EQ(b.left, 12);
    EXPECT_DOUBLE_EQ(b.top, 34);
    EXPECT_DOUBLE_EQ(b.width(), 388);
    EXPECT_DOUBLE_EQ(b.height(), 10 + 3 * 120); // three columns: rows of 3, 3, 1
    EXPECT_EQ(v->columns(), 3u);
}

// The content is 30 + 100 × 34 + 6 high, so every row fits. A missing area means everything is
// visible. For top 100, floor((100 − 30) / 34) = 2, minus one, starts at 1. For bottom 300,
// ceil(270 / 34) = 8, plus one, ends at 9. Huge, negative, NaN and infinite bounds saturate to the
// ends of the list.
TEST(FileViewLayout, VisibleRangeOfTheList) {
    CommandQueue q;
    auto v = make_view(fv_test::files(100), Rect{0, 0, 600, 30 + 3400 + 6}, q);
    struct Case {
        std::optional<Rect> area;
        IndexRange want;
    };
    const Case cases[] = {
        {std::nullopt, {0, 100}},
        {Rect{0, 0, 600, 300}, {0, 9}},        // ceil(270 / 34) = 8, plus one
        {Rect{0, 100, 600, 300}, {1, 9}},      // floor(70 / 34) = 2, minus one
        {Rect{0, 3300, 600, 3600}, {95, 100}}, // clamped to the entries
        {Rect{0, 1e300, 600, 2e300}, {100, 100}},
        {Rect{0, -500, 600, -100}, {0, 1}}, // never below 0, one extra row
        {Rect{0, kNaN, 600, kNaN}, {0, 1}},
        {Rect{0, -kInf, 600, kInf}, {0, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v->visible_range(c.area), c.want)
            << (c.area ? c.area->top : -1) << ".." << (c.area ? c.area->bottom : -1);
    }
}

// Whole rows of three are counted. With rows 1 to 4 included, the range is entries 3 up to 15.
TEST(FileViewLayout, VisibleRangeOfTheGridCountsWholeRows) {
    CommandQueue q;
    fv_test::Options o;
    o.grid = true;
    auto v = make_view(fv_test::files(50), Rect{0, 0, 388, 3000}, q, o);
    ASSERT_EQ(v->columns(), 3u);
    // Rows are 120 apart from y = 10: an area over 250..490 touches rows 2 to 4, and one more
    // row before them is included.
    EXPECT_EQ(v->visible_range(Rect{0, 250, 388, 490}), (IndexRange{3, 15}));
    EXPECT_EQ(v->visible_range(Rect{0, 0, 388, 1e300}), (IndexRange{0, 50}));
}

// The header covers 20 to 50 and rows start at 50, each 34 high. Row 3 spans 152 to 186, so 187
// misses. The view's left and right edges at 10 and 410 both count as inside, while 9 and 411
// miss. NaN coordinates hit nothing.
TEST(FileViewLayout, ListHitTest) {
    CommandQueue q;
    auto v = make_view(fv_test::files(4), Rect{10, 20, 410, 800}, q);
    struct Case {
        double x, y;
        std::optional<size_t> want;
    };
    const Case cases[] = {
        {100, 25, std::nullopt}, // header
        {100, 50, 0},            // first row starts at the header's bottom
        {100, 84, 1},            // 50 + 34
        {100, 185, 3},
        {100, 187, std::nullopt}, // past the last row
        {9, 60, std::nullopt},    // left of the view
        {410, 60, 0},             // the right edge belongs to the view
        {411, 60, std::nullopt},
        {100, 19, std::nullopt},
        {kNaN, 60, std::nullopt},
        {100, kNaN, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v->item_at(c.x, c.y), c.want) << c.x << "," << c.y;
    }
}

TEST(FileViewLayout, ListHeaderHeldAtTheTopHidesRowsBeneathIt) {
    CommandQueue q;
    auto v = make_view(fv_test::files(40), Rect{0, 0, 400, 1400}, q);
    // Drawing with a scrolled visible area holds the header at that area's top, 200 to 230.
    // item_at then treats rows beneath the held header as covered.
    fv_test::Frame f;
    f.draw(*v, Rect{0, 200, 400, 600}); // scrolled: the visible area starts at 200
    EXPECT_FALSE(v->item_at(50, 210).has_value());
    EXPECT_FALSE(v->item_at(50, 229).has_value());
    EXPECT_EQ(v->item_at(50, 231), 5u); // (231 - 30) / 34
}

// Cells span 10..122 across and 10..114 down, with both edges inclusive. The next column begins at
// 138 and the next row at 130. Five entries leave row 2 holding only entry 4.
TEST(FileViewLayout, GridHitTestMissesTheGaps) {
    CommandQueue q;
    fv_test::Options o;
    o.grid = true;
    auto v = make_view(fv_test::files(5), Rect{0, 0, 300, 600}, q, o);
    ASSERT_EQ(v->columns(), 2u);
    struct Case {
        double x, y;
        std::optional<size_t> want;
    };
    const Case cases[] = {
        {10, 10, 0},             // top-left corner of the first cell
        {122, 114, 0},           // its bottom-right corner
        {130, 50, std::nullopt}, // horizontal gap
        {50, 120, std::nullopt}, // vertical gap
        {140, 50, 1},
        {50, 140, 2},
        {280, 50, std::nullopt},  // right of the last column, still inside the view
        {5, 50, std::nullopt},    // left inset
        {50, 5, std::nullopt},    // top inset
        {140, 300, std::nullopt}, // cell 5 does not exist
        {50, 300, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v->item_at(c.x, c.y), c.want) << c.x << "," << c.y;
    }
}

// saturating_index truncates toward zero. NaN and negatives give 0, and anything at or beyond the
// size_t range gives its maximum.
TEST(FileViewLayout, SaturatingIndex) {
    EXPECT_EQ(saturating_index(kNaN), 0u);
    EXPECT_EQ(saturating_index(-3.5), 0u);
    EXPECT_EQ(saturating_index(-kInf), 0u);
    EXPECT_EQ(saturating_index(0.99), 0u);
    EXPECT_EQ(saturating_index(41.7), 41u);
    EXPECT_EQ(saturating_index(kInf), std::numeric_limits<size_t>::max());
    EXPECT_EQ(saturating_index(1e30), std::numeric_limits<size_t>::max());
    // This value is 2^64, one past the largest 64-bit size, and it must saturate rather than wrap.
    EXPECT_EQ(saturating_index(18446744073709551616.0), std::numeric_limits<size_t>::max());
}

// Copies of FileViewState and DropTargetRows share one underlying cell, so a write through the
// copy is seen through the original. find_at treats the top edge as inside and the right edge as
// outside, and it skips rows whose path is in the given list.
TEST(FileViewLayout, SharedCellsAreShared) {
    FileViewState a;
    FileViewState b = a;
    b.set_rename_rect(Rect{1, 2, 3, 4});
    EXPECT_EQ(a.rename_rect(), (Rect{1, 2, 3, 4}));
    EXPECT_FALSE(FileViewState().rename_rect().has_value());

    DropTargetRows rows;
    DropTargetRows copy = rows;
    copy.replace({{"/a", Rect{0, 0, 10, 10}}, {"/b", Rect{0, 10, 10, 20}}});
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.find_at({5, 10}), std::filesystem::path("/b")); // top edge inclusive
    EXPECT_EQ(rows.find_at({10, 5}), std::nullopt);                // right edge exclusive
    EXPECT_EQ(rows.find_at({5, 15}, {"/b"}), std::nullopt);        // a dragged path
    EXPECT_EQ(rows.find_at({5, 5}, {"/b"}), std::filesystem::path("/a"));
}

// Replacing the rows while a borrow is still alive must abort, with a message containing
// "borrowed".
TEST(FileViewLayoutDeathTest, ReplacingBorrowedDropTargetsIsAFault) {
    DropTargetRows rows;
    EXPECT_DEATH(
        {
            const auto borrow = rows.borrow();
            rows.replace({});
        },
        "borrowed");
}

} // namespace
