// The window's version-history commands: the panel opened from the context menu, previews for
// the selected version only, restore and resolve with their guards, the merge review in its own
// slot and panel, the activity request, the panel's keys and clicks, and the confirm button.
#include "history_fixture.hpp"

#include "history/history_jobs.hpp"
#include "history/history_labels.hpp"
#include "panels/panel_geometry.hpp"

#include <morv_base/digest.hpp>

#include <morv_ui/context_menu.hpp>
#include <sys/xattr.h>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::commands::Id16;
using file_explorer::folder::Bytes32;
using file_explorer::history::ActivityRequest;
using file_explorer::history::digest_hex;
using file_explorer::jobs::MergeReviewKey;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::history_button_rect_activity;
using file_explorer::panels::history_button_rect_compare;
using file_explorer::panels::history_button_rect_restore;
using file_explorer::panels::history_row_rect;
using file_explorer::panels::modal_panel_rect;
using file_explorer::panels::ModalPanel;
using file_explorer::panels::panel_action_button_rect;
using file_explorer::panels::panel_close_box_rect;
using namespace history_test;
using morv_ui::Event;
using morv_ui::Key;

namespace {

std::string attribute(const fs::path& path, const std::string& name) {
    std::string buffer(65536, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), buffer.data(), buffer.size());
    return n < 0 ? std::string("<none>") : buffer.substr(0, static_cast<size_t>(n));
}

// The exact control document a restore is expected to write. The comparison is a plain string
// match, so key order and the absence of spaces matter.
std::string restore_request(const std::string& version) {
    return R"({"schema_version":1,"operation":{"operation":"restore","version_id":")" + version +
           R"("}})";
}

} // namespace

TEST(HistoryCommands, TheContextMenuOpensTheHistoryPanel) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    // The history item's enabled state depends on the selection, so notes.txt is selected before
    // the menu opens.
    r.w().open_context_menu({100, 100});
    // The label is looked up by message id, so the test holds in any language.
    const std::string label = i18n::message("files-version-history");
    const auto& items = r.w().context_menu().items();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const morv_ui::MenuItem& i) { return i.label == label; });
    ASSERT_NE(item, items.end());
    EXPECT_TRUE(item->enabled);
    // Calls the item's callback as a click would. The callback only queues a command;
    // drain_commands runs it and returns true because one ran.
    r.w().context_menu().items()[item - items.begin()].callback->operator()();
    EXPECT_TRUE(r.w().drain_commands());

    ASSERT_TRUE(r.w().modal_panel() && r.w().modal_panel()->history);
    const ModalPanel& panel = *r.w().modal_panel();
    EXPECT_EQ(panel.title, i18n::message_with_args("files-history-title", {{"name", "notes.txt"}}));
    // The summary is expected to count two versions and one head.
    EXPECT_EQ(panel.summary,
              i18n::message_with_args("files-history-summary", {{"versions", 2}, {"heads", 1}}));
    // The open conflict: its line and two hints.
    ASSERT_EQ(panel.lines.size(), 3u);
    EXPECT_EQ(panel.lines[1], i18n::message("files-conflict-resolve-hint"));
    EXPECT_FALSE(panel.confirm);
    EXPECT_EQ(r.history().versions.size(), 2u);
    EXPECT_FALSE(r.history().selected);
    EXPECT_FALSE(r.history().compare);
    // current_text is the file's present content, read when the panel opens.
    EXPECT_EQ(r.history().current_text, "Ship: Monday\n");

    // A file without a record opens nothing.
    r.w().close_panel();
    r.select("plain.txt");
    EXPECT_FALSE(r.w().run_command(cmd::ShowHistory{}));
    EXPECT_FALSE(r.w().modal_panel());
}

