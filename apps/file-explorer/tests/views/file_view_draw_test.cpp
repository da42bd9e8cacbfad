// What the file view draws: names shortened to their column, the size and date columns, the
// header with its sort mark, highlights, badges, tiles, the focus ring, and the cells it
// rewrites for the root (rename slot, drop-target rows). Texts are measured by the fake
// renderer: every character is 0.5 x size wide, so 7 pixels at the item size 14.
#include "file_view_test_support.hpp"

#include "i18n/format.hpp"
#include "i18n/i18n.hpp"
#include "views/file_view_status.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/contrast.hpp>
#include <morv_ui/icons.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::commands::CommandQueue;
using file_explorer::folder::AvailabilityProjection;
using file_explorer::folder::FileEntry;
using file_explorer::folder::GrantStatus;
using file_explorer::folder::HistoryProjection;
using file_explorer::folder::OfflinePolicy;
using file_explorer::folder::ReplicasKnown;
using file_explorer::folder::ReplicasUnknown;
using file_explorer::folder::ResidencyPartial;
using file_explorer::folder::ResidencyResident;
using file_explorer::folder::ShareGrantProjection;
using file_explorer::folder::ShareProjection;
using file_explorer::folder::SyncState;
using file_explorer::folder::TransferPhase;
using file_explorer::i18n::local_date_time;
using file_explorer::views::category_color;
using file_explorer::views::DropTargetRow;
using file_explorer::views::DropTargetRows;
using file_explorer::views::entry_status;
using file_explorer::views::extension_label;
using file_explorer::views::file_category;
using file_explorer::views::FileViewState;
using file_explorer::views::ItemAvailability;
using file_explorer::views::ItemResidency;
using file_explorer::views::ItemStatus;
using file_explorer::views::ItemTransfer;
using file_explorer::views::status_badge;
using file_explorer::views::StatusBadge;
using fv_test::make_view;
using morv_ui::Rect;

namespace {

// Shortened names in these tests end in this string, compared byte for byte with what the view
// drew.
const char* const kEllipsis = "\xE2\x80\xA6";

// Builds n copies of unit; with a two-byte unit the byte length is 2n while the character count,
// which the fake renderer measures, stays n.
std::string repeat(std::string_view unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += unit;
    }
    return s;
}

// Keeps the scene's commands that hold alternative T, in draw order, so a test can check both what
// was drawn and which fill came first.
template <typename T> std::vector<const T*> commands_of(const morv_ui::Scene& scene) {
    std::vector<const T*> out;
    for (const auto& c : scene.commands()) {
        if (const auto* p = std::get_if<T>(&c)) {
            out.push_back(p);
        }
    }
    return out;
}

// Item texts (size 14, not the header's 12) whose left edge is at x.
std::vector<std::string> texts_at_x(const morv_ui::Scene& scene, double x) {
    // Positions are matched with a tolerance because they are sums of doubles such as 64 + 10 -
    // 2.8.
    std::vector<std::string> out;
    for (const auto* run : scene.text_runs()) {
        if (std::abs(run->origin.x - x) < 1e-9 && run->size == 14) {
            out.push_back(run->text);
        }
    }
    return out;
}

TEST(FileViewDraw, NamesAreShortenedToTheNameColumn) {
    // Width 300 shows the name column alone: [10, 290]; the icon box spans 14..32, names start
    // at 42 and may use 290 - 42 - 6 = 242 pixels (34 characters of 7).
    struct Case {
        double width;
        std::string name;
        std::string want;
    };
    // Worked: 34 characters take 238 of the 242 pixels; 35 would take 245, so 33 stay and the
    // ellipsis is the 34th. At width 60 the name column ends at 50, leaving 50 - 42 - 6 = 2
    // pixels; at 58 it leaves 0, at 40 it leaves -2.
    const Case cases[] = {
        {300, repeat("a", 34), repeat("a", 34)},
        {300, repeat("a", 35), repeat("a", 33) + kEllipsis},
        {300, repeat("\xC3\xA9", 40), repeat("\xC3\xA9", 33) + kEllipsis}, // by characters
        {60, "\xE6\xBC\xA2", kEllipsis}, // room for 2 pixels: the ellipsis alone
        {60, "ab", kEllipsis},
        {58, "abc", ""}, // no room at all
        {40, "abc", ""}, // the room would be negative
    };
    for (const auto& c : cases) {
        CommandQueue q;
        std::vector<FileEntry> entries{fv_test::file(c.name)};
        auto v = make_view(entries, Rect{0, 0, c.width, 400}, q);
        fv_test::Frame f;
        f.draw(*v);
        const auto names = texts_at_x(f.scene, 42);
        // An empty expectation accepts either no run at x 42 or only empty ones, so the test does
        // not fix which of the two the view emits.
        if (c.want.empty()) {
            for (const auto& n : names) {
                EXPECT_EQ(n, "") << c.width << " " << c.name;
            }
        } else {
            ASSERT_EQ(names.size(), 1u) << c.width << " " << c.name;
            EXPECT_EQ(names[0], c.want) << c.width << " " << c.name;
        }
    }
}

