// Copy and move: free names, no replacement, folders into themselves, links, modes, odd
// file types, read-only folders (also as an unprivileged user) and moves across file systems.
#include "fileops_test_util.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

using namespace fileops_test;
namespace fo = file_explorer::fileops;

namespace {

// Checks whether any entry of the folder carries the ".morv-transfer-" prefix of the transfer's
// staging names. Tests call it after a success and after a failure to check that nothing was left
// behind.
bool has_staging_leftover(const Path& folder) {
    for (const auto& name : names_in(folder)) {
        if (name.starts_with(".morv-transfer-")) {
            return true;
        }
    }
    return false;
}

} // namespace

// name_parts splits at the last dot, but a dot at the very start does not begin an extension.
// "file." has an empty extension, which differs from none because the dot is kept: its second name
// is "file 2.". candidate_name with 1 returns the name unchanged, and with 2 it puts " 2" between
// stem and extension.
TEST(FileopsNames, NamePartsAndNumberedNames) {
    struct Case {
        std::string name;
        std::optional<std::string> extension;
        std::string stem;
        std::string second;
    };
    const std::vector<Case> cases = {
        {"report.pdf", "pdf", "report", "report 2.pdf"},
        {"notes", std::nullopt, "notes", "notes 2"},
        {"archive.tar.gz", "gz", "archive.tar", "archive.tar 2.gz"},
        {".profile", std::nullopt, ".profile", ".profile 2"},
        {"file.", "", "file", "file 2."},
        {"..x.y", "y", "..x", "..x 2.y"},
    };
    for (const auto& c : cases) {
        auto parts = fo::name_parts(c.name);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension) << c.name;
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(fo::candidate_name(parts, 1), c.name);
        EXPECT_EQ(fo::candidate_name(parts, 2), c.second);
    }
    // The extension is passed without its dot. 9999 is the highest number the free-name search
    // reaches, as the exhausted-names test below shows.
    EXPECT_EQ(fo::numbered_name("report", std::string("pdf"), 9999), "report 9999.pdf");
}

// Copying into the item's own folder never overwrites anything. The first copy takes "report
// 2.pdf" and the second "report 3.pdf", since "2" is then taken, and the original stays beside
// both.
TEST(FileopsTransfer, CopyIntoOwnFolderTwiceGivesNumberedNames) {
    TempDir dir;
    write_file(dir / "report.pdf", "pdf");
    auto first = fo::copy_item(dir / "report.pdf", dir.path());
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(*first, dir / "report 2.pdf");
    auto second = fo::copy_item(dir / "report.pdf", dir.path());
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(*second, dir / "report 3.pdf");
    EXPECT_EQ(read_file(dir / "report 3.pdf"), "pdf");
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"report 2.pdf", "report 3.pdf", "report.pdf"}));
}

// A dangling link still holds its name, so the free name becomes "notes 2". Yet
// inspect_destination answers false for that same link.
TEST(FileopsTransfer, FreeDestinationNameSkipsDanglingLinks) {
    TempDir dir;
    ASSERT_EQ(::symlink("missing-target", (dir / "notes").c_str()), 0);
    auto free = fo::free_destination_name(dir.path(), "notes");
    ASSERT_TRUE(free);
    EXPECT_EQ(*free, dir / "notes 2");
    auto inspected = fo::inspect_destination(dir / "notes");
    ASSERT_TRUE(inspected);
    EXPECT_FALSE(*inspected);
}