TEST(HistoryCommands, APreviewCountsOnlyForTheVersionStillSelected) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    // The preview job for the older version reads its text from this attribute.
    ASSERT_TRUE(records_fixtures::set_attr(r.file(), "user.morv.history-preview." + kOlder,
                                           "Ship: Friday\n"));
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});

    // The older version is row 0. Asking for it selects the row, marks the preview as loading and
    // queues exactly one task.
    r.w().run_command(cmd::PreviewVersion{id16(kOlder)});
    EXPECT_EQ(r.history().selected, 0u);
    EXPECT_TRUE(r.history().preview_loading);
    EXPECT_EQ(r.threads.tasks.size(), 1u);
    // The current version needs no preview; the older one's outcome then no longer applies.
    r.w().run_command(cmd::PreviewVersion{id16(kNewer)});
    EXPECT_EQ(r.threads.tasks.size(), 1u);
    r.finish_jobs();
    EXPECT_EQ(r.history().selected, 1u);
    EXPECT_FALSE(r.history().preview_text);

    // Chosen again, it is asked for again and this time applied.
    r.w().run_command(cmd::PreviewVersion{id16(kOlder)});
    r.w().run_command(cmd::ToggleCompare{});
    r.finish_jobs();
    EXPECT_EQ(r.history().preview_text, "Ship: Friday\n");
    EXPECT_FALSE(r.history().preview_loading);
    EXPECT_TRUE(r.history().compare);
    // Already loaded: choosing it again starts nothing and switches the comparison off.
    r.w().run_command(cmd::PreviewVersion{id16(kOlder)});
    EXPECT_TRUE(r.threads.tasks.empty());
    EXPECT_FALSE(r.history().compare);
    // An id that is not in the list changes nothing.
    EXPECT_FALSE(r.w().run_command(cmd::PreviewVersion{id16(records_fixtures::kConflict)}));
    EXPECT_EQ(r.history().selected, 0u);
}

TEST(HistoryCommands, CompareAndPreviewNeedAHistoryPanel) {
    HistoryRoot r;
    // The shortcuts panel is open, not a history panel, so all three commands are refused and
    // nothing is queued.
    r.w().run_command(cmd::ShowShortcuts{});
    EXPECT_FALSE(r.w().run_command(cmd::ToggleCompare{}));
    EXPECT_FALSE(r.w().run_command(cmd::PreviewVersion{id16(kOlder)}));
    EXPECT_FALSE(r.w().run_command(cmd::ShowActivity{r.file(), id16(kOlder)}));
    EXPECT_FALSE(r.w().modal_panel()->history);
    EXPECT_TRUE(r.threads.tasks.empty());
}

TEST(HistoryCommands, RestoreWritesTheRequestAndOneChangeRunsAtATime) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    // With nothing selected, the restore only asks the user to select a file with history.
    r.w().run_command(cmd::RestoreVersion{id16(kOlder)});
    EXPECT_EQ(r.status(), i18n::message("files-select-file-with-history"));
    EXPECT_TRUE(r.threads.tasks.empty());

    r.select("notes.txt");
    // The restore queues one task and marks the file as the pending history target.
    r.w().run_command(cmd::RestoreVersion{id16(kOlder)});
    EXPECT_EQ(r.status(), i18n::message("files-restoring-version"));
    EXPECT_EQ(r.w().jobs().pending_history_target(), std::optional<fs::path>(r.file()));
    // While that mark is set, both a second restore and a resolve are refused with the pending
    // message, and no second task is queued.
    for (AppCommand second :
         {AppCommand(cmd::RestoreVersion{id16(kNewer)}),
          AppCommand(cmd::ResolveConflict{0, id16(records_fixtures::kConflict), id16(kNewer)})}) {
        r.w().run_command(second);
        EXPECT_EQ(r.status(), i18n::message("files-history-change-pending"));
    }
    EXPECT_EQ(r.threads.tasks.size(), 1u);
    // Finishing the job clears the mark and leaves the control attribute holding the restore
    // request.
    r.finish_jobs();
    EXPECT_EQ(r.status(), i18n::message("files-version-restored"));
    EXPECT_FALSE(r.w().jobs().pending_history_target());
    EXPECT_EQ(attribute(r.file(), "user.morv.history-control"), restore_request(kOlder));
}

