// The window's Trash while a mounted volume never answers (a FUSE or network mount whose
// server is gone): the Trash place is listed on the window's listing thread, and Empty Trash
// counts and empties the home trash, leaving that volume out.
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
    EXPECT_EQ(w.status_message().value_or(""), msg("files-emptied-trash", {{"count", 1}}));
    EXPECT_TRUE(disk_names(trash).empty());
}
