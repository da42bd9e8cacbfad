// The root's file commands over real temporary folders: new folder and rename, the rename
// editor, trash and undo, the file clipboard, and the trash folder's commands.
#include "root_fixture.hpp"

#include "fileops/fileops.hpp"
#include "fileops_test_util.hpp"
#include "panels/status_line.hpp"
#include "views/rename_session.hpp"

#include <morv_ui/text_input.hpp>

#include <cerrno>
#include <cstring>

using namespace root_test;
using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::ModalPanel;

namespace {

// Types into the rename editor the way the window does: sync pushes the rename text into the
// input and selects it, the typed text replaces the selection, and the next sync takes it back.
void type_name(RootFixture& f, std::string_view text) {
    // The UI state is local to each call and built on the fixture's clock, so the helper carries
    // nothing from one call to the next.
    morv_ui::State state(f.clock);
    f.w().sync(state);
    // The input is fetched after the first sync, so it holds the text and selection that sync just
    // gave it.
    auto& input = f.w().rename_session().input();
    // In a void helper an ASSERT failure returns only from the helper, so the calling test goes on
    // and reports later mismatches too.
    ASSERT_TRUE(input.has_selection());
    // Because the whole name is selected, insert replaces it: typing "z.txt" over "a.txt" leaves
    // "z.txt", not "a.txtz.txt".
    input.insert(text);
    // Tests read rename_text() or commit right after this call, so the typed text must be taken
    // back now rather than on a later frame.
    f.w().sync(state);
}

} // namespace

// NewFolder is checked from end to end: the folder is made on disk under the localized default
// name, a status is set, and rename mode starts on that new entry with the name preloaded and the
// editor focused.
TEST(FileCommands, NewFolderStartsRenamingItAndTheEditedNameIsCommitted) {
    RootFixture f({"a.txt"});
    const std::string base = i18n::message("files-new-folder-default-name");
    ASSERT_TRUE(f.w().run_command(cmd::NewFolder{}));
    EXPECT_TRUE(fs::is_directory(f.start() / base));
    EXPECT_EQ(f.status(), msg("files-created-folder"));
    ASSERT_TRUE(f.w().rename_target());
    // rename_target is an index into entries(), so the new folder must already be in the listing
    // when rename mode begins.
    EXPECT_EQ(f.w().entries()[*f.w().rename_target()].name, base);
    EXPECT_EQ(f.w().rename_text(), base);
    EXPECT_TRUE(f.w().rename_input().has_focus());

    // The padding is kept in rename_text, but the folder on disk ends up as "Projects", so the
    // commit trims the name.
    type_name(f, "  Projects ");
    EXPECT_EQ(f.w().rename_text(), "  Projects ");
    ASSERT_TRUE(f.w().run_command(cmd::CommitRename{}));
    EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"Projects", "a.txt"}));
    EXPECT_EQ(f.status(), msg("files-renamed"));
    EXPECT_FALSE(f.w().rename_target());
    // A successful commit leaves rename mode and also takes focus away from the editor.
    EXPECT_FALSE(f.w().rename_input().has_focus());
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Projects", "a.txt"}));

    // A second new folder while the name is free again, and a third beside it.
    f.w().run_command(cmd::CancelRename{});
    // Each NewFolder starts a rename, and the cancels leave the folders under their default names.
    // The first default name was freed by the rename to Projects, so the second folder reuses it
    // and the third gets " 2" appended.
    f.w().run_command(cmd::NewFolder{});
    f.w().run_command(cmd::CancelRename{});
    f.w().run_command(cmd::NewFolder{});
    EXPECT_TRUE(fs::is_directory(f.start() / base));
    EXPECT_TRUE(fs::is_directory(f.start() / (base + " 2")));
}

