// The archive commands of the root: extracting the browsed archive or the selected ones,
// compressing the selection, and the read-only guard while browsing inside an archive.
#include "archive_fixtures.hpp"
#include "root_fixture.hpp"

#include "app/placeholders.hpp"
#include "archive/archive.hpp"
#include "panels/status_line.hpp"

using namespace root_test;
using namespace file_explorer;
using file_explorer::commands::AppCommand;

namespace {

// Two entries, one under trip/, so extracting the whole archive reports a count of 2 even while
// the window shows only trip/.
void write_photos_tar(const fs::path& path) {
    archive_test::write_tar(path, {{"one.jpg", "1"}, {"trip/two.jpg", "2"}}, true);
}

// Holds an explicit docs/ folder entry beside two files, and the extraction tests expect a count
// of 2, so the folder entry is not counted as an extracted file.
void write_zip(const fs::path& path) {
    test_support::write_file(
        path, archive_test::raw_zip(
                  {{"docs/", ""}, {"docs/report.txt", "report"}, {"readme.txt", "hello"}}));
}

} // namespace

// "Photos" already exists, so the extraction goes to "Photos 2". The selected two.jpg does not
// narrow it: the whole archive is extracted and the selection is cleared.
TEST(ArchiveCommands, ExtractingTheBrowsedArchiveBesideATakenNameUsesTheNextNumber) {
    RootFixture f;
    fs::create_directories(f.start() / "Photos");
    write_photos_tar(f.start() / "Photos.tar.gz");
    f.w().run_command(cmd::Navigate{f.start() / "Photos.tar.gz" / "trip"});
    ASSERT_EQ(f.names(), (std::vector<std::string>{"two.jpg"}));
    f.select({"two.jpg"});

    EXPECT_TRUE(f.w().run_command(cmd::ExtractBrowsedArchive{}));
    EXPECT_EQ(f.status(), msg("files-archive-extracted", {{"count", 2}}));
    EXPECT_EQ(test_support::read_file(f.start() / "Photos 2" / "trip" / "two.jpg"), "2");
    // The taken folder is only skipped, never written into.
    EXPECT_TRUE(fs::is_empty(f.start() / "Photos"));
    // The window stays inside the archive, with nothing selected.
    EXPECT_EQ(f.w().current_folder(), f.start() / "Photos.tar.gz" / "trip");
    EXPECT_TRUE(f.w().selection().empty());

    // With "Photos" and "Photos 2" both taken, the next free number is 3.
    f.w().run_command(cmd::ExtractBrowsedArchive{});
    EXPECT_TRUE(fs::is_directory(f.start() / "Photos 3"));

    // Outside an archive there is nothing to extract.
    f.w().run_command(cmd::Navigate{f.start()});
    // The marker shows that the refusal outside an archive leaves the status alone, while
    // run_command returns false for "nothing changed".
    f.w().status_line().set("marker");
    EXPECT_FALSE(f.w().run_command(cmd::ExtractBrowsedArchive{}));
    EXPECT_EQ(f.status(), "marker");
}

// The file starts like a zip but is not one. The failure names the file and the reason, is shown
// as a failure, and leaves no "broken" folder beside it.
TEST(ArchiveCommands, ABrokenBrowsedArchiveReportsTheExtractionError) {
    RootFixture f;
    test_support::write_file(f.start() / "broken.zip", "PK not really");
    f.w().run_command(cmd::Navigate{f.start() / "broken.zip"});
    f.w().run_command(cmd::ExtractBrowsedArchive{});
    EXPECT_EQ(f.status(),
              msg("files-archive-extract-failed",
                  {{"name", "broken.zip"}, {"error", msg("files-reason-archive-not-archive")}}));
    EXPECT_TRUE(f.w().status_line().shows_failure());
    EXPECT_FALSE(fs::exists(f.start() / "broken"));
}

