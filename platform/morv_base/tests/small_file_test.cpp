// The bounded reader of small files: regular files only (a link followed only when asked),
// never blocking on a pipe, never reading past the cap.
#include <morv_base/small_file.hpp>
#include <morv_base/unique_fd.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using morv_base::FinalLink;
using morv_base::read_small_file;
using Kind = morv_base::SmallFileError::Kind;

// Each path below is read with a 64-byte cap. "plain" holds 12 bytes and "large" holds 100, so
// only "large" goes over the cap.
TEST(SmallFile, ReadsRegularFilesAndRefusesEverythingElse) {
    test_support::TempDir tmp;
    test_support::write_file(tmp / "plain", "twelve bytes");
    test_support::write_file(tmp / "large", std::string(100, 'x'));
    std::filesystem::create_symlink(tmp / "plain", tmp / "link-to-plain");
    // The link points at a character device, so following it must end in NotRegular instead of
    // reading zeros until the cap.
    std::filesystem::create_symlink("/dev/zero", tmp / "link-to-zero");
    // Nothing ever opens this fifo for writing, so the case below only passes if the reader
    // returns without waiting for a writer.
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp / "folder");

    // When bytes is set, the read must succeed with exactly those bytes. Otherwise kind must
    // match, and the error number is compared only when it is not 0.
    struct Case {
        const char* name;
        FinalLink link;
        std::optional<std::string> bytes; // else the kind of failure
        Kind kind = Kind::Unreadable;
        int error = 0;
    };
    // Refusing a final link fails with ELOOP and reports Unreadable, whatever the link points at.
    // So "link-to-zero" fails with ELOOP under Refuse and with NotRegular under Follow.
    const Case cases[] = {
        {"plain", FinalLink::Refuse, "twelve bytes"},
        {"plain", FinalLink::Follow, "twelve bytes"},
        {"link-to-plain", FinalLink::Follow, "twelve bytes"},
        {"link-to-plain", FinalLink::Refuse, std::nullopt, Kind::Unreadable, ELOOP},
        {"link-to-zero", FinalLink::Follow, std::nullopt, Kind::NotRegular},
        {"link-to-zero", FinalLink::Refuse, std::nullopt, Kind::Unreadable, ELOOP},
        {"fifo", FinalLink::Follow, std::nullopt, Kind::NotRegular}, // no writer: no wait
        {"folder", FinalLink::Follow, std::nullopt, Kind::NotRegular},
        {"large", FinalLink::Follow, std::nullopt, Kind::TooLarge},
        {"missing", FinalLink::Follow, std::nullopt, Kind::Missing, ENOENT},
    };
    for (const auto& c : cases) {
        auto read = read_small_file(tmp / c.name, 64, c.link);
        if (c.bytes) {
            // ASSERT ends the whole test at the first unexpected failure and prints that case's
            // name and error text.
            ASSERT_TRUE(read) << c.name << ": " << read.error().text();
            EXPECT_EQ(*read, *c.bytes) << c.name;
            continue;
        }
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().kind, c.kind) << c.name;
        if (c.error != 0) {
            EXPECT_EQ(read.error().error, c.error) << c.name;
        }
    }
    // The error texts are fixed strings, and the size message includes the cap that was passed.
    EXPECT_EQ(read_small_file(tmp / "large", 64, FinalLink::Follow).error().text(),
              "larger than 64 bytes");
    EXPECT_EQ(read_small_file(tmp / "fifo", 64, FinalLink::Follow).error().text(),
              "not a regular file");
    // Exactly the cap is still read.
    EXPECT_EQ(read_small_file(tmp / "large", 100, FinalLink::Follow)->size(), 100u);
}

// The cap here is 8 << 20 = 8388608 bytes. The test expects the whole table to be read even though
// the kernel reports its size as zero, and the root mount's " / " field proves the content
// arrived.
TEST(SmallFile, ReadsTheKernelsTablesThatClaimSizeZero) {
    auto table = read_small_file("/proc/self/mountinfo", 8 << 20, FinalLink::Follow);
    ASSERT_TRUE(table) << table.error().text();
    EXPECT_NE(table->find(" / "), std::string::npos);
}

// In an open folder: the same rules, and where only our own file is taken, another user's is
// refused (the check needs root to give a file away).
TEST(SmallFile, ReadsAtAFolderAndTakesOnlyOurOwnWhenAsked) {
    using morv_base::FileOwner;
    using morv_base::read_small_file_at;
    test_support::TempDir tmp;
    test_support::write_file(tmp / "ours", "ours");
    test_support::write_file(tmp / "theirs", "theirs");
    std::filesystem::create_symlink(tmp / "ours", tmp / "link");
    // UniqueFd holds the folder descriptor for the whole test. O_DIRECTORY makes the open fail if
    // the path is not a folder.
    const morv_base::UniqueFd folder(
        ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    const int dir = folder.get();
    EXPECT_EQ(read_small_file_at(dir, "ours", 64, FinalLink::Refuse, FileOwner::Us), "ours");
    // Without an owner argument the folder-relative reader still refuses the link with ELOOP, just
    // like the path reader.
    EXPECT_EQ(read_small_file_at(dir, "link", 64, FinalLink::Refuse).error().error, ELOOP);
    // Without root, or if chown fails, the ownership checks are skipped and the test still passes.
    if (::geteuid() == 0 && ::chown((tmp / "theirs").c_str(), 65534, 65534) == 0) {
        // Without FileOwner::Us, a file owned by another user is read normally.
        EXPECT_EQ(read_small_file_at(dir, "theirs", 64, FinalLink::Refuse), "theirs");
        const auto refused =
            read_small_file_at(dir, "theirs", 64, FinalLink::Refuse, FileOwner::Us);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, Kind::Foreign);
    }
}