// Each case renames a.txt to the typed text, then checks the disk, whether rename mode is still
// on, and the status together.
TEST(FileCommands, CommitOutcomesByEditedName) {
    struct Case {
        const char* typed;
        bool renamed;        // a.txt is gone and the new name exists
        bool still_renaming; // rename mode stays on
        std::string status;  // expected status message
    };
    const Case cases[] = {
        {"c.txt", true, false, msg("files-renamed")},
        {"  c.txt\t", true, false, msg("files-renamed")},
        // Unchanged or blank names leave rename mode without a message.
        {"a.txt", false, false, "<none>"},
        {"   ", false, false, "<none>"},
        // A taken name keeps the editor open for a correction.
        {"b.txt", false, true, msg("files-rename-failed", {{"error", "“b.txt” already exists"}})},
        {"x/y", false, true,
         msg("files-rename-failed", {{"error", i18n::message("files-name-slash")}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a fresh fixture, so a rename made by one case cannot affect the next.
        RootFixture f({"a.txt", "b.txt"});
        f.select({"a.txt"});
        f.w().run_command(cmd::BeginRename{});
        // a.txt is listed first, so index 0 is the entry being renamed.
        ASSERT_EQ(f.w().rename_target(), std::optional<size_t>(0));
        type_name(f, c.typed);
        f.w().run_command(cmd::CommitRename{});
        // Only the two c.txt cases rename; the tab in "  c.txt\t" shows that tabs are trimmed as
        // well as spaces. The b.txt and x/y cases are checked through a.txt staying in place.
        EXPECT_EQ(fs::exists(f.start() / "a.txt"), !c.renamed);
        EXPECT_EQ(fs::exists(f.start() / "c.txt"), c.renamed);
        EXPECT_EQ(f.w().rename_target().has_value(), c.still_renaming);
        EXPECT_EQ(f.status(), c.status);
        // Each fixture file holds its own name, so reading "b.txt" back shows that a commit to a
        // taken name never overwrote it.
        EXPECT_EQ(test_support::read_file(f.start() / "b.txt"), "b.txt");
    }
}

TEST(FileCommands, CancelAndFocuslessRename) {
    RootFixture f({"a.txt"});
    // Nothing focused: no rename starts.
    f.w().run_command(cmd::BeginRename{});
    // With nothing selected, BeginRename has no entry to target, so rename_target stays empty.
    EXPECT_FALSE(f.w().rename_target());

    f.select({"a.txt"});
    f.w().run_command(cmd::BeginRename{});
    type_name(f, "z.txt");
    // A rename slot is set by hand so the test can check that cancelling clears the view's stored
    // slot as well as the target.
    f.w().file_view_state().set_rename_rect(morv_ui::Rect{0, 0, 50, 20});
    f.w().run_command(cmd::CancelRename{});
    EXPECT_FALSE(f.w().rename_target());
    EXPECT_FALSE(f.w().file_view_state().rename_rect());
    // A commit after the cancel does nothing.
    EXPECT_EQ(f.w().commit_rename(), false);
    EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
    EXPECT_FALSE(fs::exists(f.start() / "z.txt"));
}

TEST(FileCommands, CommitNeverRenamesAnotherEntryThatMovedToTheTargetIndex) {
    RootFixture f({"a.txt", "b.txt"});
    f.select({"b.txt"});
    f.w().run_command(cmd::BeginRename{});
    // b.txt is at index 1 when the rename begins.
    ASSERT_EQ(f.w().rename_target(), std::optional<size_t>(1));
    type_name(f, "renamed.txt");
    // A re-listing in place (as the availability commands do) puts a0.txt at index 1.
    write_file(f.start() / "a0.txt", "a0");
    // The relist keeps rename mode on, so the stored index 1 now points at a0.txt, which sorts
    // between a.txt and b.txt.
    f.w().refresh_keeping_selection();
    ASSERT_EQ(f.names()[1], "a0.txt");
    // The commit must see that the entry at its index is no longer the one it started on. It fails
    // instead of renaming a0.txt to renamed.txt, and it still leaves rename mode.
    EXPECT_EQ(f.w().commit_rename(), false);
    EXPECT_FALSE(f.w().rename_target());
    // All three names are unchanged, so b.txt was not renamed either.
    EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"a.txt", "a0.txt", "b.txt"}));
}