TEST(FileViewDraw, ListRowsShowNameSizeAndModified) {
    CommandQueue q;
    // Entry 1 gets a size of 1500 and a time one year of days after the epoch; the folder is
    // appended as entry 3, the last row.
    auto entries = fv_test::files(3);
    entries[1].size = 1500;
    entries[1].modified = local_date_time(86400 * 365, 0);
    entries.push_back(fv_test::folder("Projects"));
    auto v = make_view(entries, Rect{0, 0, 800, 400}, q);
    fv_test::Frame f;
    f.draw(*v);
    // Row 1 spans 64..98; texts start at 64 + (34 - 14) / 2 - 2.8.
    const double top = 64 + 10 - 2.8;
    const auto* name = f.scene.find_text("file1.txt");
    ASSERT_NE(name, nullptr);
    EXPECT_DOUBLE_EQ(name->origin.x, 42);
    EXPECT_DOUBLE_EQ(name->origin.y, top);
    EXPECT_FLOAT_EQ(name->size, 14);
    EXPECT_EQ(name->color, f.theme.colors.text_primary);
    const auto* size = f.scene.find_text(i18n::format_size(1500));
    ASSERT_NE(size, nullptr);
    // At width 800 the Size column starts at 526 and Modified at 632, the same edges the header
    // presses in the input tests use.
    EXPECT_DOUBLE_EQ(size->origin.x, 526);
    EXPECT_DOUBLE_EQ(size->origin.y, top);
    EXPECT_EQ(size->color, f.theme.colors.text_secondary);
    const auto* date = f.scene.find_text(i18n::modified_text(entries[1].modified));
    ASSERT_NE(date, nullptr);
    EXPECT_DOUBLE_EQ(date->origin.x, 632);
    // A folder shows an em dash for its size, and an unknown time one for its date.
    const auto dashes = texts_at_x(f.scene, 526);
    EXPECT_EQ(dashes.back(), "\xE2\x80\x94");
    EXPECT_EQ(texts_at_x(f.scene, 632).back(), "\xE2\x80\x94");
}

TEST(FileViewDraw, SelectionAndHoverHighlights) {
    CommandQueue q;
    fv_test::Options o;
    // Row 1 is selected; the move to y 120 below lands in row 2, which spans 98..132.
    o.selection.select_only(1);
    auto v = make_view(fv_test::files(3), Rect{0, 0, 800, 400}, q, o);
    morv_ui::EventContext ectx;
    v->handle_event(morv_ui::Event::pointer_move(100, 120), ectx); // over row 2
    fv_test::Frame f;
    f.draw(*v);
    const auto fills = commands_of<morv_ui::FillRoundedRect>(f.scene);
    // Only two fills: rows that are neither selected nor hovered get none. Each fill is its row
    // inset 2 vertically and 6 from the view's sides, so row 1's 64..98 becomes 66..96.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0]->rect, (Rect{6, 66, 794, 96}));
    EXPECT_EQ(fills[0]->color, morv_ui::selection_fill(f.theme.colors));
    EXPECT_DOUBLE_EQ(fills[0]->radius, 8);
    EXPECT_EQ(fills[1]->rect, (Rect{6, 100, 794, 130}));
    EXPECT_EQ(fills[1]->color, f.theme.colors.lift(0.72));
    const auto* selected_name = f.scene.find_text("file1.txt");
    ASSERT_NE(selected_name, nullptr);
    EXPECT_EQ(selected_name->color, morv_ui::Color::white());
    const auto sizes = texts_at_x(f.scene, 526);
    ASSERT_EQ(sizes.size(), 3u);
    // The only size run whose y lies between 64 and 98 is row 1's, and on the selected row it
    // turns white at 208/255 alpha.
    for (const auto* run : f.scene.text_runs()) {
        if (run->origin.x == 526 && run->origin.y > 64 && run->origin.y < 98) {
            EXPECT_EQ(run->color, morv_ui::Color::white(208.0f / 255.0f));
        }
    }
}