TEST(HistoryCommands, ResolveChoosesItsProgressTextByStrategy) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    const Id16 conflict = id16(records_fixtures::kConflict);
    // Strategies 0 to 3 each show their own progress text. Each round is finished before the next
    // starts, because only one change may run at a time.
    struct Case {
        uint8_t strategy;
        std::string progress;
    } cases[] = {
        {0, i18n::message("files-keeping-current")},
        {1, i18n::message("files-applying-other")},
        {2, i18n::message("files-strategy-keep-both")},
        {3, i18n::message("files-merging-versions")},
    };
    for (const auto& c : cases) {
        r.w().run_command(cmd::ResolveConflict{c.strategy, conflict, id16(kNewer)});
        EXPECT_EQ(r.status(), c.progress);
        r.finish_jobs();
        EXPECT_EQ(r.status(), i18n::message("files-conflict-resolved-signed"));
    }
    // The attribute holds the last request written, from strategy 3, which is written as "Merge".
    const std::string word = "\"strategy\":\"Merge\"";
    EXPECT_NE(attribute(r.file(), "user.morv.history-control").find(word), std::string::npos);
    // A strategy this program does not know is refused before anything starts.
    r.w().run_command(cmd::ResolveConflict{4, conflict, id16(kNewer)});
    EXPECT_EQ(r.status(), i18n::message("files-conflict-strategy-unsupported"));
    EXPECT_TRUE(r.threads.tasks.empty());
    EXPECT_FALSE(r.w().jobs().pending_history_target());
}

TEST(HistoryCommands, AWorkerThatCannotStartClearsItsPendingMark) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    // refuse makes starting a worker thread fail, so each job reports its failure through
    // poll_jobs.
    r.threads.refuse = true;
    r.select("notes.txt");
    r.w().run_command(cmd::RestoreVersion{id16(kOlder)});
    // The failed restore clears its pending mark and reports the thread error. It never writes the
    // control attribute.
    r.w().poll_jobs();
    EXPECT_FALSE(r.w().jobs().pending_history_target());
    EXPECT_EQ(r.status(), i18n::message_with_args(
                              "files-history-restore-failed",
                              {{"error", std::string("cannot start a background thread")}}));
    EXPECT_EQ(attribute(r.file(), "user.morv.history-control"), "<none>");

    // A preview that cannot start does not stay marked as loading.
    r.w().run_command(cmd::ShowHistory{});
    r.w().run_command(cmd::PreviewVersion{id16(kOlder)});
    r.w().poll_jobs();
    EXPECT_FALSE(r.history().preview_loading);
    EXPECT_FALSE(r.history().preview_text);

    // A review that cannot start clears its pending key, and the panel falls back to the
    // needs-review summary.
    r.w().run_command(cmd::ReviewMerge{{}, id16(records_fixtures::kConflict), id16(kNewer)});
    r.w().poll_jobs();
    EXPECT_FALSE(r.w().jobs().pending_merge_review());
    EXPECT_EQ(r.w().modal_panel()->summary, i18n::message("files-merge-review-needs-review"));
}

