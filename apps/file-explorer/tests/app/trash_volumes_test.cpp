// The window's Trash beside the trash folders of other volumes: while a mounted volume never
// answers (a FUSE or network mount whose server is gone) the Trash place is listed on the
// window's listing thread, and Empty Trash counts and empties the home trash, leaving that
// volume out; and a volume trash's own folders are never moved to the trash.
#include "root_fixture.hpp"
#include "unanswering_volume.hpp"

#include "fileops/fileops.hpp"

#include <chrono>
#include <thread>

using namespace root_test;
using namespace file_explorer;
using namespace std::chrono_literals;

TEST(TrashVolumes, TheTrashIsListedCountedAndEmptiedWhileAVolumeDoesNotAnswer) {
    TempDir tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "start").c_str()};
    test_support::TestMountTable mounts{tmp / "mounts"};
    const fs::path dead = tmp / "dead";
    fs::create_directories(dead / (".Trash-" + std::to_string(::getuid())) / "files");
    test_support::UnansweringVolume unanswering(dead);
    mounts.add_volume(dead);
    fs::create_directories(tmp / "start");
    write_file(tmp / "start" / "a.txt", "a");
    ASSERT_TRUE(fileops::move_to_trash({tmp / "start" / "a.txt"}));

    auto clock = std::make_shared<morv_base::ManualClock>();
    FileExplorerWidget w(tmp / "config", tmp / "home", morv_ui::UserDirs(), clock,
                         ListingSetup(ListingThread::Worker));
    morv_ui::State state(clock);
    const fs::path trash = tmp / "data" / "Trash" / "files";
    w.run_command(cmd::Navigate{trash});
    for (int i = 0; i < 500 && (w.is_loading() || w.current_folder() != trash); ++i) {
        w.sync(state);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(w.is_loading());
    ASSERT_EQ(w.entries().size(), 1u);
    EXPECT_EQ(w.entries()[0].name, "a.txt");

    w.run_command(cmd::ConfirmEmptyTrash{});
    ASSERT_TRUE(w.modal_panel());
    EXPECT_EQ(w.modal_panel()->summary, msg("files-empty-trash-summary", {{"count", 1}}));
    w.run_command(cmd::EmptyTrash{});
    // The window empties the trash off its thread; the outcome arrives at a later sync.
    for (int i = 0; i < 500 && w.trash_work_running(); ++i) {
        w.sync(state);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(w.trash_work_running());
    EXPECT_EQ(w.status_message().value_or(""), msg("files-emptied-trash", {{"count", 1}}));
    EXPECT_TRUE(disk_names(trash).empty());
}

// Delete on a volume trash's own "info" folder (or "files", or a record in "info") in the
// window: refused with the reason, and the trash keeps every record.
TEST(TrashVolumes, MoveToTrashRefusesATrashsOwnFolders) {
    RootFixture f;
    const fs::path volume = f.tmp / "volume";
    const fs::path trash = volume / (".Trash-" + std::to_string(::getuid()));
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    write_file(trash / "files" / "x.txt", "x");
    write_file(trash / "info" / "x.txt.trashinfo", "[Trash Info]\nPath=x.txt\n");
    f.mounts.add_volume(volume);
    for (const fs::path& part :
         {trash / "info", trash / "files", trash / "info" / "x.txt.trashinfo"}) {
        f.w().run_command(cmd::Navigate{part.parent_path()});
        f.select({part.filename().native()});
        f.w().run_command(cmd::TrashSelection{});
        const std::string reason =
            msg("files-trash-own-part", {{"path", fs::canonical(part).native()}});
        EXPECT_EQ(f.status(), msg("files-delete-failed", {{"error", reason}})) << part;
        EXPECT_TRUE(fs::exists(part)) << part;
    }
}