TEST(FileViewDraw, SortMarkOnlyOnTheShownSortColumn) {
    struct Case {
        uint8_t sort_column;
        bool descending;
        double width;
        int marked_column; // -1: no mark
    };
    // Width 400 hides Modified and width 300 leaves only Name, so a Size or Modified sort has no
    // header column to carry the mark; column 3 has none at any width.
    const Case cases[] = {
        {0, false, 800, 0},  {1, true, 800, 1},
        {2, false, 800, 2},  {2, false, 400, -1}, // Modified is hidden at this width
        {3, false, 800, -1},                      // sorted by type: no column carries it
        {1, false, 300, -1},
    };
    const char* labels[] = {"files-column-name", "files-column-size", "files-column-modified"};
    for (const auto& c : cases) {
        CommandQueue q;
        fv_test::Options o;
        o.sort_column = c.sort_column;
        o.descending = c.descending;
        auto v = make_view(fv_test::files(2), Rect{0, 0, c.width, 300}, q, o);
        fv_test::Frame f;
        f.draw(*v);
        std::vector<const morv_ui::TextRun*> marks;
        for (const auto* run : f.scene.text_runs()) {
            // Collects runs equal to either mark string; the descending flag picks which one is
            // expected.
            if (run->text == "\xE2\x96\xB4" || run->text == "\xE2\x96\xBE") {
                marks.push_back(run);
            }
        }
        if (c.marked_column < 0) {
            EXPECT_TRUE(marks.empty()) << int(c.sort_column) << " at " << c.width;
            continue;
        }
        ASSERT_EQ(marks.size(), 1u) << int(c.sort_column);
        EXPECT_EQ(marks[0]->text, c.descending ? "\xE2\x96\xBE" : "\xE2\x96\xB4");
        const std::string label = i18n::message(labels[c.marked_column]);
        const double label_x = v->list_column_rect(static_cast<uint8_t>(c.marked_column)).left;
        // Worked: the mark sits 4 pixels after the label measured at the header size 12, starting
        // from the marked column's left edge.
        EXPECT_DOUBLE_EQ(marks[0]->origin.x, label_x + f.text->measure(label, 12) + 4);
        EXPECT_DOUBLE_EQ(marks[0]->origin.y, 9); // (30 - 12) / 2
        EXPECT_EQ(marks[0]->color, f.theme.colors.accent);
    }
}

TEST(FileViewDraw, HeaderStaysAtTheTopOfTheVisibleArea) {
    CommandQueue q;
    // Height 3436 = 30 + 34 × 100 + 6: the header, 100 rows and a bottom margin of 6.
    auto v = make_view(fv_test::files(100), Rect{0, 0, 800, 3436}, q);
    fv_test::Frame f;
    f.draw(*v, Rect{0, 1000, 800, 1400});
    const auto* label = f.scene.find_text(i18n::message("files-column-name"));
    ASSERT_NE(label, nullptr);
    // 1000 + 9: the label keeps its header offset, measured from the visible top instead of the
    // view top.
    EXPECT_DOUBLE_EQ(label->origin.y, 1009);
    const auto bands = commands_of<morv_ui::FillRect>(f.scene);
    ASSERT_FALSE(bands.empty());
    // The last FillRect is the header band, 30 high from the visible top; the hairline under it
    // runs from 10 to 790 along its bottom edge.
    EXPECT_EQ(bands.back()->rect, (Rect{0, 1000, 800, 1030}));
    const auto lines = commands_of<morv_ui::Line>(f.scene);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->from, (morv_ui::Point{10, 1030}));
    EXPECT_EQ(lines[0]->to, (morv_ui::Point{790, 1030}));
    EXPECT_EQ(lines[0]->color, f.theme.colors.hairline_on(26));
    // The header comes after the rows, so it covers the rows that scrolled beneath it.
    size_t band_at = 0, last_row_text = 0, i = 0;
    for (const auto& cmd : f.scene.commands()) {
        if (const auto* r = std::get_if<morv_ui::FillRect>(&cmd); r && r->rect.top == 1000) {
            band_at = i;
        }
        if (const auto* t = std::get_if<morv_ui::TextRun>(&cmd); t && t->size == 14) {
            last_row_text = i;
        }
        ++i;
    }
    EXPECT_GT(band_at, last_row_text);
}