TEST(HistoryCommands, MergeReviewUsesItsOwnSlotAndOffersApplyOnlyWhenSafe) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    const Id16 conflict = id16(records_fixtures::kConflict);
    // The device key is 0xab repeated. The incoming line shows it as twelve hex digits,
    // "abababababab".
    Bytes32 device{};
    device.fill(0xab);
    // The preflight record is stored per conflict id.
    const std::string preflight_name = "user.morv.merge-preflight." + records_fixtures::kConflict;

    struct Case {
        const char* what;
        std::optional<bool> safe; // none: no preflight record
        std::string summary;
        std::string last_line;
    } cases[] = {
        {"missing preflight", std::nullopt, i18n::message("files-merge-review-needs-review"),
         i18n::message("files-merge-review-no-apply")},
        {"safe", true, i18n::message("files-merge-review-safe"),
         i18n::message("files-merge-review-undo")},
        {"not safe", false, i18n::message("files-merge-review-needs-review"),
         i18n::message("files-merge-review-no-apply")},
    };
    for (const auto& c : cases) {
        ::lremovexattr(r.file().c_str(), preflight_name.c_str());
        if (c.safe) {
            auto doc = records_fixtures::preflight();
            doc["safe"] = *c.safe;
            ASSERT_TRUE(records_fixtures::set_attr(r.file(), preflight_name, doc.dump()));
        }
        // The panel opens at once in the checking state, and the pending key pairs the conflict
        // with the incoming version.
        r.w().run_command(cmd::ReviewMerge{device, conflict, id16(kNewer)});
        const ModalPanel& opened = *r.w().modal_panel();
        EXPECT_EQ(opened.title,
                  i18n::message_with_args("files-merge-review-title", {{"name", "notes.txt"}}));
        EXPECT_EQ(opened.summary, i18n::message("files-merge-review-checking"));
        EXPECT_EQ(opened.lines.front(),
                  i18n::message_with_args("files-merge-review-incoming",
                                          {{"device", std::string("abababababab")}}));
        EXPECT_EQ(r.w().jobs().pending_merge_review(),
                  (std::optional<MergeReviewKey>(MergeReviewKey{conflict, id16(kNewer)})));
        // run_all runs the worker but polls nothing, so its outcome waits in a slot until
        // poll_jobs applies it.
        r.threads.run_all();
        // The review's outcome waits in the merge-review slot, never in the history slot.
        EXPECT_TRUE(r.w().jobs().merge_review_slot().holds_value()) << c.what;
        EXPECT_FALSE(r.w().jobs().history_slot().holds_value()) << c.what;
        r.w().poll_jobs();

        const ModalPanel& panel = *r.w().modal_panel();
        EXPECT_EQ(panel.summary, c.summary) << c.what;
        EXPECT_EQ(panel.lines.back(), c.last_line) << c.what;
        // Only a safe preflight offers a confirm button. Its command resolves with strategy 3, the
        // same number that is written as "Merge" above.
        EXPECT_EQ(panel.confirm.has_value(), c.safe == true) << c.what;
        EXPECT_FALSE(r.w().jobs().pending_merge_review());
        if (c.safe == true) {
            EXPECT_EQ(r.w().confirm_command(),
                      (std::optional<AppCommand>(cmd::ResolveConflict{3, conflict, id16(kNewer)})));
        }
        // !c.safe tests whether the optional is empty, so only the missing-preflight case is
        // checked here, not the one with safe set to false.
        if (!c.safe) {
            EXPECT_EQ(panel.lines.front(), i18n::message("files-merge-review-unavailable"));
        }
    }
}

