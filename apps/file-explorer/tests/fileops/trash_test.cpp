// The trash's operations: restoring exactly the chosen entries, never replacing, hidden
// entries and stray records, deleting for good, names too long for a record.
#include "fileops_test_util.hpp"
#include "trash_home.hpp"

#include <morv_base/utf8.hpp>

#include <set>

using namespace fileops_test;
namespace fo = file_explorer::fileops;

TEST(FileopsTrash, RestoreActsOnlyOnChosenEntriesAndNeverReplaces) {
    TrashHome home;
    Path folder = home.work() / "f";
    fs::create_directories(folder);
    write_file(folder / "keep.txt", "old");
    write_file(folder / "other.txt", "other");
    auto trashed = fo::move_to_trash({folder / "keep.txt", folder / "other.txt"});
    ASSERT_TRUE(trashed);
    // A bare name outside the trash chooses nothing.
    write_file(home.work() / "keep.txt", "decoy");
    auto none = fo::restore_from_trash({home.work() / "keep.txt"});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u);
    EXPECT_TRUE(exists_no_follow(home.files() / "keep.txt"));

    // A new item took the old place meanwhile: the restore fails and keeps both.
    write_file(folder / "keep.txt", "new");
    auto blocked = fo::restore_from_trash({home.files() / "keep.txt"});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, fo::ErrorKind::Exists);
    EXPECT_EQ(read_file(folder / "keep.txt"), "new");
    EXPECT_EQ(read_file(home.files() / "keep.txt"), "old");
    EXPECT_TRUE(exists_no_follow(home.files() / "other.txt"));

    // Undo after an item left the trash: nothing to restore, nothing else touched.
    ASSERT_TRUE(fo::delete_from_trash({home.files() / "other.txt"}));
    auto gone = fo::restore_from_trash({home.files() / "other.txt"});
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, 0u);
    EXPECT_FALSE(exists_no_follow(folder / "other.txt"));

    // The parent folder was removed meanwhile: it is made again.
    fs::remove(folder / "keep.txt");
    fs::remove_all(folder);
    auto back = fo::restore_from_trash({home.files() / "keep.txt"});
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, 1u);
    EXPECT_EQ(read_file(folder / "keep.txt"), "old");
}