TEST(FileViewDraw, DrawingCostsWhatIsVisible) {
    CommandQueue q;
    const size_t n = 100000;
    // The height fits all n rows exactly: 30 + 34 × 100000 + 6.
    auto v = make_view(fv_test::files(n), Rect{0, 0, 1200, 30 + 34.0 * n + 6}, q);
    fv_test::Frame f;
    f.draw(*v, Rect{0, 0, 1200, 720});
    // Rows 0 to 20 reach into the 720 pixels (row 20 only partly); each shows three texts,
    // and the header three labels and the sort mark.
    EXPECT_EQ(f.scene.text_runs().size(), 21u * 3 + 4);
    EXPECT_NE(f.scene.find_text("file20.txt"), nullptr);
    EXPECT_EQ(f.scene.find_text("file21.txt"), nullptr);

    // Far down the list: the rows under the visible area, and nothing else.
    f.draw(*v, Rect{0, 340000, 1200, 340720});
    EXPECT_EQ(f.scene.find_text("file9998.txt"), nullptr); // ends exactly at the top edge
    EXPECT_NE(f.scene.find_text("file9999.txt"), nullptr);
    EXPECT_NE(f.scene.find_text("file10020.txt"), nullptr);
    EXPECT_EQ(f.scene.find_text("file10021.txt"), nullptr);
    // The command count stays bounded by what is visible, not by the 100000 entries.
    EXPECT_LT(f.scene.commands().size(), 200u);
}

TEST(FileViewDraw, RenameSlotFollowsTheEntryUnderRename) {
    CommandQueue q;
    FileViewState state;
    fv_test::Options o;
    o.renaming = 2;
    o.rename_slot = state;
    // The view writes the rename rectangle into the FileViewState it is handed, where the root
    // reads it.
    auto v = make_view(fv_test::files(5), Rect{0, 0, 300, 400}, q, o);
    fv_test::Frame f;
    f.draw(*v);
    // Row 2 spans 98..132; the name starts at 42 and the name column ends at 290.
    EXPECT_EQ(state.rename_rect(), (Rect{38, 101, 286, 129}));
    // The name under rename is not drawn, so it cannot show through the editor; the next row still
    // is.
    EXPECT_EQ(f.scene.find_text("file2.txt"), nullptr);
    EXPECT_NE(f.scene.find_text("file3.txt"), nullptr);

    // Scrolled away: the slot is cleared, so the root hides the editor.
    f.draw(*v, Rect{0, 300, 300, 400});
    EXPECT_FALSE(state.rename_rect().has_value());

    // Grid: below the icon of the cell. Cell 1 of two columns at width 260 is 138..250 x
    // 10..114; its file icon is 59.8 high from 22, so the name starts at 87.8.
    FileViewState grid_state;
    fv_test::Options g;
    g.grid = true;
    g.renaming = 1;
    g.rename_slot = grid_state;
    auto gv = make_view(fv_test::files(4), Rect{0, 0, 260, 400}, q, g);
    f.draw(*gv);
    ASSERT_TRUE(grid_state.rename_rect().has_value());
    const Rect r = *grid_state.rename_rect();
    // 144 and 244 are the cell edges 138 and 250 moved in by 6; the top is 4 above the name's 87.8
    // and the slot is 24 high.
    EXPECT_DOUBLE_EQ(r.left, 144);
    EXPECT_DOUBLE_EQ(r.right, 244);
    EXPECT_NEAR(r.top, 83.8, 1e-9);
    EXPECT_NEAR(r.bottom, 107.8, 1e-9);
    EXPECT_EQ(f.scene.find_text("file1.txt"), nullptr);
}