TEST(FileCommands, UnchangedDisplayNameOfANonUtf8ItemIsNotARename) {
    RootFixture f;
    const std::string raw = "caf\xE9.txt"; // Latin-1, shown with a replacement character
    write_file(f.start() / raw, "x");
    // Refresh is needed because the file was written after the fixture listed the folder.
    f.w().run_command(cmd::Refresh{});
    ASSERT_EQ(f.w().entries().size(), 1u);
    f.select({f.w().entries()[0].name});
    f.w().run_command(cmd::BeginRename{});
    // The shown name differs from the bytes on disk, so comparing the edit with the raw name would
    // see a change and rewrite the file under its display form.
    type_name(f, f.w().entries()[0].name); // retyping the shown name
    f.w().run_command(cmd::CommitRename{});
    // The file keeps its original on-disk bytes.
    EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{raw}));
    EXPECT_FALSE(f.w().rename_target());
}

TEST(FileCommands, TrashThenUndoRestoresExactlyTheTrashedItems) {
    RootFixture f({"a.txt", "b.txt", "c.txt"});
    // Something already in the trash under the same name stays there.
    ASSERT_TRUE(fileops::ensure_trash_dir());
    write_file(f.tmp / "elsewhere" / "a.txt", "old");
    // An older a.txt already sits in the trash, so the new a.txt must be trashed beside it, and
    // undo must bring back only the one it recorded.
    ASSERT_TRUE(fileops::move_to_trash({f.tmp / "elsewhere" / "a.txt"}));

    f.select({"a.txt", "b.txt"});
    ASSERT_TRUE(f.w().run_command(cmd::TrashSelection{}));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(f.status(), msg("files-moved-to-trash", {{"count", 2}}));
    ASSERT_TRUE(f.w().undo_record());
    // The undo record holds one item per trashed path: two here, with c.txt left out.
    EXPECT_EQ(f.w().undo_record()->size(), 2u);

    f.w().run_command(cmd::UndoTrash{});
    EXPECT_EQ(f.names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // The restored a.txt holds "a.txt", its own content, not the "old" content of the older
    // trashed file.
    EXPECT_EQ(test_support::read_file(f.start() / "a.txt"), "a.txt");
    EXPECT_EQ(f.status(), msg("files-undo-trash-restored", {{"count", 2}}));
    EXPECT_FALSE(f.w().undo_record());
    // After the undo, the trash still holds exactly one item.
    EXPECT_EQ(disk_names(f.trash()).size(), 1u); // the older a.txt

    // A second undo has nothing to restore.
    f.w().run_command(cmd::UndoTrash{});
    // The first undo consumed the record, so there is nothing left to undo.
    EXPECT_EQ(f.status(), msg("files-undo-trash-unavailable"));
}

TEST(FileCommands, UndoAfterAnItemLeftTheTrashRestoresNothingAndForgets) {
    RootFixture f({"a.txt", "b.txt"});
    f.select({"a.txt", "b.txt"});
    f.w().run_command(cmd::TrashSelection{});
    ASSERT_TRUE(f.w().undo_record());
    // One of the two recorded items is removed from the trash by hand. Undo then restores neither:
    // a.txt stays in the trash, and the record is dropped.
    fs::remove(f.trash() / "b.txt");
    f.w().run_command(cmd::UndoTrash{});
    EXPECT_EQ(f.status(), msg("files-undo-trash-unavailable"));
    EXPECT_FALSE(f.w().undo_record());
    EXPECT_TRUE(f.names().empty());
    EXPECT_EQ(disk_names(f.trash()), (std::set<std::string>{"a.txt"}));
}

TEST(FileCommands, FailedTrashRelistsWhatWasAlreadyTrashed) {
    RootFixture f({"a.txt", "b.txt", "c.txt"});
    f.select({"a.txt"});
    f.w().run_command(cmd::TrashSelection{});
    // Saved so the test can check that the failed trash below leaves the undo record equal to this
    // one.
    const auto record = f.w().undo_record();
    ASSERT_TRUE(record);
    // c.txt vanishes behind the window's back after b.txt was selected with it.
    f.select({"b.txt", "c.txt"});
    // c.txt is removed only on disk, so the window still lists it and keeps it selected.
    fs::remove(f.start() / "c.txt");
    f.w().run_command(cmd::TrashSelection{});
    // rfind(prefix, 0) == 0 checks that the status starts with the failure message. The error text
    // is left empty because it comes from the system.
    EXPECT_EQ(f.status().rfind(msg("files-delete-failed", {{"error", ""}}), 0), 0u) << f.status();
    // b.txt went to the trash before c.txt failed: the listing shows it gone.
    EXPECT_TRUE(f.names().empty());
    // The failed trash replaced no part of the earlier record.
    EXPECT_EQ(f.w().undo_record(), record); // untouched by the failure
}

TEST(FileCommands, CopyAndPasteIntoTheSameFolderTwiceGivesNumberedNames) {
    RootFixture f({"a.txt"});
    f.select({"a.txt"});
    f.w().run_command(cmd::Copy{});
    EXPECT_EQ(f.status(), msg("files-copied", {{"count", 1}}));
    EXPECT_FALSE(f.w().clipboard().cut);
    // Both pastes go into the source folder. The first finds a.txt taken and picks "a 2.txt"; the
    // second finds both names taken and picks "a 3.txt". The number goes before the extension.
    f.w().run_command(cmd::Paste{});
    f.w().run_command(cmd::Paste{});
    EXPECT_EQ(f.names(), (std::vector<std::string>{"a 2.txt", "a 3.txt", "a.txt"}));
    EXPECT_EQ(f.status(), msg("files-pasted", {{"count", 1}}));
    // Copy leaves the clipboard as it was, so the same source can be pasted again.
    EXPECT_EQ(f.w().clipboard().paths, (std::vector<fs::path>{f.start() / "a.txt"}));
    EXPECT_EQ(test_support::read_file(f.start() / "a 3.txt"), "a.txt");
}

TEST(FileCommands, CopyWithNothingSelectedEmptiesTheClipboardAndPasteDoesNothing) {
    RootFixture f({"a.txt"});
    f.select({"a.txt"});
    // Cut first, so the clipboard holds a path and the cut flag that the later Copy must replace.
    f.w().run_command(cmd::Cut{});
    f.w().run_command(cmd::ContextSelect{std::nullopt});
    f.w().run_command(cmd::Copy{});
    EXPECT_EQ(f.status(), msg("files-copied", {{"count", 0}}));
    EXPECT_TRUE(f.w().clipboard().paths.empty());
    // The marker shows that a Paste with an empty clipboard sets no status at all.
    f.w().status_line().set("marker");
    f.w().run_command(cmd::Paste{});
    EXPECT_EQ(f.status(), "marker");
    EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"a.txt"}));
}