TEST(FileopsTrash, HiddenEntriesCountAndEmpty) {
    TrashHome home;
    Path folder = home.work() / "f";
    fs::create_directories(folder / ".config-dir");
    write_file(folder / ".hidden", "h");
    write_file(folder / ".config-dir" / "x", "x");
    ::chmod((folder / ".config-dir").c_str(), 0555);
    auto trashed = fo::move_to_trash({folder / ".hidden", folder / ".config-dir"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    // A stray record without its item counts as an entry too.
    write_record(home.info(), "stray", "/nowhere/stray");
    expect_trash_entries(3);
    auto emptied = fo::empty_trash();
    ASSERT_TRUE(emptied) << emptied.error().text;
    EXPECT_EQ(*emptied, 3u);
    EXPECT_TRUE(names_in(home.files()).empty());
    EXPECT_TRUE(names_in(home.info()).empty());
    EXPECT_EQ(*fo::count_trash_entries(), 0u);
    EXPECT_EQ(*fo::empty_trash(), 0u);
}

// Stray records sorted before the items: each entry is counted and removed once.
TEST(FileopsTrash, StrayRecordsBeforeTheItemsCountOnce) {
    TrashHome home;
    write_file(home.work() / "m", "m");
    write_file(home.work() / "n", "n");
    ASSERT_TRUE(fo::move_to_trash({home.work() / "m", home.work() / "n"}));
    write_record(home.info(), "a", "/nowhere/a");
    write_record(home.info(), "b", "/nowhere/b");
    expect_trash_entries(4);
    auto emptied = fo::empty_trash();
    ASSERT_TRUE(emptied) << emptied.error().text;
    EXPECT_EQ(*emptied, 4u);
    EXPECT_TRUE(names_in(home.info()).empty());
}

TEST(FileopsTrash, DeletePermanentlyRemovesOnlyChosenEntries) {
    TrashHome home;
    Path folder = home.work() / "f";
    fs::create_directories(folder / "tree" / "sub");
    write_file(folder / "tree" / "sub" / "f", "f");
    write_file(folder / "keep", "k");
    auto trashed = fo::move_to_trash({folder / "tree", folder / "keep"});
    ASSERT_TRUE(trashed);
    auto removed = fo::delete_from_trash({home.files() / "tree", folder / "keep"});
    ASSERT_TRUE(removed) << removed.error().text;
    EXPECT_EQ(*removed, 1u);
    EXPECT_EQ(names_in(home.files()), std::vector<std::string>{"keep"});
    EXPECT_EQ(names_in(home.info()), std::vector<std::string>{"keep.trashinfo"});
}

TEST(FileopsTrash, MissingItemFailsCleanly) {
    TrashHome home;
    auto trashed = fo::move_to_trash({home.work() / "missing"});
    ASSERT_FALSE(trashed);
    EXPECT_EQ(trashed.error().text, "No such file or directory");
    auto nothing = fo::move_to_trash({});
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
}

TEST(FileopsTrash, TrashAndRestoreAsUnprivilegedUser) {
    TrashHome home;
    std::string failure = run_unprivileged(home.work(), [&]() -> std::string {
        Path folder = home.work() / "mine";
        fs::create_directories(folder / "ro");
        write_file(folder / "ro" / "f", "f");
        ::chmod((folder / "ro").c_str(), 0555);
        auto trashed = fo::move_to_trash({folder / "ro"});
        if (!trashed) {
            return "trash: " + trashed.error().text;
        }
        if (mode_of(home.files().parent_path()) != 0700) {
            return "trash folder is not private";
        }
        auto restored = fo::restore_from_trash(*trashed);
        if (!restored || *restored != 1) {
            return "restore failed";
        }
        auto again = fo::move_to_trash({folder / "ro"});
        if (!again) {
            return "trash again: " + again.error().text;
        }
        auto emptied = fo::empty_trash();
        if (!emptied || *emptied != 1) {
            return "empty failed: " + (emptied ? std::to_string(*emptied) : emptied.error().text);
        }
        return {};
    });
    EXPECT_EQ(failure, "");
}

// A name of 255 bytes: its record "<name>.trashinfo" can't be made, so the item takes a
// shorter name in the trash (its extension kept, the same in files/ and info/), the record
// keeps the whole original path, and a restore brings back the original name.
TEST(FileopsTrash, LongestNamesTrashUnderAShorterNameAndRestoreWhole) {
    TrashHome home;
    const std::string stem(251, 'n');
    const std::string name = stem + ".txt"; // 255 bytes
    // Two bytes per letter: a cut must not split one.
    std::string wide;
    while (wide.size() < 250) {
        wide += "\xC3\xA9";
    }
    const std::string wide_name = wide + ".txt"; // 254 bytes; 241 left for the stem
    fs::create_directories(home.work() / "a");
    fs::create_directories(home.work() / "b");
    write_file(home.work() / "a" / name, "first");
    write_file(home.work() / "b" / name, "second");
    write_file(home.work() / "a" / wide_name, "wide");

    auto trashed = fo::move_to_trash(
        {home.work() / "a" / name, home.work() / "b" / name, home.work() / "a" / wide_name});
    ASSERT_TRUE(trashed) << trashed.error().text;
    ASSERT_EQ(trashed->size(), 3u);
    std::set<std::string> trash_names;
    for (const Path& item : *trashed) {
        const std::string trash_name = item.filename().native();
        EXPECT_LE(trash_name.size() + std::string(".trashinfo").size(), 255u) << trash_name;
        EXPECT_TRUE(exists_no_follow(home.info() / (trash_name + ".trashinfo"))) << trash_name;
        EXPECT_TRUE(file_explorer::fileops::validate_name(trash_name)) << trash_name;
        trash_names.insert(trash_name);
    }
    EXPECT_EQ(trash_names.size(), 3u);
    EXPECT_TRUE((*trashed)[0].filename().native().ends_with(".txt"));
    EXPECT_TRUE((*trashed)[1].filename().native().ends_with(" 2.txt"));
    EXPECT_TRUE((*trashed)[2].filename().native().ends_with("\xC3\xA9.txt"));
    EXPECT_TRUE(morv_base::is_valid_utf8((*trashed)[2].filename().native()));
    const std::string record =
        read_file(home.info() / ((*trashed)[1].filename().native() + ".trashinfo"));
    EXPECT_NE(
        record.find("\nPath=" + fs::canonical(home.work() / "b").string() + "/" + name + "\n"),
        std::string::npos)
        << record;

    auto restored = fo::restore_from_trash(*trashed);
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, 3u);
    EXPECT_EQ(read_file(home.work() / "a" / name), "first");
    EXPECT_EQ(read_file(home.work() / "b" / name), "second");
    EXPECT_EQ(read_file(home.work() / "a" / wide_name), "wide");
    EXPECT_TRUE(names_in(home.files()).empty());
    EXPECT_TRUE(names_in(home.info()).empty());
}