TEST(HistoryCommands, AMergeOutcomeReachesOnlyItsOwnPanel) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    auto doc = records_fixtures::preflight();
    // A preflight as the fixture builds it, with nothing changed. The later review in this test
    // reaches the safe summary with it.
    ASSERT_TRUE(records_fixtures::set_attr(
        r.file(), "user.morv.merge-preflight." + records_fixtures::kConflict, doc.dump()));
    const Id16 conflict = id16(records_fixtures::kConflict);

    // Another panel opened while the review runs: the safe outcome must not turn it into a
    // merge confirmation.
    r.w().run_command(cmd::ReviewMerge{{}, conflict, id16(kNewer)});
    // Opening another panel while the review runs: the safe outcome leaves that panel's title as
    // it is and adds no confirm.
    r.w().run_command(cmd::ShowShortcuts{});
    r.finish_jobs();
    EXPECT_EQ(r.w().modal_panel()->title, i18n::message("files-shortcuts-title"));
    EXPECT_FALSE(r.w().modal_panel()->confirm);

    // Even a review that is still expected when it ends leaves another panel alone (opening a
    // panel forgets the review in flight, so this one starts behind the open panel).
    ModalPanel other;
    other.title = "Other";
    other.summary = "summary";
    // The review is started directly through the jobs after the panel opens, so it is still
    // expected when it finishes. The open panel still keeps its own summary.
    r.w().open_panel(other);
    const MergeReviewKey key{conflict, id16(kNewer)};
    r.w().jobs().start_merge_review(key, [path = r.file(), key] {
        return file_explorer::history::merge_review_job(path, key);
    });
    r.finish_jobs();
    EXPECT_EQ(r.w().modal_panel()->summary, "summary");
    EXPECT_FALSE(r.w().modal_panel()->confirm);

    // Two reviews in a row: the first one's outcome is stale and dropped.
    const Id16 other_version = id16(kOlder);
    // The first review's outcome is produced but not polled. The second command replaces the
    // pending key, so polling drops the first outcome and the panel stays in the checking state
    // until the second one finishes.
    r.w().run_command(cmd::ReviewMerge{{}, conflict, other_version});
    r.threads.run_all();
    r.w().run_command(cmd::ReviewMerge{{}, conflict, id16(kNewer)});
    r.w().poll_jobs(); // the first outcome: its key is no longer pending
    EXPECT_EQ(r.w().modal_panel()->summary, i18n::message("files-merge-review-checking"));
    r.finish_jobs();
    EXPECT_EQ(r.w().modal_panel()->summary, i18n::message("files-merge-review-safe"));
}

TEST(HistoryCommands, ShowActivityKeepsTheRequestAndClosesThePanel) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});
    // The conflict id is not a version, so the request is refused and the panel stays open.
    EXPECT_FALSE(r.w().run_command(cmd::ShowActivity{r.file(), id16(records_fixtures::kConflict)}));
    ASSERT_TRUE(r.w().modal_panel());

    ASSERT_TRUE(r.w().run_command(cmd::ShowActivity{r.file(), id16(kOlder)}));
    EXPECT_FALSE(r.w().modal_panel());
    // take_activity_request moves the request out, so none is left after it.
    const ActivityRequest request = *r.w().take_activity_request();
    EXPECT_FALSE(r.w().activity_request());
    const std::string action = i18n::message("files-history-action-created");
    EXPECT_EQ(request.context.title, action);
    EXPECT_EQ(request.context.kind, "files.entry");
    EXPECT_EQ(request.context.name, "notes.txt");
    EXPECT_EQ(request.context.facet, (std::pair<std::string, std::string>("version", kOlder)));
    EXPECT_EQ(request.label, action + " · notes.txt");
    Bytes32 person{};
    // The fixture's actor key has byte i equal to (7 + i) % 256. The short key is its hex digest,
    // and the hue is that text's FNV-1a hash mod 360, so it lies in 0 to 359.
    for (int i = 0; i < 32; ++i) {
        person[i] = static_cast<uint8_t>((7 + i) % 256); // key32(1) of the fixture
    }
    EXPECT_EQ(request.actor.short_key, digest_hex(person));
    EXPECT_EQ(request.actor.hue, morv_base::fnv1a64(request.actor.short_key) % 360);
    EXPECT_EQ(request.time->time_since_epoch(), std::chrono::milliseconds(1700000000000));
    EXPECT_EQ(request.version_id, id16(kOlder));
}