TEST(FileViewDraw, DropTargetRowsAreTheVisibleFolders) {
    CommandQueue q;
    DropTargetRows rows;
    // A stale entry placed beforehand shows that each draw replaces the whole list rather than
    // adding to it.
    rows.replace({{"/stale", Rect{0, 0, 1, 1}}});
    std::vector<FileEntry> entries = fv_test::files(12);
    // Folders at entries 0, 2, 5 and 9; the rest stay files.
    for (size_t i : {0, 2, 5, 9}) {
        entries[i] = fv_test::folder("dir" + std::to_string(i));
    }
    fv_test::Options o;
    o.drop_targets = rows;
    auto v = make_view(entries, Rect{0, 0, 400, 500}, q, o);
    fv_test::Frame f;
    f.draw(*v, Rect{0, 0, 400, 200}); // rows 0 to 4 reach into it
    // Only folder rows reaching into the visible area are listed, in row order, with their row
    // rectangles; files and rows 5 and 9, which start at 200 and 336, are left out.
    EXPECT_EQ(rows.snapshot(), (std::vector<DropTargetRow>{{"/data/dir0", v->list_row_rect(0)},
                                                           {"/data/dir2", v->list_row_rect(2)}}));
    // Rows 3..9 now reach in, so dir5 and dir9 replace dir0 and dir2.
    f.draw(*v, Rect{0, 150, 400, 350}); // rows 3 to 9; row 2 ends at 132
    EXPECT_EQ(rows.snapshot(), (std::vector<DropTargetRow>{{"/data/dir5", v->list_row_rect(5)},
                                                           {"/data/dir9", v->list_row_rect(9)}}));
}

TEST(FileViewDraw, StatusBadgeByState) {
    CommandQueue q;
    std::vector<FileEntry> entries{fv_test::file("a.txt"), fv_test::file("b.txt"),
                                   fv_test::file("c.txt"), fv_test::file("d.txt")};
    // d.txt keeps the sync state fv_test::file gives it and draws no badge, which the three badges
    // and three discs below confirm.
    entries[0].sync = SyncState::Projected;
    entries[1].sync = SyncState::Downloading;
    entries[2].sync = SyncState::Local;
    auto v = make_view(entries, Rect{0, 0, 300, 400}, q);
    fv_test::Frame f;
    f.draw(*v);
    std::vector<std::pair<uint8_t, morv_ui::Color>> badges;
    for (const auto* icon : commands_of<morv_ui::DrawIcon>(f.scene)) {
        // Item icons use an 18-wide box (14..32), so any icon drawn at another width is taken to
        // be a badge.
        if (icon->box.width() != 18) {
            badges.emplace_back(icon->icon.code, icon->color);
        }
    }
    const auto& c = f.theme.colors;
    // Badges come in entry order; only the Downloading one uses the accent colour.
    EXPECT_EQ(badges, (std::vector<std::pair<uint8_t, morv_ui::Color>>{
                          {0x47, c.text_secondary}, {0x57, c.accent}, {0x39, c.text_secondary}}));
    // The badge sits on the icon's bottom-right corner over a disc of the surface colour.
    const auto discs = commands_of<morv_ui::FillCircle>(f.scene);
    ASSERT_EQ(discs.size(), 3u);
    // Row 0 spans 30..64, so the 18-pixel icon box spans 38..56 vertically and 14..32 across; (32,
    // 56) is its bottom-right corner. The radius is 0.62 × 0.62 × 18 ≈ 6.97.
    EXPECT_EQ(discs[0]->center, (morv_ui::Point{32, 56}));
    EXPECT_NEAR(discs[0]->radius, 0.62 * 0.62 * 18, 1e-9);
    EXPECT_EQ(discs[0]->color, c.surface);
}

TEST(FileViewDraw, GridBadgeEndsAboveTheName) {
    CommandQueue q;
    std::vector<FileEntry> entries{fv_test::file("Cover art.png")};
    entries[0].sync = SyncState::Downloading;
    fv_test::Options o;
    o.grid = true;
    auto v = make_view(entries, Rect{0, 0, 400, 300}, q, o);
    fv_test::Frame f;
    f.draw(*v);
    const auto discs = commands_of<morv_ui::FillCircle>(f.scene);
    ASSERT_EQ(discs.size(), 1u);
    const auto* name = f.scene.find_text("Cover art.png");
    ASSERT_NE(name, nullptr);
    // The disc's lowest point must not go below the name's top; 1e-9 absorbs rounding.
    EXPECT_LE(discs[0]->center.y + discs[0]->radius, name->origin.y + 1e-9);
    // 9 × 0.62 = 5.58 is the smallest radius accepted.
    EXPECT_GE(discs[0]->radius, 9 * 0.62); // still a readable badge
}