// A broken archive is no count of nothing extracted: the status says that it failed and why,
// in our words, and stays as a failure does; extracted beside a good one, the count stays with
// the failure after it. Browsed, its card gives the same reason.
TEST(ArchiveCommands, ABrokenArchiveSaysItCouldNotBeExtractedAndWhy) {
    RootFixture f;
    test_support::write_file(f.start() / "broken.tar.gz", "just some text\n");
    write_zip(f.start() / "data.zip");
    // The files were written after the fixture listed the folder, so they are listed again before
    // they are selected by name.
    f.w().run_command(cmd::Refresh{});

    f.select({"broken.tar.gz"});
    f.w().run_command(cmd::ExtractSelected{});
    EXPECT_EQ(f.status(), "Could not extract “broken.tar.gz”: the file is not an archive");
    EXPECT_TRUE(f.w().status_line().shows_failure());
    // Nothing was created beside the broken archive.
    EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"broken.tar.gz", "data.zip"}));

    f.select({"broken.tar.gz", "data.zip"});
    f.w().run_command(cmd::ExtractSelected{});
    // data.zip's two files are counted first, and the failure follows in the same status, which
    // still shows as a failure.
    EXPECT_EQ(f.status(), "Extracted 2 files; could not extract “broken.tar.gz” (the file is not "
                          "an archive)");
    EXPECT_TRUE(f.w().status_line().shows_failure());

    f.w().run_command(cmd::Navigate{f.start() / "broken.tar.gz"});
    const auto card = placeholder_texts(f.w());
    ASSERT_TRUE(card && card->error);
    EXPECT_TRUE(card->detail.ends_with("could not be opened: the file is not an archive"))
        << card->detail;
}

// A selection with no archive only prompts. A mixed one extracts data.zip into "data" beside it,
// skips notes.txt, and relists the folder so "data" appears.
TEST(ArchiveCommands, ExtractSelectedExtractsBesideAndRelists) {
    RootFixture f;
    write_zip(f.start() / "data.zip");
    test_support::write_file(f.start() / "notes.txt", "n");
    f.w().run_command(cmd::Refresh{});

    f.select({"notes.txt"});
    f.w().run_command(cmd::ExtractSelected{});
    EXPECT_EQ(f.status(), msg("files-archive-select"));

    f.select({"data.zip", "notes.txt"});
    f.w().run_command(cmd::ExtractSelected{});
    EXPECT_EQ(f.status(), msg("files-archive-extracted", {{"count", 2}}));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"data", "data.zip", "notes.txt"}));
    EXPECT_EQ(test_support::read_file(f.start() / "data" / "docs" / "report.txt"), "report");
}

// Nothing selected gives the prompt. One item takes its stem, so Report.pdf gives Report.zip. A
// taken name gets the next number, "Report 2.zip". Several items give "Archive.zip".
TEST(ArchiveCommands, CompressNamesTheZipAfterItsContent) {
    RootFixture f({"Report.pdf", "b.txt"});
    f.w().run_command(cmd::Compress{});
    EXPECT_EQ(f.status(), msg("files-archive-select-compress"));

    f.select({"Report.pdf"});
    f.w().run_command(cmd::Compress{});
    EXPECT_EQ(f.status(), msg("files-archive-created", {{"name", "Report.zip"}}));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"b.txt", "Report.pdf", "Report.zip"}));

    f.select({"Report.pdf"});
    f.w().run_command(cmd::Compress{});
    EXPECT_EQ(f.status(), msg("files-archive-created", {{"name", "Report 2.zip"}}));

    f.select({"Report.pdf", "b.txt"});
    f.w().run_command(cmd::Compress{});
    EXPECT_EQ(f.status(), msg("files-archive-created", {{"name", "Archive.zip"}}));
    // The result carries either the entries or an error, printed if the listing fails. Both files
    // sit at the archive's root.
    auto listed = archive::read_archive_entries(f.start() / "Archive.zip");
    ASSERT_TRUE(listed) << listed.error();
    std::set<std::string> names;
    for (const auto& e : *listed) {
        names.insert(e.path.native());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Report.pdf", "b.txt"}));
}

