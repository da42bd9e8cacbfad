// The root-widget states the screenshot scenarios set: each one checked on the root's state,
// including the steps that must change nothing when they find nothing to act on.
#include "i18n/system_error.hpp"
#include "root_fixture.hpp"
#include "shots/demo_documents.hpp"
#include "shots/scenarios.hpp"
#include "views/file_view.hpp"

#include <cerrno>
#include <morv_ui/context_menu.hpp>
#include <morv_ui/scene.hpp>

namespace {

using namespace root_test;
using file_explorer::shots::apply_after_first_frame;
using file_explorer::shots::apply_before_layout;

// Draws one frame, as the screenshot run does before its after-the-first-frame steps.
void draw_frame(FileExplorerWidget& w) {
    // Drawing goes to a scene local to this call and dropped on return; what the tests use
    // afterwards is the state the draw leaves on the widget, such as the rows that
    // drop_target_rows reports.
    auto text = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::Scene scene;
    morv_ui::DrawContext ctx{scene, *text, theme};
    w.draw_with_presence(ctx);
}

// Rows past the listing are not selected (the screenshot's "select" step names row 8 of 8):
// only listed rows count and take the cursor.
TEST(ScenarioSteps, SelectIndicesSelectsTheFirstListedAloneThenTogglesTheOthers) {
    struct Case {
        std::vector<size_t> indices;
        std::vector<size_t> selected;
        std::optional<size_t> cursor;
    };
    // Four rows are listed, indices 0 to 3. Traced: {2, 4, 9} keeps only 2, as 4 and 9 are past
    // the listing, and the cursor goes to 2; {7, 1} skips 7, so 1 is the first listed and is
    // selected alone; {4} lists nothing, leaving no selection and no cursor; {1, 3} selects 1,
    // toggles 3 on and ends with the cursor on 3.
    const Case cases[] = {
        {{1, 3}, {1, 3}, 3},
        {{2, 4, 9}, {2}, 2},
        {{7, 1}, {1}, 1},
        {{4}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.indices));
        RootFixture f({"a", "b", "c", "d"});
        f.w().navigate_to(f.start());
        // An earlier selection of "a" shows that the first listed index replaces it rather than
        // adding to it.
        f.select({"a"});
        // Clears the flag, so the check after select_indices sees only what that call set; even
        // the {4} case, which selects nothing, must mark the structure dirty.
        f.w().take_structure_dirty();
        f.w().select_indices(c.indices);
        EXPECT_TRUE(f.w().take_structure_dirty());
        const auto& sel = f.w().selection();
        EXPECT_EQ(sel.selected(), c.selected);
        EXPECT_EQ(sel.cursor(), c.cursor);
    }
}

TEST(ScenarioSteps, PlaceholderStatesEmptyTheListing) {
    RootFixture f({"a", "b"});
    f.w().navigate_to(f.start());
    // A status message set beforehand shows that both placeholder steps clear it.
    f.w().set_status_message("old");

    f.w().show_loading_state();
    EXPECT_TRUE(f.w().is_loading());
    EXPECT_TRUE(f.w().entries().empty());
    EXPECT_FALSE(f.w().status_message());

    // The error placeholder ends the loading state; its message is the directory-read failure with
    // the system text for EACCES.
    f.w().show_demo_load_error();
    EXPECT_FALSE(f.w().is_loading());
    ASSERT_TRUE(f.w().load_error());
    EXPECT_EQ(*f.w().load_error(),
              msg("files-directory-read-failed",
                  {{"error", file_explorer::i18n::system_error_text(EACCES)}}));
    EXPECT_FALSE(f.w().status_message());
}

TEST(ScenarioSteps, UndoRecordOffersUndo) {
    RootFixture f;
    f.w().set_demo_undo_record();
    ASSERT_TRUE(f.w().undo_record());
    EXPECT_EQ(*f.w().undo_record(), std::vector<std::filesystem::path>{"/shot-only-trash-entry"});
}

TEST(ScenarioSteps, DropMoveHoversTheFirstDrawnFolderWithTheFirstFile) {
    RootFixture f({"notes.txt"});
    fs::create_directory(f.start() / "Archive");
    f.w().navigate_to(f.start());
    f.lay_out();
    draw_frame(f.w());
    // After the drawn frame, the single folder "Archive" is the one drop target row.
    const auto rows = f.w().drop_target_rows();
    ASSERT_EQ(rows.size(), 1u);
    // A preview call with "elsewhere" as its first argument returns false and leaves no hovered
    // target, so what is checked after the step is set by the step itself.
    EXPECT_FALSE(f.w().preview_drop_move(f.start() / "elsewhere", {f.start() / "notes.txt"}));
    EXPECT_FALSE(f.w().hovered_drop_target());

    apply_after_first_frame(f.w(), "dropmove", {1000, 600});
    EXPECT_EQ(f.w().hovered_drop_target(), std::optional(f.start() / "Archive"));
    EXPECT_EQ(f.w().dragged_paths(), std::vector<fs::path>{f.start() / "notes.txt"});
    EXPECT_EQ(f.w().pressed_drag_item(), std::optional(f.start() / "notes.txt"));
}