TEST(FileCommands, CutPasteKeepsOnlyTheFailedItemOnTheClipboard) {
    RootFixture f({"a.txt", "b.txt", "c.txt"});
    fs::create_directories(f.start() / "dest");
    // dest was made behind the window's back, so a Refresh is needed for it to be listed.
    f.w().run_command(cmd::Refresh{});
    f.select({"a.txt", "b.txt", "c.txt"});
    f.w().run_command(cmd::Cut{});
    EXPECT_EQ(f.status(), msg("files-cut", {{"count", 3}}));
    // b.txt is removed after the cut, so moving it fails with ENOENT.
    fs::remove(f.start() / "b.txt");
    f.w().run_command(cmd::Navigate{f.start() / "dest"});
    f.w().run_command(cmd::Paste{});
    EXPECT_EQ(
        f.status(),
        msg("files-pasted-with-failures",
            {{"count", 2}, {"failed", 1}, {"name", "b.txt"}, {"error", std::strerror(ENOENT)}}));
    // The listing now shows dest, which holds the two items that moved.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"a.txt", "c.txt"}));
    // After a cut paste, the moved items leave the clipboard and only the failed b.txt stays,
    // still marked as cut.
    EXPECT_EQ(f.w().clipboard().paths, (std::vector<fs::path>{f.start() / "b.txt"}));
    EXPECT_TRUE(f.w().clipboard().cut);

    // The failed item, once back, can be pasted again; then the clipboard is empty.
    write_file(f.start() / "b.txt", "b");
    // The window is still in dest, so this paste moves b.txt there.
    f.w().run_command(cmd::Paste{});
    EXPECT_EQ(f.status(), msg("files-pasted", {{"count", 1}}));
    EXPECT_TRUE(f.w().clipboard().paths.empty());
    EXPECT_EQ(disk_names(f.start() / "dest"), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST(FileCommands, CopyPasteCountsEveryFailure) {
    RootFixture f({"a.txt", "b.txt"});
    fs::create_directories(f.start() / "dest");
    f.w().run_command(cmd::Refresh{});
    // dest is selected too, so the paste into dest tries to copy the folder into itself.
    f.select({"a.txt", "b.txt", "dest"});
    f.w().run_command(cmd::Copy{});
    fs::remove(f.start() / "a.txt");
    f.w().run_command(cmd::Navigate{f.start() / "dest"});
    f.w().run_command(cmd::Paste{});
    // a.txt is gone and dest cannot go into itself: two failures, one pasted. The first
    // failure (folders come first) is named with its reason.
    EXPECT_EQ(f.status(), msg("files-pasted-with-failures",
                              {{"count", 1},
                               {"failed", 2},
                               {"name", "dest"},
                               {"error", "cannot copy or move a folder into itself"}}));
    // Only b.txt arrived; the dest entry's failure left no copy of dest inside itself.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"b.txt"}));
    // All three paths stay on the clipboard after a copy, including the two that failed.
    EXPECT_EQ(f.w().clipboard().paths.size(), 3u); // a copy keeps the clipboard
}

// A paste onto a full file system says which item failed first and why (and how many more
// did), beside what was pasted, and the failure stays on screen long enough to read.
TEST(FileCommands, AFailedPasteNamesTheFirstFailureAndItsReason) {
    // A 64k tmpfs cannot hold either 256 KiB file, so copying either one fails with ENOSPC.
    fileops_test::TmpfsMount small("size=64k");
    if (!small.ok()) {
        // If the mount cannot be made, the test is skipped with the reason instead of failing.
        GTEST_SKIP() << small.reason();
    }
    RootFixture f({"a.txt"});
    // 256 * 1024 = 262144 bytes, four times the mount's 64 KiB.
    write_file(f.start() / "big.bin", std::string(256 * 1024, 'x'));
    write_file(f.start() / "huge.bin", std::string(256 * 1024, 'y'));
    f.w().run_command(cmd::Refresh{});
    const std::string full = std::strerror(ENOSPC);
    // There are three cases. One failing item gives files-paste-failed. Two failing items name the
    // first and count one more. One success beside one failure gives the mixed message with count
    // 1 and failed 1.
    const struct {
        std::vector<std::string_view> items;
        std::string status;
    } cases[] = {
        {{"big.bin"}, msg("files-paste-failed", {{"name", "big.bin"}, {"error", full}})},
        {{"big.bin", "huge.bin"},
         msg("files-paste-failed-more", {{"name", "big.bin"}, {"error", full}, {"more", 1}})},
        {{"a.txt", "big.bin"},
         msg("files-pasted-with-failures",
             {{"count", 1}, {"failed", 1}, {"name", "big.bin"}, {"error", full}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case goes back to the start folder and builds its selection from nothing, because
        // the copy reads the selection there.
        f.w().run_command(cmd::Navigate{f.start()});
        f.w().run_command(cmd::ContextSelect{std::nullopt});
        for (const auto name : c.items) {
            // Each named item is clicked with flags that, as the two-item cases need, add to the
            // selection instead of replacing it.
            f.w().run_command(cmd::Click{f.index_of(name), true, false});
        }
        f.w().run_command(cmd::Copy{});
        f.w().run_command(cmd::Navigate{small.path()});
        f.w().run_command(cmd::Paste{});
        EXPECT_EQ(f.status(), c.status);
        // Each of the three outcomes is flagged as a failure on the status line, not just shown as
        // text.
        EXPECT_TRUE(f.w().status_line().shows_failure());
        // The mount is emptied after each case, so leftover pasted or partial files cannot change
        // the free space the next case sees.
        for (const auto& item : fs::directory_iterator(small.path())) {
            fs::remove_all(item.path());
        }
    }

    // Drawn now, the failure is still there five seconds later.
    const auto text = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    // Draws the status line at a given instant and reports whether the status text appears in the
    // resulting scene.
    const auto shown_at = [&](morv_base::MonoInstant now) {
        morv_ui::Scene scene;
        morv_ui::DrawContext ctx{scene, *text, theme};
        f.w().status_line().draw(ctx, f.status(), {0, 0, 800, 600}, {10, 10}, false, now);
        return scene.find_text(f.status()) != nullptr;
    };
    const morv_base::MonoInstant t0{};
    // The first draw is not checked; it fixes the moment the message appears, and the later times
    // are measured from it.
    shown_at(t0); // fades in from here
    EXPECT_TRUE(shown_at(t0 + std::chrono::seconds(1)));
    EXPECT_TRUE(shown_at(t0 + std::chrono::seconds(5)));
}

TEST(FileCommands, AFolderPastedIntoItselfSaysWhy) {
    // Four runs: copy and cut, each pasted into the folder itself and into a folder inside it.
    for (const bool cut : {false, true}) {
        for (const char* into : {"box", "box/inner"}) {
            SCOPED_TRACE(std::string(into) + (cut ? " cut" : " copied"));
            RootFixture f;
            fs::create_directories(f.start() / "box" / "inner");
            f.w().run_command(cmd::Refresh{});
            f.select({"box"});
            f.w().run_command(cut ? AppCommand(cmd::Cut{}) : AppCommand(cmd::Copy{}));
            f.w().run_command(cmd::Navigate{f.start() / into});
            // The marker is replaced, so the into-itself message must come from this paste.
            f.w().status_line().set("marker");
            f.w().run_command(cmd::Paste{});
            EXPECT_EQ(f.status(), msg("files-paste-into-itself", {{"name", "box"}}));
            // Nothing was copied or moved: box holds only inner, inner is empty, and even a cut
            // leaves box on the clipboard.
            EXPECT_EQ(disk_names(f.start() / "box"), (std::set<std::string>{"inner"}));
            EXPECT_TRUE(disk_names(f.start() / "box" / "inner").empty());
            EXPECT_EQ(f.w().clipboard().paths, (std::vector<fs::path>{f.start() / "box"}));
        }
    }
}

TEST(FileCommands, TrashFolderRestoresAndDeletesOnlyAfterConfirmation) {
    RootFixture f({"a.txt", "b.txt", "c.txt"});
    f.select({"a.txt", "b.txt", "c.txt"});
    f.w().run_command(cmd::TrashSelection{});
    // Navigating to the trash path puts the window in trash-folder mode, where the commands below
    // act differently.
    f.w().run_command(cmd::Navigate{f.trash()});
    ASSERT_TRUE(f.w().in_trash_folder());
    ASSERT_EQ(f.names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    // The trash command asks first and deletes nothing.
    f.select({"a.txt", "b.txt"});
    // Inside the trash, TrashSelection opens a PermanentDelete confirmation instead of deleting
    // anything.
    f.w().run_command(cmd::TrashSelection{});
    ASSERT_TRUE(f.w().modal_panel());
    const ModalPanel& panel = *f.w().modal_panel();
    EXPECT_EQ(panel.confirm, ConfirmKind::PermanentDelete);
    EXPECT_EQ(panel.title, msg("files-permanent-delete-title", {{"count", 2}}));
    EXPECT_EQ(panel.summary, msg("files-permanent-delete-summary", {{"count", 2}}));
    EXPECT_EQ(panel.lines, (std::vector<std::string>{msg("files-permanent-delete-loss")}));
    const std::vector<std::string> expected_paths = {(f.trash() / "a.txt").native(),
                                                     (f.trash() / "b.txt").native()};
    // confirm_paths holds the native paths of the two selected items, the same paths the test then
    // passes to DeletePermanently.
    EXPECT_EQ(panel.confirm_paths, expected_paths);
    // The trash still holds all three items: asking for confirmation deleted nothing.
    EXPECT_EQ(disk_names(f.trash()).size(), 3u);

    f.w().run_command(cmd::DeletePermanently{{f.trash() / "a.txt", f.trash() / "b.txt"}});
    EXPECT_EQ(f.status(), msg("files-permanently-deleted", {{"count", 2}}));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"c.txt"}));
    // A permanent delete removes the item's .trashinfo record as well as the file.
    EXPECT_FALSE(fs::exists(f.tmp / "data" / "Trash" / "info" / "a.txt.trashinfo"));

    f.select({"c.txt"});
    // Restoring puts c.txt back in the start folder, where it was trashed from.
    f.w().run_command(cmd::RestoreFromTrash{});
    EXPECT_EQ(f.status(), msg("files-restored", {{"count", 1}}));
    EXPECT_TRUE(f.names().empty());
    EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"c.txt"}));
    EXPECT_FALSE(f.w().undo_record()); // a restore forgets the undo record
}

