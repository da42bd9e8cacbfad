// The trash operations that may hold many items run as trash work: in the window (which lists
// on its worker) off its thread, so that a program that starts one gets its answer at once and
// collects the outcome later.
#include "root_fixture.hpp"

#include "actions/addresses.hpp"
#include "fileops/fileops.hpp"

#include <nlohmann/json.hpp>

#include <morv_ui/context.hpp>

#include <thread>

using namespace root_test;
using namespace file_explorer;

namespace {

using Kind = morv_ui::StartOutcome::Kind;

morv_ui::OperationId op(uint8_t n) {
    morv_ui::OperationId id{};
    id[0] = n;
    return id;
}

// A root that lists and works on its worker thread, as the window does, over a trash of
// a.txt, b.txt and c.txt.
struct WorkerRoot {
    TempDir tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "none").c_str()};
    test_support::TestMountTable mounts{tmp / "mounts"};
    std::unique_ptr<FileExplorerWidget> widget;
    morv_ui::State state{morv_base::system_clock()};

    WorkerRoot() {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            write_file(tmp / "start" / name, name);
        }
        EXPECT_TRUE(fileops::move_to_trash(
            {tmp / "start" / "a.txt", tmp / "start" / "b.txt", tmp / "start" / "c.txt"}));
        widget = std::make_unique<FileExplorerWidget>(
            tmp / "config", tmp / "home", morv_ui::UserDirs(), morv_base::system_clock(),
            ListingSetup(ListingThread::Worker));
        widget->navigate_to(trash());
        EXPECT_TRUE(sync_until([&] { return widget->entries().size() == 3; }));
    }
    ~WorkerRoot() {
        sync_until([&] { return !widget->trash_work_running(); });
    }
    fs::path trash() const { return tmp / "data" / "Trash" / "files"; }
    template <class Done> bool sync_until(Done done) {
        for (int i = 0; i < 1000; ++i) {
            widget->sync(state);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST(TrashWork, AProgramStartsItAndCollectsTheOutcomeLater) {
    const struct {
        const char* what;
        std::string action;
        std::string payload;
        std::string status;
        std::set<std::string> back_in_start;
    } cases[] = {
        {"empty",
         "files.folder-command",
         "\"empty-trash\"",
         msg("files-emptied-trash", {{"count", 3}}),
         {}},
        {"restore", "files.entry-command", "", msg("files-restored", {{"count", 1}}), {"a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerRoot r;
        std::string payload = c.payload;
        if (payload.empty()) {
            payload = nlohmann::json(std::vector<std::string>{
                                         "restore", actions::entry_address(r.trash() / "a.txt")})
                          .dump();
        }
        const auto started = r.widget->start_resource_operation(op(1), {1, c.action, payload, {}});
        EXPECT_EQ(started.kind, Kind::Started);
        std::optional<morv_ui::FinishedOperation> done;
        EXPECT_TRUE(
            r.sync_until([&] { return (done = r.widget->poll_resource_operation(op(1))); }));
        ASSERT_TRUE(done);
        EXPECT_FALSE(done->result.refused);
        EXPECT_EQ(disk_names(r.tmp / "start"), c.back_in_start);
        EXPECT_EQ(r.widget->status_message(), std::optional<std::string>(c.status));
    }
}

// Items trashed while an undo runs keep their own undo: the undo, when it ends, forgets only
// the record it brought back.
TEST(TrashWork, ItemsTrashedDuringAnUndoCanBeUndoneAfterIt) {
    WorkerRoot r;
    write_file(r.tmp / "start" / "d.txt", "d");
    write_file(r.tmp / "start" / "e.txt", "e");
    ASSERT_TRUE(r.widget->trash_items({r.tmp / "start" / "d.txt"}));
    ASSERT_TRUE(r.widget->undo_trash());
    ASSERT_TRUE(r.widget->trash_work_running());
    ASSERT_TRUE(r.widget->trash_items({r.tmp / "start" / "e.txt"}));
    const auto newer = r.widget->undo_record();
    EXPECT_TRUE(r.sync_until([&] { return !r.widget->trash_work_running(); }));
    EXPECT_EQ(disk_names(r.tmp / "start"), (std::set<std::string>{"d.txt"}));
    ASSERT_TRUE(newer);
    EXPECT_EQ(r.widget->undo_record(), newer);
}

} // namespace