TEST(FileViewDraw, GridBadgeLeavesTheTileLabelReadable) {
    // Labels of one to four letters: the disc starts right of each, the name still below it.
    for (const char* name : {"a.c", "b.pdf", "c.docx", "d.parquet"}) {
        SCOPED_TRACE(name);
        CommandQueue q;
        std::vector<FileEntry> entries{fv_test::file(name)};
        entries[0].sync = SyncState::Downloading;
        fv_test::Options o;
        o.grid = true;
        auto v = make_view(entries, Rect{0, 0, 400, 300}, q, o);
        fv_test::Frame f;
        f.draw(*v);
        const auto discs = commands_of<morv_ui::FillCircle>(f.scene);
        ASSERT_EQ(discs.size(), 1u);
        const std::string label = extension_label(entries[0].path);
        const auto* tile_label = f.scene.find_text(label);
        ASSERT_NE(tile_label, nullptr) << label;
        // The disc's left edge lies at or right of the label's measured end, so the badge never
        // covers the tile letters.
        EXPECT_GE(discs[0]->center.x - discs[0]->radius,
                  tile_label->origin.x + tile_label->measured_width);
        const auto* shown = f.scene.find_text(name);
        ASSERT_NE(shown, nullptr);
        EXPECT_LE(discs[0]->center.y + discs[0]->radius, shown->origin.y + 1e-9);
    }
}