// Equal inode numbers before and after show that a move within one file system is a rename, not a
// copy followed by a delete.
TEST(FileopsTransfer, MoveOnOneFileSystemKeepsTheInode) {
    TempDir dir;
    fs::create_directory(dir / "to");
    write_file(dir / "a.txt", "A");
    struct stat before {};
    ::lstat((dir / "a.txt").c_str(), &before);
    auto moved = fo::move_item(dir / "a.txt", dir / "to");
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(*moved, dir / "to" / "a.txt");
    struct stat after {};
    ::lstat(moved->c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(exists_no_follow(dir / "a.txt"));
    EXPECT_FALSE(has_staging_leftover(dir / "to"));
}

// Moving onto an existing "a.txt" takes "a 2.txt" and leaves the old file's content alone.
TEST(FileopsTransfer, MoveNeverReplacesAndRefusesItsOwnFolder) {
    TempDir dir;
    fs::create_directory(dir / "to");
    write_file(dir / "a.txt", "new");
    write_file(dir / "to" / "a.txt", "old");
    auto moved = fo::move_item(dir / "a.txt", dir / "to");
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, dir / "to" / "a 2.txt");
    EXPECT_EQ(read_file(dir / "to" / "a.txt"), "old");
    EXPECT_EQ(read_file(dir / "to" / "a 2.txt"), "new");

    // Moving an item into the folder it already lives in fails with AlreadyInFolder instead of
    // renaming it to a numbered name.
    auto again = fo::move_item(dir / "to" / "a.txt", dir / "to");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, fo::ErrorKind::AlreadyInFolder);
    EXPECT_EQ(again.error().text, "the item is already in this folder");
}

// The folder itself and any folder beneath it are refused as targets, for both copy and move. "ab"
// starts with the same characters as "a" but is not inside it, so the check has to compare whole
// path components, not string prefixes.
TEST(FileopsTransfer, FolderIntoItselfIsRefusedButASiblingPrefixIsNot) {
    TempDir dir;
    fs::create_directories(dir / "a" / "sub");
    fs::create_directory(dir / "ab");
    write_file(dir / "a" / "f", "x");
    for (bool move : {false, true}) {
        for (const Path& target : {dir / "a", dir / "a" / "sub"}) {
            auto result = fo::transfer(dir / "a", target, move);
            ASSERT_FALSE(result) << target;
            EXPECT_EQ(result.error().kind, fo::ErrorKind::IntoItself);
            EXPECT_EQ(result.error().text, "cannot copy or move a folder into itself");
        }
    }
    // The refused attempts left the tree untouched.
    EXPECT_TRUE(exists_no_follow(dir / "a" / "f"));
    auto copied = fo::copy_item(dir / "a", dir / "ab");
    ASSERT_TRUE(copied) << copied.error().text;
    EXPECT_EQ(read_file(dir / "ab" / "a" / "f"), "x");
    auto moved = fo::move_item(dir / "a", dir / "ab");
    ASSERT_TRUE(moved) << moved.error().text;
    // The copy just above already put an "a" into "ab", so the move takes "a 2".
    EXPECT_EQ(*moved, dir / "ab" / "a 2");
}