TEST(ArchiveCommands, WritingKindsAreRefusedInsideABrowsedArchive) {
    struct Case {
        const char* name;
        AppCommand command;
        bool refused;
        // For an allowed kind: where the window is afterwards and what appeared on disk.
        const char* folder_after = "a.zip/docs";
        const char* written = nullptr;
    };
    // The template path does not exist, yet the case expects the read-only refusal, so the guard
    // answers before the template is looked at. GoUp stays inside the archive at a.zip.
    const std::vector<Case> cases = {
        {"Paste", cmd::Paste{}, true},
        {"Copy", cmd::Copy{}, true},
        {"Cut", cmd::Cut{}, true},
        {"NewFolder", cmd::NewFolder{}, true},
        {"OpenTerminal", cmd::OpenTerminal{}, true},
        {"BeginRename", cmd::BeginRename{}, true},
        {"TrashSelection", cmd::TrashSelection{}, true},
        {"Compress", cmd::Compress{}, true},
        {"ExtractSelected", cmd::ExtractSelected{}, true},
        {"NewFileFromTemplate", cmd::NewFileFromTemplate{"/nonexistent/t.txt"}, true},
        {"GoUp", cmd::GoUp{}, false, "a.zip"},
        {"ExtractBrowsedArchive", cmd::ExtractBrowsedArchive{}, false, "a.zip/docs", "a"},
        {"ShowProperties", cmd::ShowProperties{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so no disk, clipboard or status state carries over
        // between commands.
        RootFixture f({"outside.txt"});
        write_zip(f.start() / "a.zip");
        // Something on the clipboard that a paste would bring in.
        f.select({"outside.txt"});
        // Copying before entering the archive puts something on the clipboard. It is saved so a
        // refused Paste, Copy or Cut can be shown to leave it unchanged.
        f.w().run_command(cmd::Copy{});
        const FileClipboard clipboard = f.w().clipboard();

        const fs::path inside = f.start() / "a.zip" / "docs";
        f.w().run_command(cmd::Navigate{inside});
        ASSERT_EQ(f.status(), "<none>"); // browsing is no attempt to write
        f.select({"report.txt"});
        const auto selection = f.w().selection();
        // The marker lets an allowed command be checked for not showing the read-only message.
        f.w().status_line().set("marker");

        const bool changed = f.w().run_command(c.command);
        std::set<std::string> expected_names = {"a.zip", "outside.txt"};
        if (c.refused) {
            // A refused command still reports a change, because it set the failure status.
            EXPECT_TRUE(changed);
            EXPECT_EQ(f.status(), msg("files-archive-read-only"));
            EXPECT_TRUE(f.w().status_line().shows_failure());
            EXPECT_EQ(f.w().current_folder(), inside);
            EXPECT_EQ(f.w().selection(), selection);
            EXPECT_EQ(f.w().clipboard().paths, clipboard.paths);
            EXPECT_EQ(f.w().clipboard().cut, clipboard.cut);
            // No rename was started and no panel was opened, so the refusal stopped the command
            // before either.
            EXPECT_FALSE(f.w().rename_target());
            EXPECT_FALSE(f.w().modal_panel());
        } else {
            EXPECT_EQ(f.w().current_folder(), f.start() / c.folder_after);
            if (c.written != nullptr) {
                expected_names.insert(c.written);
                EXPECT_EQ(f.status(), msg("files-archive-extracted", {{"count", 2}}));
            }
            // Only checked while still in the browsed folder. GoUp leaves it, so its status is not
            // compared.
            if (f.w().current_folder() == inside) {
                // Not refused: the guard did not touch the status.
                EXPECT_NE(f.status(), msg("files-archive-read-only"));
            }
        }
        // Every case ends with start/ holding the originals, plus the extracted folder only for
        // ExtractBrowsedArchive.
        EXPECT_EQ(disk_names(f.start()), expected_names);
    }
}
