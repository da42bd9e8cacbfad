// Working items in the window's folders: forged transfer records that reach a folder by each
// way they can (written there, inside an extracted ZIP, as a downloaded file, in a workspace
// root the window starts in) never make the recovery that a copy into the folder or a
// listing of it runs remove anything but working items; and archive leftovers of a process
// that died are gone once their folder is listed, while a user's items of the same shape stay.
#include "archive_fixtures.hpp"
#include "forged_transfer_items.hpp"
#include "killed_archive_work.hpp"
#include "root_fixture.hpp"

#include "fileops/fileops.hpp"
#include "remote/remote_worker.hpp"

using root_test::RootFixture;
namespace fs = std::filesystem;
namespace fo = file_explorer::fileops;

namespace {

enum class Delivery { Folder, ExtractedZip, Download, WorkspaceRootAtStart };

const char* label(Delivery d) {
    switch (d) {
    case Delivery::Folder:
        return "written into a folder";
    case Delivery::ExtractedZip:
        return "inside a ZIP the window extracts";
    case Delivery::Download:
        return "saved as downloads";
    case Delivery::WorkspaceRootAtStart:
        return "in the workspace root the window starts in";
    }
    return "";
}

std::vector<std::string> shown(const file_explorer::FileExplorerWidget& widget) {
    std::vector<std::string> out;
    for (const auto& entry : widget.entries()) {
        out.push_back(entry.name);
    }
    return out;
}

} // namespace

TEST(WorkingItems, AForgedRecordRemovesNothingOutsideWorkingItemsWhicheverWayItCame) {
    for (const Delivery delivery : {Delivery::Folder, Delivery::ExtractedZip, Delivery::Download,
                                    Delivery::WorkspaceRootAtStart}) {
        SCOPED_TRACE(label(delivery));
        test_support::TempDir tmp;
        const pid_t pid = forged_test::dead_pid();
        const auto named_tag = forged_test::tag_of(pid, 8);
        const forged_test::Victim victim{tmp / "home"};
        forged_test::make_victim(victim, named_tag);
        const std::string before = forged_test::victim_state(victim, named_tag);
        const fs::path start = tmp / "start";
        fs::create_directories(start);
        const fs::path drop = delivery == Delivery::WorkspaceRootAtStart ? start : start / "pack";
        const auto entries = forged_test::forged_entries(drop, victim, pid, named_tag);
        if (delivery == Delivery::WorkspaceRootAtStart) {
            forged_test::forge_into(drop, entries, victim, pid);
        }
        test_support::ScopedEnv data("XDG_DATA_HOME", (tmp / "data").c_str());
        test_support::ScopedEnv roots("MORV_WORKSPACE_ROOTS", start.c_str());
        file_explorer::FileExplorerWidget window(tmp / "config", tmp / "home-dir",
                                                 morv_ui::UserDirs(),
                                                 std::make_shared<morv_base::ManualClock>());
        ASSERT_EQ(window.current_folder(), start);
        switch (delivery) {
        case Delivery::Folder:
            fs::create_directories(drop);
            forged_test::forge_into(drop, entries, victim, pid);
            break;
        case Delivery::ExtractedZip: {
            std::vector<archive_test::RawZipEntry> zipped;
            for (const auto& entry : entries) {
                zipped.push_back({entry.name, entry.bytes});
            }
            test_support::write_file(start / "pack.zip", archive_test::raw_zip(zipped));
            window.run_command(file_explorer::cmd::Refresh{});
            window.run_command(file_explorer::cmd::ContextSelect{std::nullopt});
            const auto names = shown(window);
            const auto at = std::find(names.begin(), names.end(), "pack.zip");
            ASSERT_NE(at, names.end());
            window.run_command(
                file_explorer::cmd::Click{static_cast<size_t>(at - names.begin()), true, false});
            window.run_command(file_explorer::cmd::ExtractSelected{});
            ASSERT_TRUE(fs::exists(drop / entries.front().name))
                << window.status_message().value_or("");
            break;
        }
        case Delivery::Download:
            fs::create_directories(drop);
            for (const auto& entry : entries) {
                if (entry.name.find('/') != std::string::npos) {
                    continue; // a download is one file
                }
                auto name = file_explorer::remote::download_name("/dav/files/" + entry.name);
                ASSERT_TRUE(name);
                ASSERT_TRUE(file_explorer::remote::save_download(drop, *name, entry.bytes));
            }
            break;
        case Delivery::WorkspaceRootAtStart:
            break;
        }
        EXPECT_EQ(forged_test::victim_state(victim, named_tag), before);
        // A copy into the folder recovers there first; so does listing it.
        test_support::write_file(tmp / "note.txt", "note");
        auto copied = fo::copy_item(tmp / "note.txt", drop);
        ASSERT_TRUE(copied) << copied.error().text;
        window.run_command(file_explorer::cmd::Navigate{drop});
        window.run_command(file_explorer::cmd::Refresh{});
        EXPECT_EQ(window.current_folder(), drop);
        EXPECT_EQ(forged_test::victim_state(victim, named_tag), before);
        EXPECT_TRUE(fs::exists(drop / "note.txt"));
    }
}

TEST(WorkingItems, ListingAFolderRemovesOnlyRecordedArchiveLeftoversOfADeadProcess) {
    // Writers killed elsewhere (each operation sweeps its own folder first), their working
    // items then moved into the shown folder as themselves.
    test_support::TempDir scratch;
    test_support::ScopedEnv state("XDG_STATE_HOME", (scratch / "state").c_str());
    test_support::write_file(scratch / "in.txt", std::string(1 << 16, 'z'));
    test_support::write_file(scratch / "in.zip", archive_test::raw_zip({{"half/file", "half"}}));
    using killed_archive_work::Operation;
    const std::string part = killed_archive_work::killed_mid_way(
        Operation::CreateZip, scratch / "in.txt", scratch / "p" / "Big.zip");
    const std::string extraction = killed_archive_work::killed_mid_way(
        Operation::Extract, scratch / "in.zip", scratch / "x" / "Big");
    ASSERT_FALSE(part.empty());
    ASSERT_FALSE(extraction.empty());
    RootFixture f({"keep.txt"});
    fs::rename(scratch / "p" / part, f.start() / part);
    fs::rename(scratch / "x" / extraction, f.start() / extraction);
    // A user's own items with such names, of processes that run or not: never recorded.
    const pid_t dead = forged_test::dead_pid();
    const std::vector<std::string> users = {
        ".thesis.2023-1.part",
        ".photos.extracting-2023-0",
        ".Old.zip." + std::to_string(dead) + "-0.part",
        ".Old.extracting-" + std::to_string(dead) + "-0",
        ".Live.zip." + std::to_string(::getpid()) + "-0.part",
    };
    for (const auto& name : users) {
        const bool file = name.ends_with(".part");
        test_support::write_file(file ? f.start() / name : f.start() / name / "inside",
                                 "the user's");
    }
    f.w().run_command(file_explorer::cmd::Refresh{});
    EXPECT_FALSE(fs::exists(f.start() / part));
    EXPECT_FALSE(fs::exists(f.start() / extraction));
    for (const auto& name : users) {
        EXPECT_TRUE(fs::exists(f.start() / name)) << name;
    }
    EXPECT_EQ(f.names(), std::vector<std::string>{"keep.txt"});
}
