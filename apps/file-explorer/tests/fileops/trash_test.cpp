// The trash: records written before the move, same-named items, restoring exactly the chosen
// entries, never replacing, never leaving the volume of a per-volume trash, hidden entries.
#include "fileops_test_util.hpp"

#include <regex>

using namespace fileops_test;
namespace fo = file_explorer::fileops;

namespace {

// Points the data folder (and so the home trash) into a private folder for one test.
class TrashHome {
public:
    TrashHome() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            saved_ = old;
        }
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    ~TrashHome() {
        if (saved_) {
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    Path files() const { return dir_ / "data" / "Trash" / "files"; }
    Path info() const { return dir_ / "data" / "Trash" / "info"; }
    Path work() const { return dir_.path(); }

private:
    TempDir dir_;
    std::optional<std::string> saved_;
};

void write_record(const Path& info_dir, const std::string& name, const std::string& path_value) {
    write_file(info_dir / (name + ".trashinfo"),
               "[Trash Info]\nPath=" + path_value + "\nDeletionDate=2024-01-02T03:04:05\n");
}

} // namespace

TEST(FileopsTrash, TrashFolderFollowsTheDataFolder) {
    TrashHome home;
    ASSERT_TRUE(fo::trash_files_dir());
    EXPECT_EQ(*fo::trash_files_dir(), home.files());
    EXPECT_TRUE(fo::is_trash_folder(home.files()));
    EXPECT_TRUE(fo::is_trash_folder(home.files().string() + "/"));
    EXPECT_FALSE(fo::is_trash_folder(home.files() / "x"));
    EXPECT_FALSE(fo::list_trash_items());
    ASSERT_TRUE(fo::ensure_trash_dir());
    EXPECT_TRUE(fs::is_directory(home.info()));
    ASSERT_TRUE(fo::list_trash_items());
    EXPECT_TRUE(fo::list_trash_items()->empty());
}

TEST(FileopsTrash, SameNamedFilesFromTwoFoldersTrashAndRestore) {
    TrashHome home;
    Path one = home.work() / "one";
    Path two = home.work() / "two words%";
    fs::create_directories(one);
    fs::create_directories(two);
    write_file(one / "a.txt", "first");
    write_file(two / "a.txt", "second");

    auto trashed = fo::move_to_trash({one / "a.txt", two / "a.txt"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    ASSERT_EQ(trashed->size(), 2u);
    EXPECT_EQ((*trashed)[0], home.files() / "a.txt");
    EXPECT_EQ((*trashed)[1], home.files() / "a 2.txt");
    EXPECT_FALSE(exists_no_follow(one / "a.txt"));
    EXPECT_EQ(read_file(home.files() / "a 2.txt"), "second");

    std::string record = read_file(home.info() / "a 2.txt.trashinfo");
    std::regex shape("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
                     "\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(record, match, shape)) << record;
    std::string canonical = fs::canonical(two).string();
    std::string encoded;
    for (char c : canonical + "/a.txt") {
        encoded += c == ' ' ? "%20" : c == '%' ? "%25" : std::string(1, c);
    }
    EXPECT_EQ(match[1].str(), encoded);

    auto items = fo::list_trash_items();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 2u);
    auto entries = fo::select_trash_items(*trashed);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].original_path, fs::canonical(two) / "a.txt");

    auto restored = fo::restore_from_trash(*trashed);
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, 2u);
    EXPECT_EQ(read_file(one / "a.txt"), "first");
    EXPECT_EQ(read_file(two / "a.txt"), "second");
    EXPECT_TRUE(names_in(home.files()).empty());
    EXPECT_TRUE(names_in(home.info()).empty());
}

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
    auto count = fo::count_trash_entries();
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 3u);
    auto entries = fo::list_trash_entries();
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 3u);
    auto emptied = fo::empty_trash();
    ASSERT_TRUE(emptied) << emptied.error().text;
    EXPECT_EQ(*emptied, 3u);
    EXPECT_TRUE(names_in(home.files()).empty());
    EXPECT_TRUE(names_in(home.info()).empty());
    EXPECT_EQ(*fo::count_trash_entries(), 0u);
    EXPECT_EQ(*fo::empty_trash(), 0u);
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

// A volume of its own: items go to its .Trash-<uid>, records are relative to the volume, and
// records that point elsewhere are never restored outside the volume.
TEST(FileopsTrash, PerVolumeTrashStaysOnItsVolume) {
    TrashHome home;
    TmpfsMount volume;
    if (!volume.ok()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string uid = std::to_string(::getuid());
    fs::create_directories(volume.path() / "docs");
    write_file(volume.path() / "docs" / "v.txt", "volume");
    auto trashed = fo::move_to_trash({volume.path() / "docs" / "v.txt"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    Path root = volume.path() / (".Trash-" + uid);
    ASSERT_EQ((*trashed)[0], root / "files" / "v.txt");
    EXPECT_EQ(mode_of(root), 0700u);
    EXPECT_NE(read_file(root / "info" / "v.txt.trashinfo").find("\nPath=docs/v.txt\n"),
              std::string::npos);
    EXPECT_FALSE(exists_no_follow(home.files() / "v.txt"));

    // Hostile records written by whoever made the medium.
    Path victim = home.work() / "victim.txt";
    write_file(root / "files" / "dots", "x");
    write_record(root / "info", "dots", "../../../../../../" + victim.relative_path().string());
    write_file(root / "files" / "absolute", "x");
    write_record(root / "info", "absolute", victim.string());
    fs::create_directory_symlink(home.work(), volume.path() / "escape");
    write_file(root / "files" / "via-link", "x");
    write_record(root / "info", "via-link", "escape/victim.txt");
    for (std::string name : {"dots", "absolute", "via-link"}) {
        auto result = fo::restore_from_trash({root / "files" / name});
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().kind, fo::ErrorKind::BadTrashEntry) << name;
        EXPECT_TRUE(exists_no_follow(root / "files" / name)) << name;
    }
    EXPECT_FALSE(exists_no_follow(victim));

    // The genuine entry comes back to where it was.
    auto restored = fo::restore_from_trash({root / "files" / "v.txt"});
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, 1u);
    EXPECT_EQ(read_file(volume.path() / "docs" / "v.txt"), "volume");

    // A trash folder that is a link is not ours: it is never used nor recognised.
    fs::remove_all(root);
    fs::create_directory(home.work() / "elsewhere");
    fs::create_directory_symlink(home.work() / "elsewhere", root);
    auto refused = fo::move_to_trash({volume.path() / "docs" / "v.txt"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, fo::ErrorKind::NoTrash);
    EXPECT_TRUE(exists_no_follow(volume.path() / "docs" / "v.txt"));
    EXPECT_TRUE(names_in(home.work() / "elsewhere").empty());
}

TEST(FileopsTrash, SharedStickyTrashIsPreferredOnAVolume) {
    TrashHome home;
    TmpfsMount volume;
    if (!volume.ok()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string uid = std::to_string(::getuid());
    Path shared = volume.path() / ".Trash";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    write_file(volume.path() / "a", "a");
    auto trashed = fo::move_to_trash({volume.path() / "a"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    EXPECT_EQ((*trashed)[0], shared / uid / "files" / "a");
    // Without the sticky bit the shared folder is not trusted.
    write_file(volume.path() / "b", "b");
    ::chmod(shared.c_str(), 0777);
    auto second = fo::move_to_trash({volume.path() / "b"});
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0], volume.path() / (".Trash-" + uid) / "files" / "b");
    // Nor is an entry of it chosen for a restore any more.
    auto restored = fo::restore_from_trash({shared / uid / "files" / "a"});
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, 0u);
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