TEST(FileCommands, EmptyTrashCountsHiddenEntries) {
    RootFixture f;
    f.w().run_command(cmd::Navigate{f.trash()});
    // On an empty trash, the confirm command only reports that the trash is empty and opens no
    // panel.
    f.w().run_command(cmd::ConfirmEmptyTrash{});
    EXPECT_EQ(f.status(), msg("files-trash-already-empty"));
    EXPECT_FALSE(f.w().modal_panel());

    // Only a hidden item in the trash: the listing is empty, the trash is not.
    write_file(f.start() / ".hidden", "h");
    // The dot name keeps the item out of the listing, but the trash still holds it.
    ASSERT_TRUE(fileops::move_to_trash({f.start() / ".hidden"}));
    f.w().run_command(cmd::Refresh{});
    ASSERT_TRUE(f.names().empty());
    f.w().run_command(cmd::ConfirmEmptyTrash{});
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->confirm, ConfirmKind::EmptyTrash);
    EXPECT_EQ(f.w().modal_panel()->title, msg("files-empty-trash-title"));
    // The summary counts the one hidden item, although the listing shows none.
    EXPECT_EQ(f.w().modal_panel()->summary, msg("files-empty-trash-summary", {{"count", 1}}));
    // The confirmation alone deletes nothing.
    EXPECT_TRUE(fs::exists(f.trash() / ".hidden"));

    f.w().run_command(cmd::EmptyTrash{});
    EXPECT_EQ(f.status(), msg("files-emptied-trash", {{"count", 1}}));
    EXPECT_TRUE(disk_names(f.trash()).empty());
    // Once the trash is emptied, a second EmptyTrash finds nothing to remove.
    f.w().run_command(cmd::EmptyTrash{});
    EXPECT_EQ(f.status(), msg("files-trash-already-empty"));
}