TEST(ScenarioSteps, DropMoveWithoutFilesOrFoldersChangesNothing) {
    for (bool with_folder : {true, false}) {
        // Two cases, each lacking half of what the step needs: a folder with no file to drag, then
        // a file with no folder to drop on.
        RootFixture f(with_folder ? std::initializer_list<const char*>{}
                                  : std::initializer_list<const char*>{"notes.txt"});
        if (with_folder) {
            fs::create_directory(f.start() / "Archive");
        }
        f.w().navigate_to(f.start());
        f.lay_out();
        draw_frame(f.w());
        apply_after_first_frame(f.w(), "dropmove", {1000, 600});
        EXPECT_FALSE(f.w().hovered_drop_target()) << with_folder;
        EXPECT_TRUE(f.w().dragged_paths().empty()) << with_folder;
        EXPECT_FALSE(f.w().pressed_drag_item()) << with_folder;
    }
}

TEST(ScenarioSteps, RenameBeginsOnEntryThree) {
    RootFixture f({"a", "b", "c", "d", "e"});
    f.w().navigate_to(f.start());
    apply_before_layout(f.w(), "rename");
    // Entry three is zero-based: index 3 is the fourth name, "d", which also seeds the rename
    // text.
    EXPECT_EQ(f.w().rename_target(), std::optional<size_t>(3));
    EXPECT_EQ(f.w().rename_text(), "d");
}

TEST(ScenarioSteps, HistoryPanelComparesTheSelectedVersion) {
    RootFixture f;
    f.w().navigate_to(f.start());
    // The step runs with no lay_out or drawn frame and still opens the panel for its own document,
    // "Launch brief.md", with two versions.
    apply_after_first_frame(f.w(), "history", {1000, 600});
    const auto& panel = f.w().modal_panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title, msg("files-history-title", {{"name", "Launch brief.md"}}));
    EXPECT_EQ(panel->summary, msg("files-history-summary", {{"versions", 2}, {"heads", 1}}));
    ASSERT_TRUE(panel->history);
    const auto& h = *panel->history;
    ASSERT_EQ(h.versions.size(), 2u);
    // The selected version is index 1 of the two, shown in compare mode; its text differs from the
    // current text in the audience line.
    EXPECT_EQ(h.selected, std::optional<size_t>(1));
    EXPECT_TRUE(h.compare);
    ASSERT_NE(h.selected_text(), nullptr);
    EXPECT_EQ(*h.selected_text(),
              "# Launch brief\n\nDraft audience: design partners\nShip: Friday\n");
    ASSERT_TRUE(h.current_text);
    EXPECT_TRUE(h.current_text->starts_with("# Launch brief\n\nAudience: all customers\n"));
}

TEST(ScenarioSteps, RemoteAccountShowsTheDetailsOfAnAccountToSignInAgain) {
    RootFixture f;
    // No navigate_to comes first: the panel comes from the step alone.
    apply_before_layout(f.w(), "remote-account");
    const auto& panel = f.w().modal_panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title, msg("files-remote-account-files", {{"account", "Personal cloud"}}));
    EXPECT_EQ(panel->summary, msg("files-remote-details-summary"));
    EXPECT_EQ(panel->lines,
              (std::vector<std::string>{
                  "Nextcloud \u00B7 cloud.example.com",
                  msg("files-remote-status-line", {{"status", msg("files-remote-status-sign-in")}}),
                  msg("files-remote-detail-sign-in")}));
}

TEST(ScenarioSteps, UnknownAndMiscasedNamesDoNothing) {
    RootFixture f({"a", "b"});
    f.w().navigate_to(f.start());
    f.w().take_structure_dirty();
    // "Grid" and "MENU" differ from step names only by case; the empty name and "nonsense" match
    // none, and each is tried in both phases.
    for (const char* name : {"Grid", "MENU", "", "nonsense"}) {
        apply_before_layout(f.w(), name);
        apply_after_first_frame(f.w(), name, {1000, 600});
    }
    EXPECT_FALSE(f.w().grid());
    EXPECT_FALSE(f.w().modal_panel());
    EXPECT_FALSE(f.w().context_menu().is_open());
    EXPECT_FALSE(f.w().is_loading());
}

} // namespace
