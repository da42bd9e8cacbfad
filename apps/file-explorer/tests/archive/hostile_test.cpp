// Archives made to hurt the reader: names nested deeper than the system allows, central
// directories claiming gigabytes, too many directory entries, pipes and devices with archive
// names. Each must end in a clear error, in bounded memory and time, with nothing left in the
// destination's folder. The risky calls run in a child process with an address-space limit and
// a deadline, so an allocation sized from the file or a blocking open fails the test instead
// of the machine or the suite.
#include "archive/archive.hpp"
#include "archive/internal.hpp"
#include "archive_fixtures.hpp"
#include "child_process.hpp"
#include "fileops_test_util.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace fe = file_explorer::archive;
using namespace archive_test;

namespace {

const std::string kTooDeep = "archive entry path is nested deeper than the system allows";

child_process::Limits bounded() {
    child_process::Limits limits;
    limits.deadline_seconds = 120;
    limits.address_space = rlim_t{1} << 31; // 2 GiB: far below what the claims would need
    return limits;
}

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Extraction of `archive` into dir/out fails with `error` (any text when empty) and leaves
// the folder as it was; browsing fails too unless `browsable`. Runs in a bounded child.
std::string refused_everywhere(const fs::path& dir, const fs::path& archive,
                               const std::string& error, bool browsable = false) {
    return child_process::run(
        [&]() -> std::string {
            auto before = names_in(dir);
            auto r = fe::extract_archive(archive, dir / "out");
            if (r) {
                return "extraction succeeded";
            }
            if (!error.empty() && r.error() != error) {
                return "extraction error: " + r.error();
            }
            if (r.error().empty()) {
                return "extraction error is empty";
            }
            if (names_in(dir) != before) {
                return "extraction left something behind";
            }
            auto listed = fe::read_archive_entries(archive);
            if (listed.has_value() != browsable) {
                return browsable ? "browsing failed: " + listed.error() : "browsing succeeded";
            }
            if (!browsable && !error.empty() && listed.error() != error) {
                return "browsing error: " + listed.error();
            }
            auto folder = fe::read_archive_folder(archive, "");
            if (folder.has_value() != browsable) {
                return "folder listing disagrees with the entry list";
            }
            return {};
        },
        bounded());
}

// A ZIP whose end record claims a central directory of `cd_size` bytes at offset 0 of a
// sparse file that long: nothing but zeros where the directory should be.
void write_sparse_claim(const fs::path& path, uint64_t cd_size, bool zip64) {
    std::string tail;
    if (zip64) {
        const uint64_t end64 = cd_size;
        put32(tail, 0x06064b50);
        put64(tail, 44);
        put16(tail, 45);
        put16(tail, 45);
        put32(tail, 0);
        put32(tail, 0);
        put64(tail, 1'000'000'000);
        put64(tail, 1'000'000'000);
        put64(tail, cd_size);
        put64(tail, 0);
        put32(tail, 0x07064b50);
        put32(tail, 0);
        put64(tail, end64);
        put32(tail, 1);
    }
    put32(tail, 0x06054b50);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, zip64 ? 0xFFFF : 0xFFFE);
    put16(tail, zip64 ? 0xFFFF : 0xFFFE);
    put32(tail, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(cd_size));
    put32(tail, zip64 ? 0xFFFFFFFFu : 0);
    put16(tail, 0);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(cd_size)),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

// A ZIP that is nothing but a central directory of `count` entries named "n" with the given
// Unix mode (a link or a file), and its end records.
std::string directory_only_zip(uint64_t count, uint32_t mode) {
    std::string cd;
    cd.reserve(count * 47);
    for (uint64_t i = 0; i < count; ++i) {
        put32(cd, 0x02014b50);
        put16(cd, (3 << 8) | 20);
        put16(cd, 20);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0x0021);
        put32(cd, 0);
        put32(cd, 0);
        put32(cd, 0);
        put16(cd, 1);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put32(cd, mode << 16);
        put32(cd, 0);
        cd += "n";
    }
    std::string out = cd;
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, cd.size());
    put64(out, 0);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, cd.size());
    put32(out, 1);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0xFFFF);
    put16(out, 0xFFFF);
    put32(out, 0xFFFFFFFFu);
    put32(out, 0xFFFFFFFFu);
    put16(out, 0);
    return out;
}

} // namespace