// The Trash place shows the items of the user's trash folders on other volumes with those of
// the home trash; each is restored to its own volume, and Empty Trash empties them all.
TEST(FileCommands, TrashPlaceShowsAndEmptiesTheTrashOfEveryVolume) {
    // A tmpfs mount gives the test a second volume with its own trash folder.
    fileops_test::TmpfsMount volume;
    if (!volume.ok()) {
        GTEST_SKIP() << volume.reason();
    }
    RootFixture f({"home.txt"});
    // The fixture's mounts must know the volume for the Trash place to include that volume's
    // trash.
    f.mounts.add_volume(volume.path());
    write_file(volume.path() / "volume.txt", "on the volume");
    // A single call trashes items from two volumes; volume.txt goes into the volume's own trash
    // folder, not the home trash.
    ASSERT_TRUE(fileops::move_to_trash({f.start() / "home.txt", volume.path() / "volume.txt"}));
    f.w().run_command(cmd::Navigate{f.trash()});
    ASSERT_EQ(f.names(), (std::vector<std::string>{"home.txt", "volume.txt"}));
    // The volume's trash folder is ".Trash-" followed by the numeric user id, with the items kept
    // under "files".
    const fs::path volume_item =
        volume.path() / (".Trash-" + std::to_string(::getuid())) / "files" / "volume.txt";
    // The listed entry points into the volume's trash folder, so a restore can send the item back
    // to that volume.
    EXPECT_EQ(f.w().entries()[f.index_of("volume.txt")].path, volume_item);

    f.select({"volume.txt"});
    f.w().run_command(cmd::RestoreFromTrash{});
    EXPECT_EQ(f.status(), msg("files-restored", {{"count", 1}}));
    EXPECT_EQ(test_support::read_file(volume.path() / "volume.txt"), "on the volume");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"home.txt"}));

    // volume.txt is trashed again so that Empty Trash has items on both volumes.
    ASSERT_TRUE(fileops::move_to_trash({volume.path() / "volume.txt"}));
    f.w().run_command(cmd::ConfirmEmptyTrash{});
    ASSERT_TRUE(f.w().modal_panel());
    // The count of 2 is home.txt plus volume.txt, taken across both trash folders.
    EXPECT_EQ(f.w().modal_panel()->summary, msg("files-empty-trash-summary", {{"count", 2}}));
    f.w().run_command(cmd::EmptyTrash{});
    EXPECT_EQ(f.status(), msg("files-emptied-trash", {{"count", 2}}));
    EXPECT_TRUE(f.names().empty());
    // The volume's trash "files" folder is empty too, not only the home trash.
    EXPECT_TRUE(disk_names(volume_item.parent_path()).empty());
}