TEST(FileViewDraw, BadgeTable) {
    using A = ItemAvailability;
    namespace ic = morv_ui::icons;
    struct Case {
        ItemStatus status;
        std::optional<StatusBadge> want;
    };
    // Builds a status from availability alone: no sync word, no share count, no open conflict.
    const auto avail = [](A a) {
        return ItemStatus{a, std::nullopt, std::nullopt, false};
    };
    // Order shown: a failed transfer beats its phase; a phase beats residency; Queued and
    // Verifying share the clock; a pin beats replication. durably_replicated true, false and unset
    // give CloudDone plain, Cloud with the second field true, and Cloud with it false.
    const Case cases[] = {
        {ItemStatus{}, std::nullopt},
        {avail(A{.transfer_failed = true, .phase = ItemTransfer::Downloading}),
         StatusBadge{ic::kError, true}},
        {avail(A{.phase = ItemTransfer::Queued}), StatusBadge{ic::kClock, true}},
        {avail(A{.phase = ItemTransfer::Uploading}), StatusBadge{ic::kUpload, true}},
        {avail(A{.phase = ItemTransfer::Verifying}), StatusBadge{ic::kClock, true}},
        {avail(A{.residency = ItemResidency::NotResident}), StatusBadge{ic::kCloudOnline, false}},
        {avail(A{.residency = ItemResidency::Partial}), StatusBadge{ic::kDownload, false}},
        {avail(A{.residency = ItemResidency::Resident, .pinned = true}),
         StatusBadge{ic::kPin, true}},
        {avail(A{.residency = ItemResidency::Resident, .durably_replicated = true}),
         StatusBadge{ic::kCloudDone, false}},
        {avail(A{.residency = ItemResidency::Resident, .durably_replicated = false}),
         StatusBadge{ic::kCloud, true}},
        {avail(A{.residency = ItemResidency::Resident}), StatusBadge{ic::kCloud, false}},
        // An availability record speaks over the sync word.
        {ItemStatus{A{.residency = ItemResidency::Partial}, SyncState::Local, {}, false},
         StatusBadge{ic::kDownload, false}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index in the message tells which row of the table failed.
        EXPECT_EQ(status_badge(cases[i].status), cases[i].want) << "case " << i;
    }
}

TEST(FileViewDraw, GridTilesCarryTheExtension) {
    CommandQueue q;
    fv_test::Options o;
    o.grid = true;
    o.selection.select_only(1);
    std::vector<FileEntry> entries{fv_test::file("photo.jpeg"), fv_test::file("notes.markdown"),
                                   fv_test::folder("Music"), fv_test::file(".bashrc")};
    auto v = make_view(entries, Rect{0, 0, 520, 400}, q, o);
    fv_test::Frame f;
    f.draw(*v);
    // The tile label is the upper-cased extension; "markdown" appears cut to "MARK" below.
    const auto* jpeg = f.scene.find_text("JPEG");
    ASSERT_NE(jpeg, nullptr);
    // File icons are 59.8 square: the label is 0.2 x 59.8 = 11.96 high.
    EXPECT_NEAR(jpeg->size, 11.96, 1e-5);
    EXPECT_EQ(jpeg->color, morv_ui::Color::hex(category_color(file_category("photo.jpeg"))));
    const auto* mark = f.scene.find_text("MARK");
    ASSERT_NE(mark, nullptr);
    // Entry 1 is selected, so its tile label turns white instead of its category colour.
    EXPECT_EQ(mark->color, morv_ui::Color::white()); // selected
    // Names are centred on their cells.
    const auto* name = f.scene.find_text("photo.jpeg");
    ASSERT_NE(name, nullptr);
    // Worked: cell 0 spans 10..122 (112 wide); "photo.jpeg" is 10 characters × 7 = 70 pixels, so
    // it starts at 10 + 21 = 31.
    EXPECT_DOUBLE_EQ(name->origin.x, 10 + (112 - 70) / 2.0);
    // Tiles for the three files, none for the folder.
    EXPECT_EQ(commands_of<morv_ui::StrokeRoundedRect>(f.scene).size(), 3u);
}

TEST(FileViewDraw, ExtensionLabels) {
    // Only the last dot segment counts, upper-cased and cut to four characters; a leading-dot
    // name, no dot, a trailing dot, invalid UTF-8 and a dot inside a directory name all give an
    // empty label.
    const std::pair<const char*, const char*> cases[] = {
        {"a.jpeg", "JPEG"},
        {"a.tar.gz", "GZ"},
        {"b.Markdown", "MARK"},
        {".bashrc", ""},
        {"noext", ""},
        {"trail.", ""},
        {"x.\xC3\xA9t\xC3\xA9s", "\xC3\xA9T\xC3\xA9S"},
        {"bad.\xFF\xFE", ""},
        {"/dir.d/file", ""},
    };
    for (const auto& [path, want] : cases) {
        EXPECT_EQ(extension_label(path), want) << path;
    }
}

TEST(FileViewDraw, FocusRingOnTheCursorWhenFocused) {
    CommandQueue q;
    fv_test::Options o;
    o.selection.select_only(1);
    // select_only(1) also puts the cursor on entry 1, where the ring is drawn.
    auto v = make_view(fv_test::files(30), Rect{0, 0, 300, 1100}, q, o);
    fv_test::Frame f;
    f.draw(*v);
    // Without focus no ring is drawn even though a cursor exists.
    EXPECT_TRUE(commands_of<morv_ui::StrokeRoundedRect>(f.scene).empty());
    v->set_focus(true);
    f.draw(*v);
    auto rings = commands_of<morv_ui::StrokeRoundedRect>(f.scene);
    ASSERT_EQ(rings.size(), 1u);
    // The ring uses row 1's highlight rectangle at width 300: 6..294 across, 66..96 down.
    EXPECT_EQ(rings[0]->rect, (Rect{6, 66, 294, 96}));
    EXPECT_DOUBLE_EQ(rings[0]->width, 2.0);
    EXPECT_EQ(rings[0]->color, f.theme.colors.focus_ring);
    // Scrolled far enough that the ring is more than 4 above the visible area.
    f.draw(*v, Rect{0, 101, 300, 400});
    EXPECT_TRUE(commands_of<morv_ui::StrokeRoundedRect>(f.scene).empty());
    f.draw(*v, Rect{0, 99, 300, 400});
    EXPECT_EQ(commands_of<morv_ui::StrokeRoundedRect>(f.scene).size(), 1u);
}

// A list that has the keyboard with no entry on it yet (Tab into it, or an empty folder) rings
// the area it is shown in, so the keyboard's place can be seen; without focus nothing is ringed.
TEST(FileViewDraw, FocusRingRoundTheShownAreaWithoutACursor) {
    // 30 entries with no cursor set, and an empty folder, must behave the same.
    for (const size_t count : {size_t{30}, size_t{0}}) {
        SCOPED_TRACE(count);
        CommandQueue q;
        auto v = make_view(fv_test::files(count), Rect{0, 0, 300, 1100}, q, {});
        fv_test::Frame f;
        f.draw(*v, Rect{0, 40, 300, 400});
        EXPECT_TRUE(commands_of<morv_ui::StrokeRoundedRect>(f.scene).empty());
        v->set_focus(true);
        f.draw(*v, Rect{0, 40, 300, 400});
        auto rings = commands_of<morv_ui::StrokeRoundedRect>(f.scene);
        ASSERT_EQ(rings.size(), 1u);
        // The visible area 40..400 by 0..300, inset by 3 on every side.
        EXPECT_EQ(rings[0]->rect, (Rect{3, 43, 297, 397}));
        EXPECT_EQ(rings[0]->color, f.theme.colors.focus_ring);
    }
}

} // namespace