TEST(HistoryPanelInput, KeysMoveThroughTheVersionsAndRestore) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});

    // send returns true when the panel handles the key. The first Up selects row 0 from no
    // selection, and a second Up stays there.
    EXPECT_TRUE(r.send(Event::key_press(Key::Up)));
    EXPECT_EQ(r.history().selected, 0u); // the first row, and it stays there
    EXPECT_TRUE(r.send(Event::key_press(Key::Up)));
    EXPECT_EQ(r.history().selected, 0u);
    // Two Downs from row 0 stop at row 1, the last row.
    r.send(Event::key_press(Key::Down));
    r.send(Event::key_press(Key::Down));
    EXPECT_EQ(r.history().selected, 1u); // stops at the last
    r.send(Event::text_press("C"));
    EXPECT_FALSE(r.history().compare); // lower-case c only
    r.send(Event::text_press("c"));
    EXPECT_TRUE(r.history().compare);

    // Enter on the current version restores nothing.
    r.send(Event::key_press(Key::Enter));
    EXPECT_FALSE(r.w().jobs().pending_history_target());
    r.send(Event::key_press(Key::Up));
    r.send(Event::key_press(Key::Enter));
    EXPECT_EQ(r.status(), i18n::message("files-restoring-version"));
    r.finish_jobs();
    EXPECT_EQ(attribute(r.file(), "user.morv.history-control"), restore_request(kOlder));
    EXPECT_TRUE(r.w().modal_panel()); // the panel stays for the next choice
}

// Tab and Shift+Tab go round the list of versions and the three buttons in reading order and
// stay in the panel; Enter or Space presses the button the keyboard is on (Show Activity too,
// which no other key reaches), while the arrows still pick versions.
TEST(HistoryPanelInput, TabReachesEveryButtonAndEnterOrSpacePressesIt) {
    using file_explorer::panels::HistoryKeyboard;
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});
    EXPECT_EQ(r.history().keyboard, HistoryKeyboard::Versions);
    const morv_ui::Modifiers shift{.shift = true};
    // From Versions, Tab goes to Activity, Compare, Restore and back to Versions. Shift+Tab walks
    // the same ring backwards.
    for (const HistoryKeyboard part : {HistoryKeyboard::Activity, HistoryKeyboard::Compare,
                                       HistoryKeyboard::Restore, HistoryKeyboard::Versions}) {
        EXPECT_TRUE(r.send(Event::key_press(Key::Tab)));
        EXPECT_EQ(r.history().keyboard, part);
    }
    EXPECT_TRUE(r.send(Event::key_press(Key::Tab, shift)));
    EXPECT_EQ(r.history().keyboard, HistoryKeyboard::Restore);

    // On Compare: Space shows the comparison, Enter hides it again; the arrows pick versions.
    r.send(Event::key_press(Key::Tab, shift));
    ASSERT_EQ(r.history().keyboard, HistoryKeyboard::Compare);
    // The keyboard is on Compare, yet Down still picks a version, here row 0 from no selection.
    r.send(Event::key_press(Key::Down));
    EXPECT_EQ(r.history().selected, 0u);
    // On Compare, Space switches the comparison on and Enter switches it off. Neither key restores
    // anything.
    r.send(Event::key_press(Key::Space));
    EXPECT_TRUE(r.history().compare);
    r.send(Event::key_press(Key::Enter));
    EXPECT_FALSE(r.history().compare);
    EXPECT_FALSE(r.w().jobs().pending_history_target());

    // On Restore: Enter restores the selected (older) version.
    r.send(Event::key_press(Key::Tab));
    ASSERT_EQ(r.history().keyboard, HistoryKeyboard::Restore);
    r.send(Event::key_press(Key::Enter));
    EXPECT_TRUE(r.w().jobs().pending_history_target());
    r.finish_jobs();
    EXPECT_EQ(attribute(r.file(), "user.morv.history-control"), restore_request(kOlder));

    // On Show Activity: Enter asks for the selected version's activity.
    r.send(Event::key_press(Key::Tab, shift));
    r.send(Event::key_press(Key::Tab, shift));
    ASSERT_EQ(r.history().keyboard, HistoryKeyboard::Activity);
    r.send(Event::key_press(Key::Enter));
    EXPECT_FALSE(r.w().modal_panel());
    ASSERT_TRUE(r.w().activity_request());
    EXPECT_EQ(r.w().activity_request()->version_id, id16(kOlder));
}