TEST(FileCommands, NewFileFromTemplateCopiesAndStartsRenaming) {
    RootFixture f({"Letter.odt"});
    write_file(f.tmp / "Templates" / "Letter.odt", "template");
    // Letter.odt already exists in the start folder, so the copy is named "Letter 2.odt".
    f.w().run_command(cmd::NewFileFromTemplate{f.tmp / "Templates" / "Letter.odt"});
    EXPECT_EQ(f.status(), msg("files-created-file"));
    EXPECT_EQ(test_support::read_file(f.start() / "Letter 2.odt"), "template");
    ASSERT_TRUE(f.w().rename_target());
    EXPECT_EQ(f.w().rename_text(), "Letter 2.odt");

    // A template that does not exist fails; only the message prefix is checked, because the error
    // text comes from the system.
    f.w().run_command(cmd::NewFileFromTemplate{f.tmp / "Templates" / "missing.odt"});
    EXPECT_EQ(f.status().rfind(msg("files-new-file-failed", {{"error", ""}}), 0), 0u);
}

TEST(FileCommands, SidebarTargetIsRememberedWithoutAChange) {
    RootFixture f;
    // The false return goes with a command that only stores the target and leaves the window
    // otherwise unchanged.
    EXPECT_FALSE(f.w().run_command(cmd::SetSidebarTarget{"/srv/place"}));
    EXPECT_EQ(f.w().sidebar_context_target(), std::optional<fs::path>("/srv/place"));
}