// A tree copy keeps symbolic links as links, including "../outside", which dangles, and keeps file
// modes, which tree_listing compares along with contents.
TEST(FileopsTransfer, TreeCopyKeepsLinksModesAndContents) {
    TempDir dir;
    Path src = dir / "src";
    fs::create_directories(src / "inner" / "deep");
    write_file(src / "inner" / "deep" / "file.txt", "deep");
    write_file(src / "exec.sh", "#!/bin/sh\n");
    ::chmod((src / "exec.sh").c_str(), 0751);
    write_file(src / "secret", "s");
    ::chmod((src / "secret").c_str(), 0600);
    ASSERT_EQ(::symlink("../outside", (src / "link").c_str()), 0);
    ASSERT_EQ(::symlink("inner/deep/file.txt", (src / "good-link").c_str()), 0);
    ::chmod((src / "inner").c_str(), 0750);
    fs::create_directory(dir / "dest");

    // With umask 0077 a plain create would clear the group and other bits, so equal listings show
    // that modes such as 0751 and 0750 are set explicitly. The old mask is restored right away so
    // that later tests are unaffected.
    mode_t old_mask = ::umask(0077);
    auto copied = fo::copy_item(src, dir / "dest");
    ::umask(old_mask);
    ASSERT_TRUE(copied) << copied.error().text;
    EXPECT_EQ(tree_listing(src), tree_listing(*copied));
    struct stat st {};
    ASSERT_EQ(::lstat((*copied / "good-link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The top folder's own mode has to match as well.
    EXPECT_EQ(mode_of(*copied), mode_of(src));
    EXPECT_FALSE(has_staging_leftover(dir / "dest"));
}

TEST(FileopsTransfer, SymbolicLinkIsCopiedAsALink) {
    TempDir dir;
    write_file(dir / "target.txt", "t");
    ASSERT_EQ(::symlink("target.txt", (dir / "link").c_str()), 0);
    fs::create_directory(dir / "dest");
    auto copied = fo::copy_item(dir / "link", dir / "dest");
    ASSERT_TRUE(copied);
    EXPECT_TRUE(fs::is_symlink(*copied));
    EXPECT_EQ(fs::read_symlink(*copied), "target.txt");
    // A link to a folder, even spelt with a trailing slash, stays a link.
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::symlink("folder", (dir / "folder-link").c_str()), 0);
    auto folder_link = fo::copy_item((dir / "folder-link").string() + "/", dir / "dest");
    ASSERT_TRUE(folder_link) << folder_link.error().text;
    EXPECT_EQ(*folder_link, dir / "dest" / "folder-link");
    EXPECT_TRUE(fs::is_symlink(*folder_link));
}

// A FIFO inside the tree makes the copy fail with TypeChanged instead of blocking on an open that
// waits for a writer. The destination is left empty and the pipe stays where it was.
TEST(FileopsTransfer, PipesAndDevicesFailWithoutHangingAndLeaveNoStaging) {
    TempDir dir;
    Path src = dir / "src";
    fs::create_directories(src);
    write_file(src / "a.txt", "a");
    ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir / "dest");
    auto result = fo::copy_item(src, dir / "dest");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, fo::ErrorKind::TypeChanged);
    EXPECT_EQ(result.error().text, "source type changed during copy");
    EXPECT_TRUE(names_in(dir / "dest").empty());
    EXPECT_TRUE(exists_no_follow(src / "pipe"));
    // The pipe itself as the item.
    auto pipe = fo::copy_item(src / "pipe", dir / "dest");
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().kind, fo::ErrorKind::TypeChanged);
    // A device node where one can be made.
    if (::geteuid() == 0 && ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        auto device = fo::copy_item(dir / "null", dir / "dest");
        ASSERT_FALSE(device);
        EXPECT_EQ(device.error().kind, fo::ErrorKind::TypeChanged);
    }
    EXPECT_TRUE(names_in(dir / "dest").empty());
    // A move within one file system is a rename: the pipe simply goes along.
    auto moved = fo::move_item(src, dir / "dest");
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_TRUE(exists_no_follow(*moved / "pipe"));
}

// "item.txt" plus "item 2.txt" through "item 9999.txt" are taken, which is 1 + 9998 = 9999 names,
// so no candidate is free. Copy and move both fail with NamesExhausted, stage nothing and leave
// the source intact.
TEST(FileopsTransfer, TenThousandTakenNamesGiveTheExhaustedText) {
    TempDir dir;
    fs::create_directory(dir / "dest");
    write_file(dir / "item.txt", "i");
    write_file(dir / "dest" / "item.txt", "");
    for (unsigned n = 2; n <= 9999; ++n) {
        fo::Path p = dir / "dest" / fo::numbered_name("item", std::string("txt"), n);
        int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    for (bool move : {false, true}) {
        auto result = fo::transfer(dir / "item.txt", dir / "dest", move);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, fo::ErrorKind::NamesExhausted);
        EXPECT_EQ(result.error().text, "Too many files named “item.txt” in “" +
                                           (dir / "dest").string() +
                                           "”. Choose another name or folder.");
        EXPECT_FALSE(has_staging_leftover(dir / "dest"));
        EXPECT_EQ(read_file(dir / "item.txt"), "i");
    }
    // free_destination_name fails the same way, and its error carries the catalog id beside the
    // text.
    auto folder_name = fo::free_destination_name(dir / "dest", "item.txt");
    ASSERT_FALSE(folder_name);
    EXPECT_EQ(folder_name.error().message_id, "files-destination-names-exhausted");
}