TEST(HistoryPanelInput, ClicksHitRowsAndButtonsWhereTheyAreDrawn) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});
    // Points are the centres of the rects the geometry functions give for an 800 by 600 area.
    const morv_ui::Rect bounds{0, 0, 800, 600};
    const auto& panel = r.w().modal_panel();
    // A missing rect fails the expectation but returns the origin, so the test goes on.
    auto centre = [](const std::optional<morv_ui::Rect>& rect) {
        EXPECT_TRUE(rect);
        return rect ? rect->center() : morv_ui::Point{};
    };
    auto click = [&](morv_ui::Point p) {
        return r.send(Event::pointer_press(p.x, p.y));
    };

    // Row 1 is the current version, so Restore does nothing there. After row 0 is selected,
    // Restore starts a job.
    click(centre(history_row_rect(bounds, panel, 1)));
    EXPECT_EQ(r.history().selected, 1u);
    click(centre(history_button_rect_compare(bounds, panel)));
    EXPECT_TRUE(r.history().compare);
    // Restore on the current version does nothing.
    click(centre(history_button_rect_restore(bounds, panel)));
    EXPECT_FALSE(r.w().jobs().pending_history_target());

    click(centre(history_row_rect(bounds, panel, 0)));
    EXPECT_EQ(r.history().selected, 0u);
    click(centre(history_button_rect_restore(bounds, panel)));
    EXPECT_TRUE(r.w().jobs().pending_history_target());

    // Show Activity closes the panel and leaves a request for the selected older version.
    click(centre(history_button_rect_activity(bounds, panel)));
    EXPECT_FALSE(r.w().modal_panel());
    ASSERT_TRUE(r.w().activity_request());
    EXPECT_EQ(r.w().activity_request()->version_id, id16(kOlder));
}

TEST(HistorySemanticActions, VersionNodesPreviewAndButtonsActOnTheSelection) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    using morv_ui::SemanticAction;
    using morv_ui::SemanticActionKind;
    // The default action acts like a press.
    const auto act = SemanticAction::of(SemanticActionKind::Default);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});

    // The buttons need a selected version.
    for (const char* button :
         {"files-history-show-activity", "files-history-compare", "files-history-restore"}) {
        EXPECT_FALSE(r.w().perform_semantic_action(button, act)) << button;
    }
    // A version node: only a UUID after the prefix, and only activate, focus or select.
    const std::string older = "files-history-version:" + kOlder;
    const std::string newer = "files-history-version:" + kNewer;
    for (const std::string& bad :
         {std::string("files-history-version:"), std::string("files-history-version:not-a-uuid"),
          "files-history-version:" + kOlder + "0"}) {
        EXPECT_FALSE(r.w().perform_semantic_action(bad, act)) << bad;
    }
    // A context-menu action on a version node is refused and selects nothing.
    EXPECT_FALSE(r.w().perform_semantic_action(
        older, SemanticAction::of(SemanticActionKind::ShowContextMenu)));
    EXPECT_FALSE(r.history().selected);
    // The panel is reopened each round so the selection starts empty. Focus and Select each select
    // the version.
    for (auto kind : {SemanticActionKind::Focus, SemanticActionKind::Select}) {
        r.w().close_panel();
        r.w().run_command(cmd::ShowHistory{});
        EXPECT_TRUE(r.w().perform_semantic_action(newer, SemanticAction::of(kind)));
        EXPECT_EQ(r.history().selected, 1u);
    }

    // The current version is selected: compare toggles, restore does nothing.
    EXPECT_FALSE(r.w().perform_semantic_action("files-history-compare",
                                               SemanticAction::of(SemanticActionKind::Focus)));
    EXPECT_TRUE(r.w().perform_semantic_action("files-history-compare", act));
    EXPECT_TRUE(r.history().compare);
    // Restore on the current version is refused and starts no job.
    EXPECT_FALSE(r.w().perform_semantic_action("files-history-restore", act));
    EXPECT_FALSE(r.w().jobs().pending_history_target());

    // Activating the older node selects it. Restore then starts a job, and Show Activity closes
    // the panel with a request for that version.
    EXPECT_TRUE(r.w().perform_semantic_action(older, act));
    EXPECT_EQ(r.history().selected, 0u);
    EXPECT_TRUE(r.w().perform_semantic_action("files-history-restore", act));
    EXPECT_EQ(r.w().jobs().pending_history_target(), std::optional<fs::path>(r.file()));
    EXPECT_TRUE(r.w().perform_semantic_action("files-history-show-activity", act));
    EXPECT_FALSE(r.w().modal_panel());
    ASSERT_TRUE(r.w().activity_request());
    EXPECT_EQ(r.w().activity_request()->version_id, id16(kOlder));
    // Without the panel the buttons do nothing.
    EXPECT_FALSE(r.w().perform_semantic_action("files-history-compare", act));
}

