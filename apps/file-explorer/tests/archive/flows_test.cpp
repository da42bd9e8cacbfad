// The extract-here and compress flows: target naming and the status each run ends with.
#include "archive/archive.hpp"
#include "archive_fixtures.hpp"

namespace fe = file_explorer::archive;
using namespace archive_test;

TEST(ArchiveFlow, ExtractBaseNames) {
    const std::pair<fs::path, std::string> cases[] = {
        {"/x/Photos.tar.gz", "Photos"},
        {"data.zip", "data"},
        {"backup.tgz", "backup.tgz"},
        {"a.tar.gz.gz", "a"},
        {"a.zip.tar", "a"},
        {"a.tar.zip", "a.tar"}, // only the order gz, tar, zip
        {"X.ZIP", "X.ZIP"},
        {"bad\xff.zip", "Archive"},
        {".zip", "Archive"},
    };
    for (const auto& [path, base] : cases) {
        EXPECT_EQ(fe::extract_base_name(path), base) << path;
    }
}

TEST(ArchiveFlow, CompressBaseNames) {
    using Paths = std::vector<fs::path>;
    const std::pair<Paths, std::string> cases[] = {
        {{"/d/report.pdf"}, "report"},
        {{"/d/Photos"}, "Photos"},
        {{"/d/a.tar.gz"}, "a.tar"},
        {{"/d/.bashrc"}, ".bashrc"},
        {{"/d/a", "/d/b"}, "Archive"},
        {{"/d/bad\xff.txt"}, "Archive"},
        {{"/"}, "Archive"},
    };
    for (const auto& [selection, base] : cases) {
        EXPECT_EQ(fe::compress_base_name(selection), base) << selection[0];
    }
}

TEST(ArchiveFlow, ExtractsBesideAnExistingFolderUnderTheNextNumber) {
    TempDir dir;
    write_tar(dir.path / "Photos.tar.gz", {{"one.jpg", "1"}, {"two.jpg", "2"}}, true);
    fs::create_directories(dir.path / "Photos");
    write_file(dir.path / "Photos/old.jpg", "kept");
    write_tar(dir.path / "backup.tgz", {{"b.txt", "b"}}, true);
    write_file(dir.path / "data.zip", raw_zip({{"d.txt", "d"}}));

    const std::vector<fs::path> selection = {dir.path / "Photos.tar.gz", dir.path / "notes.txt",
                                             dir.path / "backup.tgz", dir.path / "data.zip"};
    auto status = fe::extract_archives_here(selection, "/unused");
    // count is the number of files written, not of archives: Photos gives 2, backup.tgz 1 and
    // data.zip 1, so 4, while notes.txt adds nothing. "/unused" is never written to, because each
    // archive is extracted beside itself.
    EXPECT_EQ(status, (fe::FlowStatus{"files-archive-extracted", {{"count", uint64_t{4}}}, true}));
    // "Photos" is already a folder, so the next free name, "Photos 2", is used, and the existing
    // folder's content is left as it was.
    EXPECT_EQ(names_in(dir.path / "Photos 2"), (std::set<std::string>{"one.jpg", "two.jpg"}));
    EXPECT_EQ(names_in(dir.path / "Photos"), std::set<std::string>{"old.jpg"});
    // "backup.tgz" keeps its whole name as the base, and that name is taken by the archive itself,
    // so the folder becomes "backup.tgz 2".
    EXPECT_EQ(read_file(dir.path / "backup.tgz 2/b.txt"), "b");
    EXPECT_EQ(read_file(dir.path / "data/d.txt"), "d");

    // Again: the next free numbers.
    status = fe::extract_archives_here(std::span(selection).first(1), "/unused");
    // "Photos" and "Photos 2" both exist now, so the same archive goes into "Photos 3".
    EXPECT_EQ(status.message_id, "files-archive-extracted");
    EXPECT_TRUE(fs::is_directory(dir.path / "Photos 3"));
}