// transfer_items reports each item and does not stop at a failure. The missing middle source fails
// with the system's error text, while the first and third are still moved.
TEST(FileopsTransfer, CutOfThreeWhereOneFailsReportsPerItem) {
    TempDir dir;
    fs::create_directory(dir / "dest");
    write_file(dir / "one", "1");
    write_file(dir / "three", "3");
    std::vector<fo::Path> sources = {dir / "one", dir / "missing", dir / "three"};
    auto outcomes = fo::transfer_items(sources, dir / "dest", true);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].result);
    ASSERT_FALSE(outcomes[1].result);
    EXPECT_EQ(outcomes[1].source, dir / "missing");
    EXPECT_EQ(outcomes[1].result.error().text, "No such file or directory");
    EXPECT_TRUE(outcomes[2].result);
    // With exactly one failed item, failure_text is that item's text alone.
    EXPECT_EQ(fo::failure_text(outcomes), "No such file or directory");
    EXPECT_EQ(visible_names_in(dir / "dest"), (std::vector<std::string>{"one", "three"}));
}

TEST(FileopsTransfer, MessagesGoThroughTheInstalledFormatter) {
    fo::set_message_formatter([](std::string_view id, const fo::MessageArgs& args) {
        std::string out = "[" + std::string(id);
        for (const auto& [k, v] : args) {
            out += " " + k + "=" + v;
        }
        return out + "]";
    });
    // "/tmp" lies under "/", so this is a folder into itself.
    auto result = fo::transfer("/", "/tmp", false);
    // Resetting the formatter to null brings back the default English texts, as the next check
    // shows.
    fo::set_message_formatter(nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "cannot copy or move a folder into itself");
    // A name of only spaces counts as empty.
    auto named = fo::validate_name("   ");
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().text, "Name cannot be empty");
    fo::set_message_formatter(
        [](std::string_view id, const fo::MessageArgs&) { return "<" + std::string(id) + ">"; });
    // The text is fixed when the error is made: resetting the formatter right afterwards does not
    // change "<files-name-slash>". The id is kept beside the text.
    named = fo::validate_name("a/b");
    fo::set_message_formatter(nullptr);
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().text, "<files-name-slash>");
    EXPECT_EQ(named.error().message_id, "files-name-slash");
}

// A read-only folder (0555, also nested) copies and moves; as an unprivileged user the
// top folder's mode comes only after placement and our own clean-up can remove it.
TEST(FileopsTransfer, ReadOnlyFoldersCopyAndMoveAsUnprivilegedUser) {
    // run_unprivileged runs the lambda as a user who is not root and returns its string, where an
    // empty string means every check passed. Each failure returns a label instead of asserting.
    TempDir dir;
    std::string failure = run_unprivileged(dir.path(), [&]() -> std::string {
        Path src = dir / "ro";
        fs::create_directories(src / "sub");
        write_file(src / "sub" / "f", "f");
        write_file(src / "g", "g");
        ::chmod((src / "sub").c_str(), 0555);
        ::chmod(src.c_str(), 0555);
        fs::create_directory(dir / "dest");
        auto copied = fo::copy_item(src, dir / "dest");
        if (!copied) {
            return "copy: " + copied.error().text;
        }
        // The 0555 modes survive on the top folder and on the nested one.
        if (mode_of(*copied) != 0555 || mode_of(*copied / "sub") != 0555) {
            return "modes not kept";
        }
        if (read_file(*copied / "sub" / "f") != "f") {
            return "content not copied";
        }
        if (has_staging_leftover(dir / "dest")) {
            return "staging left behind";
        }
        // A failing copy of a read-only tree still cleans its staging folder.
        ::chmod(src.c_str(), 0755);
        ::mkfifo((src / "zz-pipe").c_str(), 0600);
        ::chmod(src.c_str(), 0555);
        // The copy has to fail on the pipe and still remove its staging, even though the staged
        // folders are read-only.
        auto failed = fo::copy_item(src, dir / "dest");
        if (failed || has_staging_leftover(dir / "dest")) {
            return "failed copy left staging or succeeded";
        }
        ::chmod(src.c_str(), 0755);
        ::unlink((src / "zz-pipe").c_str());
        ::chmod(src.c_str(), 0555);
        // Moving a read-only folder into another folder: the kernel refuses to re-parent a
        // folder its owner may not write, so the move goes through staging.
        fs::create_directory(dir / "moved");
        // The move of a read-only folder has to succeed with its content and mode kept.
        auto moved = fo::move_item(src, dir / "moved");
        if (!moved) {
            return "move: " + moved.error().text;
        }
        if (exists_no_follow(src) || mode_of(*moved) != 0555 ||
            read_file(*moved / "sub" / "f") != "f") {
            return "move result wrong";
        }
        // This checks the parent folder and uses the prefix without the trailing dash, so any
        // quarantine name left next to the source is caught too.
        for (const auto& name : names_in(dir.path())) {
            if (name.starts_with(".morv-transfer")) {
                return "quarantine left behind: " + name;
            }
        }
        return {};
    });
    EXPECT_EQ(failure, "");
}