TEST(PanelInput, TheCloseBoxClosesWhereItIsDrawn) {
    HistoryRoot r;
    const morv_ui::Rect bounds{0, 0, 800, 600};
    r.w().run_command(cmd::ShowShortcuts{});
    const morv_ui::Rect box = panel_close_box_rect(modal_panel_rect(bounds, *r.w().modal_panel()));
    // Just outside the box, inside the panel: the panel stays.
    for (morv_ui::Point p : {morv_ui::Point{box.left - 1, box.top + 5},
                             morv_ui::Point{box.left + 5, box.bottom + 1}}) {
        r.send(Event::pointer_press(p.x, p.y));
        EXPECT_TRUE(r.w().modal_panel());
    }
    // The box's top-left corner and a point half a unit inside its bottom-right corner both close
    // the panel. The panel is reopened before each click.
    for (morv_ui::Point p :
         {morv_ui::Point{box.left, box.top}, morv_ui::Point{box.right - 0.5, box.bottom - 0.5}}) {
        r.w().run_command(cmd::ShowShortcuts{});
        r.send(Event::pointer_press(p.x, p.y));
        EXPECT_FALSE(r.w().modal_panel());
    }
}

TEST(PanelInput, TheEmptyTrashConfirmationClosesThePanelThenEmpties) {
    HistoryRoot r;
    r.select("plain.txt");
    r.w().run_command(cmd::TrashSelection{});
    // The trash folder the test expects under the fixture's data folder; trashing the file must
    // have put it there.
    const fs::path trash = r.tmp / "data" / "Trash" / "files";
    ASSERT_TRUE(fs::exists(trash / "plain.txt"));
    r.w().navigate_to(trash);
    // Asking to empty the Trash opens a confirmation panel whose confirm command is EmptyTrash.
    r.w().run_command(cmd::ConfirmEmptyTrash{});
    ASSERT_TRUE(r.w().modal_panel());
    EXPECT_EQ(r.w().modal_panel()->confirm, ConfirmKind::EmptyTrash);
    EXPECT_EQ(r.w().confirm_command(), std::optional<AppCommand>(cmd::EmptyTrash{}));

    const morv_ui::Rect bounds{0, 0, 800, 600};
    const auto button = panel_action_button_rect(bounds, r.w().modal_panel());
    ASSERT_TRUE(button);
    // Pressing the action button closes the panel and then empties the Trash. The window shows the
    // Trash, so its entry list ends up empty.
    EXPECT_TRUE(r.send(Event::pointer_press(button->center().x, button->center().y)));
    EXPECT_FALSE(r.w().modal_panel());
    EXPECT_FALSE(fs::exists(trash / "plain.txt"));
    EXPECT_TRUE(r.w().entries().empty());
}