// The selection is bad.zip, which is not an archive, then evil.zip, whose entry climbs out with
// "..", then good.zip with two files. A failure does not stop the archives after it.
TEST(ArchiveFlow, ExtractReportsEveryFailureAndKeepsGoing) {
    TempDir dir;
    write_file(dir.path / "bad.zip", "this is not a zip file at all");
    write_file(dir.path / "evil.zip", raw_zip({{"../evil.txt", "x"}}));
    write_file(dir.path / "good.zip", raw_zip({{"a.txt", "a"}, {"b/c.txt", "c"}}));
    const std::vector<fs::path> selection = {dir.path / "bad.zip", dir.path / "evil.zip",
                                             dir.path / "good.zip"};
    // Some extracted: the count, then each archive that failed by its name and why.
    const fe::FlowStatus partial{"files-archive-extracted-partial",
                                 {{"count", uint64_t{2}}},
                                 true,
                                 true,
                                 {{"bad.zip", fe::failure_text(fe::ReadFailure::NotAnArchive)},
                                  {"evil.zip", "archive entry escapes its destination"}}};
    // The count is 2 because good.zip's two files were written. Both failures are listed in
    // selection order, each with its own reason.
    EXPECT_EQ(fe::extract_archives_here(selection, dir.path), partial);
    // The failed archives leave no folder and no evil.txt behind; only "good" is new.
    EXPECT_EQ(names_in(dir.path),
              (std::set<std::string>{"bad.zip", "evil.zip", "good.zip", "good"}));

    // None extracted is a failure, not a count of none; nothing changed on disk to list again.
    const fe::FlowStatus one_failed{"files-archive-extract-failed",
                                    {{"name", std::string("bad.zip")},
                                     {"error", fe::failure_text(fe::ReadFailure::NotAnArchive)}},
                                    false,
                                    true};
    // With one archive failing, its name and error become message arguments and there is no
    // separate failure list; the third field is false, as nothing changed on disk.
    EXPECT_EQ(fe::extract_archives_here(std::span(selection).first(1), dir.path), one_failed);
    const fe::FlowStatus both_failed{"files-archive-extract-failed-several",
                                     {{"count", uint64_t{2}}},
                                     false,
                                     true,
                                     {{"bad.zip", fe::failure_text(fe::ReadFailure::NotAnArchive)},
                                      {"evil.zip", "archive entry escapes its destination"}}};
    // With several failing, the message carries their count, 2, and each name and reason is
    // listed.
    EXPECT_EQ(fe::extract_archives_here(std::span(selection).first(2), dir.path), both_failed);
    EXPECT_EQ(names_in(dir.path),
              (std::set<std::string>{"bad.zip", "evil.zip", "good.zip", "good"}));

    // A folder is not an archive, so a selection holding nothing to extract asks the user to
    // select one instead of reporting a failure.
    EXPECT_EQ(fe::extract_archives_here(std::vector<fs::path>{dir.path / "good"}, dir.path),
              (fe::FlowStatus{"files-archive-select", {}, false, true}));
}

TEST(ArchiveFlow, CompressNamesOneFileByItsStemAndSeveralAsArchive) {
    TempDir dir;
    write_file(dir.path / "report.pdf", "%PDF");
    write_file(dir.path / "notes.txt", "notes");
    const std::vector<fs::path> one = {dir.path / "report.pdf"};
    const std::vector<fs::path> two = {dir.path / "report.pdf", dir.path / "notes.txt"};

    auto created = [](std::string name) {
        return fe::FlowStatus{"files-archive-created", {{"name", std::move(name)}}, true};
    };
    // The base is the stem "report". Each later run takes the next free number, so the second run
    // gives "report 2.zip".
    EXPECT_EQ(fe::compress_here(one, dir.path), created("report.zip"));
    EXPECT_EQ(fe::compress_here(one, dir.path), created("report 2.zip"));
    // Two items are named "Archive" whatever their names, and numbering works the same way.
    EXPECT_EQ(fe::compress_here(two, dir.path), created("Archive.zip"));
    EXPECT_EQ(fe::compress_here(two, dir.path), created("Archive 2.zip"));

    auto back = fe::read_archive_entries(dir.path / "Archive.zip");
    ASSERT_TRUE(back.has_value()) << back.error();
    // Entries come back in selection order with their sizes: "%PDF" is 4 bytes and "notes" is 5.
    EXPECT_EQ(*back,
              (std::vector<fe::ArchiveEntry>{{"report.pdf", 4, false}, {"notes.txt", 5, false}}));

    // An empty selection asks for a selection and writes nothing.
    EXPECT_EQ(fe::compress_here({}, dir.path),
              (fe::FlowStatus{"files-archive-select-compress", {}, false, true}));
    const std::vector<fs::path> missing = {dir.path / "gone.txt"};
    // A missing item fails the whole run with the system's error text for a missing file.
    EXPECT_EQ(fe::compress_here(missing, dir.path),
              (fe::FlowStatus{"files-archive-create-failed",
                              {{"error", std::string("No such file or directory")}},
                              false,
                              true}));
    // The failed runs above leave no partial ZIP in the folder.
    EXPECT_EQ(names_in(dir.path),
              (std::set<std::string>{"report.pdf", "notes.txt", "report.zip", "report 2.zip",
                                     "Archive.zip", "Archive 2.zip"}));
}