namespace {

// An entry with every record kind: partial residency, a download in progress, a pin inherited from
// a parent policy, known replicas, four share grants of which two are Active, and one resolved
// conflict.
FileEntry with_records() {
    FileEntry e = fv_test::file("report.odt");
    AvailabilityProjection a;
    a.residency = ResidencyPartial{10};
    a.transfer.phase = TransferPhase::Downloading;
    a.policy = OfflinePolicy::Pinned;
    a.policy_inherited = true;
    a.replicas = ReplicasKnown{2, 0};
    e.availability = a;
    ShareProjection share;
    for (GrantStatus s :
         {GrantStatus::Active, GrantStatus::Revoked, GrantStatus::Active, GrantStatus::Expired}) {
        ShareGrantProjection g;
        g.status = s;
        share.grants.push_back(g);
    }
    e.share = share;
    HistoryProjection history;
    collab_types::FileConflictV1 resolved;
    resolved.status = collab_types::ConflictStatus::Resolved;
    history.conflicts.push_back(resolved);
    e.history = history;
    return e;
}

TEST(FileViewStatus, ReadFromTheRecords) {
    FileEntry e = with_records();
    ItemStatus s = entry_status(e);
    ASSERT_TRUE(s.availability.has_value());
    // pinned comes from OfflinePolicy::Pinned and pin_inherited from policy_inherited;
    // ReplicasKnown{2, 0} yields durably_replicated false.
    EXPECT_EQ(*s.availability, (ItemAvailability{.transfer_failed = false,
                                                 .phase = ItemTransfer::Downloading,
                                                 .residency = ItemResidency::Partial,
                                                 .pinned = true,
                                                 .pin_inherited = true,
                                                 .durably_replicated = false}));
    // Only Active grants count: 2 of the 4, Revoked and Expired are skipped.
    EXPECT_EQ(s.active_share_grants, 2u);
    EXPECT_FALSE(s.open_conflict); // only a resolved one

    // Setting last_error marks the transfer failed; ReplicasUnknown leaves durably_replicated
    // empty rather than false.
    e.availability->transfer.last_error = "disk full";
    e.availability->transfer.last_error_at_ms = 5;
    e.availability->replicas = ReplicasUnknown{};
    e.availability->residency = ResidencyResident{1};
    collab_types::FileConflictV1 open;
    open.status = collab_types::ConflictStatus::Open;
    e.history->conflicts.push_back(open);
    e.share->grants.clear();
    s = entry_status(e);
    EXPECT_TRUE(s.availability->transfer_failed);
    EXPECT_FALSE(s.availability->durably_replicated.has_value());
    EXPECT_EQ(s.availability->residency, ItemResidency::Resident);
    EXPECT_EQ(s.active_share_grants, 0u); // a share record without active grants
    EXPECT_TRUE(s.open_conflict);

    const FileEntry plain = fv_test::file("plain.txt");
    // An entry with no records maps to a default ItemStatus, which draws no badge.
    EXPECT_EQ(entry_status(plain), ItemStatus{});
}

TEST(FileViewStatus, OpenConflictMarksTheListNameOnly) {
    FileEntry e = with_records();
    collab_types::FileConflictV1 open;
    open.status = collab_types::ConflictStatus::Open;
    e.history->conflicts.push_back(open);
    CommandQueue q;
    auto list = make_view({e}, Rect{0, 0, 300, 300}, q);
    fv_test::Frame f;
    f.draw(*list);
    // In the list the open conflict appends two spaces and the mark to the name.
    EXPECT_NE(f.scene.find_text("report.odt  \xE2\x9A\xA0"), nullptr);
    // The mark is part of what gets shortened.
    // Room for 11 characters: the name alone would fit, with the mark it is shortened.
    auto narrow = make_view({e}, Rect{0, 0, 140, 300}, q);
    f.draw(*narrow);
    EXPECT_NE(f.scene.find_text("report.odt" + std::string(kEllipsis)), nullptr);

    fv_test::Options o;
    o.grid = true;
    auto grid = make_view({e}, Rect{0, 0, 300, 300}, q, o);
    f.draw(*grid);
    // The grid shows the bare name without the conflict mark.
    EXPECT_NE(f.scene.find_text("report.odt"), nullptr);
    // Downloading: the accent download badge.
    bool badge = false;
    for (const auto* icon : commands_of<morv_ui::DrawIcon>(f.scene)) {
        badge |=
            icon->icon.code == morv_ui::icons::kDownload && icon->color == f.theme.colors.accent;
    }
    EXPECT_TRUE(badge);
}

} // namespace
