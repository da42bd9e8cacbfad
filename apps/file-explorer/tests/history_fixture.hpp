/*
 * A shared root fixture: HistoryRoot points the data, workspace-roots and identities environment
 * variables into a temporary folder, writes the two files, attaches the history record as a user
 * attribute, then builds the widget with a manual clock. It swaps the widget's background jobs
 * onto ManualThreads before navigating, so every job started from then on waits in a queue until
 * finish_jobs runs them in start order and polls the widget. Tests can therefore look at pending
 * state between starting an action and finishing it. The remaining helpers find rows by name,
 * click, send events, and read the status line and the open history panel. SKIP_WITHOUT_ATTRIBUTES
 * ends a test early when the attribute could not be set.
 */
#pragma once
// A root widget over a workspace folder whose file `notes.txt` carries a history record: two
// versions (the older one created, the newer one edited and current) and an open conflict
// between them. Background jobs run only when the test says so, and the widget is laid out at
// 800 x 600.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "records_fixtures.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace history_test {

namespace fs = std::filesystem;
using file_explorer::FileExplorerWidget;
using records_fixtures::ojson;

// Version ids from the records fixtures: kOlder is the first version in the record and kNewer the
// second.
inline const std::string kOlder = records_fixtures::kVersionA;
inline const std::string kNewer = records_fixtures::kVersionB;

// The parse result is dereferenced without a check, so callers must pass text that parses as an
// id.
inline file_explorer::commands::Id16 id16(const std::string& text) {
    return *morv_base::parse_uuid(text);
}

// Threads that run only when the test asks, in the order they were started.
struct ManualThreads {
    // Started tasks, kept in the order they were started, until run_all takes them.
    std::vector<std::function<void()>> tasks;
    // While set, the starter returns false and drops the task, so tests can make starting a thread
    // fail.
    bool refuse = false;
    file_explorer::jobs::ThreadStarter starter() {
        return [this](std::function<void()> task) {
            if (refuse) {
                return false;
            }
            tasks.push_back(std::move(task));
            return true;
        };
    }
    void run_all() {
        // The queue is moved out before running, so a task that starts another job adds it to the
        // fresh queue, where it waits for the next run_all instead of running in this pass.
        auto taken = std::move(tasks);
        tasks.clear();
        for (auto& t : taken) {
            t();
        }
    }
};

// The newer version names the older one as its parent and differs from it in provenance,
// timestamp, content hash and actor person; it is the only head, the totals say 2 versions,
// nothing is truncated, and there is one conflict.
inline ojson history_record() {
    ojson older = records_fixtures::version(kOlder);
    older["provenance"] = "Create";
    ojson newer = records_fixtures::version(kNewer);
    newer["provenance"] = "Edit";
    newer["parents"] = {kOlder};
    newer["timestamp_ms"] = 1700086400000;
    newer["content_hash"] = records_fixtures::key32(9);
    newer["actor"]["person"] = records_fixtures::key32(5);
    return ojson{{"schema_version", 1},
                 {"record_id", records_fixtures::kRecord},
                 {"total_versions", 2},
                 {"versions_truncated", false},
                 {"heads", {kNewer}},
                 {"versions", {older, newer}},
                 {"conflicts_truncated", false},
                 {"conflicts", {records_fixtures::conflict()}}};
}

// Members are built in declaration order: tmp exists before the ScopedEnv members use its paths,
// and all three variables are set before the constructor body creates the widget; in reverse
// order, the widget is destroyed before the variables are restored and the folder is removed.
struct HistoryRoot {
    test_support::TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    test_support::ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    test_support::ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "ws").c_str()};
    // The identities file is never written by this fixture.
    test_support::ScopedEnv people{"MORV_TRUSTED_IDENTITIES", (tmp / "nobody.json").c_str()};
    ManualThreads threads;
    std::unique_ptr<FileExplorerWidget> widget;
    // Holds whether the history attribute could be set on notes.txt; tests check it through
    // SKIP_WITHOUT_ATTRIBUTES.
    bool attributes = true;

    HistoryRoot() {
        fs::create_directories(tmp / "ws");
        test_support::write_file(file(), "Ship: Monday\n");
        test_support::write_file(tmp / "ws" / "plain.txt", "no history");
        // A file system that keeps no user attributes leaves this false, and the rest of the setup
        // still runs.
        attributes =
            records_fixtures::set_attr(file(), "user.morv.history", history_record().dump());
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), clock);
        // The jobs are replaced before navigate_to, so any job that the navigation starts is
        // queued on ManualThreads.
        widget->jobs() = file_explorer::jobs::BackgroundJobs({}, threads.starter());
        widget->navigate_to(tmp / "ws");
        layout();
    }
    FileExplorerWidget& w() { return *widget; }
    fs::path file() const { return tmp / "ws" / "notes.txt"; }

    // Lays the widget out with the fixed-advance renderer, scale 1 and the dark theme, at 800 x
    // 600 unless told otherwise; a failed layout ends only this helper, through ASSERT_TRUE, and
    // the structure-dirty flag is cleared afterwards.
    void layout(float width = 800, float height = 600) {
        morv_ui::LayoutTree tree;
        auto text = morv_ui::TextRenderer::fixed_advance();
        morv_ui::Theme theme = morv_ui::Theme::dark();
        morv_ui::LayoutContext ctx{1.0f, text.get(), &theme};
        auto root = widget->build_layout(tree, ctx);
        ASSERT_TRUE(tree.compute_layout(root, {morv_ui::AvailableSpace::definite(width),
                                               morv_ui::AvailableSpace::definite(height)}));
        widget->apply_layout(tree, root, {0, 0});
        widget->take_structure_dirty();
    }
    bool send(const morv_ui::Event& e) {
        morv_ui::EventContext ctx;
        widget->handle_event(e, ctx);
        return ctx.handled;
    }
    // A linear search by name; when the name is missing it records a failure and returns 0, so the
    // test goes on against the first row.
    size_t row_of(std::string_view name) const {
        const auto& entries = widget->entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    // Selects the entry alone (it takes the focus).
    void select(std::string_view name) {
        widget->run_command(file_explorer::cmd::Click{row_of(name), true, false});
    }
    // Runs the started jobs and lets the window take their outcomes.
    void finish_jobs() {
        threads.run_all();
        widget->poll_jobs();
    }
    std::string status() const { return widget->status_message().value_or("<none>"); }
    const file_explorer::panels::HistoryPanelState& history() const {
        // Both the modal panel and its history are dereferenced unchecked, so this is only valid
        // while a history panel is open.
        return *widget->modal_panel()->history;
    }
};

// Expands to an if statement whose GTEST_SKIP returns from the test body, so it must be used
// inside a test that returns void.
#define SKIP_WITHOUT_ATTRIBUTES(root)                                                              \
    if (!(root).attributes) {                                                                      \
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";             \
    }

} // namespace history_test
