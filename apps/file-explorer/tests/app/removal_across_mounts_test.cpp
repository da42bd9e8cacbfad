// Removing a tree never empties another file system mounted inside it: neither the sweep of
// archive leftovers that showing a folder runs (a leftover holding a bind mount of the user's
// data) nor Empty Trash (a trashed folder holding one). The mount is left in place, and so is
// the folder that holds it.
#include "app/files_app.hpp"
#include "archive_fixtures.hpp"
#include "fileops/fileops.hpp"
#include "killed_archive_work.hpp"
#include "private_mounts.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

TEST(RemovalAcrossMounts, TheLeftoverSweepAndEmptyTrashLeaveAMountInsideAlone) {
    enum class Route { ShowingTheFolder, EmptyTrash };
    for (const Route route : {Route::ShowingTheFolder, Route::EmptyTrash}) {
        SCOPED_TRACE(route == Route::ShowingTheFolder ? "showing the folder" : "Empty Trash");
        test_support::TempDir tmp;
        test_support::ScopedEnv state("XDG_STATE_HOME", (tmp / "state").c_str());
        test_support::ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data-home").c_str());
        const fs::path data = tmp / "Data";
        test_support::write_file(data / "deep" / "precious", "precious");
        const fs::path shown = tmp / "shown";
        fs::path holder;
        if (route == Route::ShowingTheFolder) {
            test_support::write_file(tmp / "in.zip", archive_test::raw_zip({{"a.txt", "a"}}));
            const std::string leftover = killed_archive_work::killed_mid_way(
                killed_archive_work::Operation::Extract, tmp / "in.zip", shown / "Photos");
            ASSERT_FALSE(leftover.empty());
            holder = shown / leftover;
        } else {
            fs::create_directories(tmp / "old");
            const auto trashed = file_explorer::fileops::move_to_trash({tmp / "old"});
            ASSERT_TRUE(trashed) << trashed.error().text;
            holder = trashed->front();
        }
        fs::create_directories(holder / "mnt");
        test_support::write_file(holder / "beside", "removable");
        RUN_WITH_PRIVATE_MOUNTS([&]() -> std::string {
            if (auto failed = private_mounts::bind(data, holder / "mnt"); !failed.empty()) {
                return failed;
            }
            if (route == Route::ShowingTheFolder) {
                (void)file_explorer::list_folder_or_archive(shown);
            } else {
                (void)file_explorer::fileops::empty_trash();
            }
            return fs::exists(data / "deep" / "precious") ? "" : "the mounted data was removed";
        });
        EXPECT_TRUE(fs::exists(data / "deep" / "precious"));
        EXPECT_TRUE(fs::exists(holder / "mnt"));
        EXPECT_FALSE(fs::exists(holder / "beside")); // the rest went
    }
}