TEST(FileCommands, AFullFrameDrawsTheEditorWhereTheViewPutTheRenamedRow) {
    RootFixture f({"a.txt", "b.txt"});
    f.select({"b.txt"});
    f.w().run_command(cmd::BeginRename{});
    morv_ui::State state(f.clock);
    // This sync pushes the rename state into the editor before the frame is laid out.
    f.w().sync(state);

    auto text = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::LayoutTree tree;
    morv_ui::LayoutContext lctx{1.0f, text.get(), &theme};
    // A full frame: build the layout, compute it at 800x600, apply it at the origin, then draw.
    // The renamed row's slot is read back from the view afterwards.
    auto root = f.w().build_layout(tree, lctx);
    ASSERT_TRUE(tree.compute_layout(
        root, {morv_ui::AvailableSpace::definite(800), morv_ui::AvailableSpace::definite(600)}));
    f.w().apply_layout(tree, root, {0, 0});
    morv_ui::Scene scene;
    morv_ui::DrawContext ctx{scene, *text, theme};
    f.w().draw(ctx);

    const auto slot = f.w().file_view_state().rename_rect();
    ASSERT_TRUE(slot);
    // The editor sits exactly in the slot the view gave the renamed row.
    EXPECT_EQ(f.w().rename_input().widget_bounds(), *slot);
    // The row's own name gives way to the editor, which shows the name inside the slot.
    size_t shown = 0;
    // Counts every "b.txt" run. Exactly one, lying inside the slot, means the row's own label was
    // not drawn and only the editor's text was.
    for (const auto* run : scene.text_runs()) {
        if (run->text == "b.txt") {
            ++shown;
            EXPECT_TRUE(slot->contains(run->origin)) << run->origin.x << "," << run->origin.y;
        }
    }
    EXPECT_EQ(shown, 1u);
}