TEST(ArchiveHostile, NamesDeeperThanTheSystemAllowsAreClearErrors) {
    struct Case {
        std::string label;
        std::string archive; // file name, which picks the reader
        std::string name;
        std::string error;
    };
    const Case cases[] = {
        {"ZIP name of 28,000 levels", "deep.zip", repeat("a/", 27'999) + "f", kTooDeep},
        {"pax name of 100,000 levels", "deep.tar", repeat("a/", 99'999) + "f", kTooDeep},
        {"gzip pax name of 100,000 levels", "deep.tar.gz", repeat("a/", 99'999) + "f", kTooDeep},
        {"just over the limit on its own", "over.zip", repeat("a/", 2048) + "f", kTooDeep},
        {"a component longer than a name may be", "long.zip", repeat("x", 300) + "/f",
         "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path archive = dir.path / c.archive;
        if (c.archive.ends_with(".zip")) {
            write_file(archive, raw_zip({{"ok.txt", "fine"}, {c.name, "deep"}}));
        } else {
            write_tar(archive, {{"ok.txt", "fine"}, {c.name, "deep"}}, c.archive.ends_with(".gz"));
        }
        EXPECT_EQ(refused_everywhere(dir.path, archive, c.error, c.error == "File name too long"),
                  "");
    }
}

TEST(ArchiveHostile, DeepButPossibleNamesExtractAndAreCleanedUpAfterALaterFailure) {
    TempDir dir;
    // Far more levels than the descriptors the clean-up below may use.
    const std::string deep = repeat("a/", 300) + "f.txt";
    write_file(dir.path / "ok.zip", raw_zip({{deep, "deep"}}));
    auto ok = fe::extract_archive(dir.path / "ok.zip", dir.path / "ok");
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(read_file(dir.path / "ok" / deep), "deep");
    // One byte more than fits below dir/out (where refused_everywhere extracts to).
    // The destination's own path counts towards the limit too.
    const std::string just_too_deep(4095 - (dir.path / "out").native().size(), 'a');
    write_file(dir.path / "edge.zip", raw_zip({{just_too_deep, "x"}}));
    EXPECT_EQ(refused_everywhere(dir.path, dir.path / "edge.zip", kTooDeep, true), "");

    // The same deep tree, then an entry that fails: the hidden working folder holding the
    // tree goes away even with few descriptors to spare.
    write_file(dir.path / "bad.zip", raw_zip({{deep, "deep"}, {"../evil.txt", "x"}}));
    child_process::Limits few_files = bounded();
    few_files.open_files = 64;
    EXPECT_EQ(child_process::run(
                  [&]() -> std::string {
                      auto before = names_in(dir.path);
                      auto r = fe::extract_archive(dir.path / "bad.zip", dir.path / "bad");
                      if (r || r.error() != "archive entry escapes its destination") {
                          return "unexpected outcome";
                      }
                      return names_in(dir.path) == before ? "" : "working folder left behind";
                  },
                  few_files),
              "");
}

TEST(ArchiveHostile, ShortNamesCannotMakeMillionsOfFolders) {
    // A hundred thousand folders made and removed again take minutes on a disk that discards
    // freed blocks: this runs on a private tmpfs.
    fileops_test::TmpfsMount tmpfs;
    if (!tmpfs.ok()) {
        GTEST_SKIP() << tmpfs.reason();
    }
    const fs::path dir = tmpfs.path();
    // 50 chains of 2,001 folders each: each name is short enough, together they would make
    // more folders than one extraction may.
    std::vector<RawZipEntry> entries;
    for (int i = 0; i < 50; ++i) {
        entries.push_back({"d" + std::to_string(i) + "/" + repeat("a/", 2'000) + "f", "x"});
    }
    write_file(dir / "folders.zip", raw_zip(entries));
    EXPECT_EQ(
        refused_everywhere(dir, dir / "folders.zip", "archive creates too many folders", true), "");
}

TEST(ArchiveHostile, HugeCentralDirectoryClaimsAreReadInPieces) {
    struct Case {
        std::string label;
        uint64_t claimed;
        bool zip64;
    };
    const Case cases[] = {
        {"40 GiB zip64 directory", uint64_t{40} << 30, true},
        {"3.75 GiB directory", uint64_t{0xF0000000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path archive = dir.path / "claim.zip";
        write_sparse_claim(archive, c.claimed, c.zip64);
        EXPECT_EQ(refused_everywhere(dir.path, archive, fe::failure_text(fe::ReadFailure::Damaged)),
                  "");
    }
}

TEST(ArchiveHostile, DirectoriesWithTooManyEntriesAreRefusedBeforeTheyAreLoaded) {
    struct Case {
        std::string label;
        uint64_t count;
        uint32_t mode;
    };
    const Case cases[] = {
        {"100,001 files", 100'001, 0100644},
        {"400,001 links", 400'001, 0120777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir.path / "many.zip", directory_only_zip(c.count, c.mode));
        EXPECT_EQ(
            refused_everywhere(dir.path, dir.path / "many.zip", "archive has too many entries"),
            "");
    }
}

TEST(ArchiveHostile, PipesAndDevicesWithArchiveNamesAreRefusedWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path / "pipe.zip").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path / "pipe.tar").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path / "pipe.tar.gz").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path / "device.tar");
    fs::create_symlink("pipe.zip", dir.path / "link-to-pipe.zip");
    write_file(dir.path / "real.zip", raw_zip({{"a.txt", "A"}}));
    fs::create_symlink("real.zip", dir.path / "link-to-real.zip");
    const char* hostile[] = {"pipe.zip", "pipe.tar", "pipe.tar.gz", "device.tar",
                             "link-to-pipe.zip"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            refused_everywhere(dir.path, dir.path / name, "the archive is not a regular file"), "");
    }
    // The "Extract here" flow goes on with the next archive and names the refused one.
    EXPECT_EQ(child_process::run([&]() -> std::string {
                  std::vector<fs::path> selection = {dir.path / "pipe.zip",
                                                     dir.path / "link-to-real.zip"};
                  auto status = fe::extract_archives_here(selection, dir.path);
                  if (status.message_id != "files-archive-extracted-partial") {
                      return "status " + status.message_id;
                  }
                  return read_file(dir.path / "link-to-real" / "a.txt") == "A"
                             ? ""
                             : "the linked archive was not extracted";
              }),
              "");
    // A link to a real archive is browsed as that archive.
    auto listed = fe::read_archive_entries(dir.path / "link-to-real.zip");
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(*listed, (std::vector<fe::ArchiveEntry>{{"a.txt", 1, false}}));
}

TEST(ArchiveHostile, EntryPathBudget) {
    namespace d = file_explorer::archive::detail;
    struct Case {
        size_t prefix;
        size_t path;
        uint64_t names_before;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {0, 4095, 0, ""},
        {0, 4096, 0, kTooDeep},
        {10, 4084, 0, ""},
        {10, 4085, 0, kTooDeep},
        {0, 10, fe::kMaxEntryNameBytes - 10, ""},
        {0, 10, fe::kMaxEntryNameBytes - 9, "archive entry names exceed the safety limit"},
    };
    for (const auto& c : cases) {
        uint64_t names = c.names_before;
        auto r = d::check_entry_path(c.prefix, std::string(c.path, 'a'), names);
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value()) << c.prefix << "+" << c.path;
            EXPECT_EQ(names, c.names_before + c.path);
        } else {
            ASSERT_FALSE(r.has_value()) << c.prefix << "+" << c.path;
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(ArchiveHostile, DataBeforeTheArchiveIsNotMistakenForDamage) {
    // A self-extractor: a program in front, the ZIP's own offsets counted from its start.
    TempDir dir;
    write_file(dir.path / "sfx.zip", "#!/bin/sh\nexit 0\n" + std::string(1000, 'x') +
                                         raw_zip({{"a.txt", "hello"}, {"b/c.txt", "c"}}));
    auto listed = fe::read_archive_entries(dir.path / "sfx.zip");
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(listed->size(), 2u);
    auto extracted = fe::extract_archive(dir.path / "sfx.zip", dir.path / "out");
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(read_file(dir.path / "out" / "b" / "c.txt"), "c");
}