// TmpfsMount supplies a second file system, and the test is skipped where one can't be mounted.
// The 0555 folder "a" checks that read-only folders also cross file systems.
TEST(FileopsTransfer, CopyAndMoveAcrossFileSystems) {
    TmpfsMount tmpfs;
    if (!tmpfs.ok()) {
        GTEST_SKIP() << tmpfs.reason();
    }
    TempDir disk;
    Path src = tmpfs.path() / "tree";
    fs::create_directories(src / "a" / "b");
    write_file(src / "a" / "b" / "f.txt", "data");
    ASSERT_EQ(::symlink("a/b/f.txt", (src / "l").c_str()), 0);
    ::chmod((src / "a").c_str(), 0555);
    std::string expected = tree_listing(src);

    auto copied = fo::copy_item(src, disk.path());
    ASSERT_TRUE(copied) << copied.error().text;
    EXPECT_EQ(tree_listing(*copied), expected);

    auto moved = fo::move_item(src, disk.path());
    ASSERT_TRUE(moved) << moved.error().text;
    // The copy just above took "tree", so the move gets "tree 2" and empties the tmpfs completely.
    EXPECT_EQ(*moved, disk / "tree 2");
    EXPECT_EQ(tree_listing(*moved), expected);
    EXPECT_FALSE(exists_no_follow(src));
    EXPECT_EQ(names_in(tmpfs.path()), std::vector<std::string>{});
    EXPECT_FALSE(has_staging_leftover(disk.path()));

    // A tree that cannot be copied whole stays where it was.
    fs::create_directories(tmpfs.path() / "odd" / "in");
    write_file(tmpfs.path() / "odd" / "in" / "f", "f");
    ASSERT_EQ(::mkfifo((tmpfs.path() / "odd" / "in" / "pipe").c_str(), 0600), 0);
    std::string odd = tree_listing(tmpfs.path() / "odd");
    // A tree holding a pipe can't be copied whole, so the move fails with TypeChanged. The source
    // tree stays exactly as it was, and the disk gains no new visible name.
    auto refused = fo::move_item(tmpfs.path() / "odd", disk.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, fo::ErrorKind::TypeChanged);
    EXPECT_EQ(tree_listing(tmpfs.path() / "odd"), odd);
    EXPECT_EQ(visible_names_in(disk.path()), (std::vector<std::string>{"tree", "tree 2"}));
    EXPECT_FALSE(has_staging_leftover(disk.path()));

    // And back, a single file.
    write_file(disk / "file.bin", std::string(1 << 20, 'x'));
    auto back = fo::move_item(disk / "file.bin", tmpfs.path());
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(read_file(*back), std::string(1 << 20, 'x'));
    EXPECT_FALSE(exists_no_follow(disk / "file.bin"));
}
