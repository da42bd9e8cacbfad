// Where the trash folders are: the home trash under the data folder, a volume's own trash,
// a volume's shared sticky trash, and volume trash folders that are not ours left alone.
#include "fileops_test_util.hpp"
#include "trash_home.hpp"

using namespace fileops_test;
namespace fo = file_explorer::fileops;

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

// A volume of its own: items go to its .Trash-<uid>, records are relative to the volume, and
// records that point elsewhere are never restored outside the volume.
TEST_F(VolumeTrashTest, PerVolumeTrashStaysOnItsVolume) {
    home.add_volume(volume.path());
    fs::create_directories(volume.path() / "docs");
    write_file(volume.path() / "docs" / "v.txt", "volume");
    auto trashed = fo::move_to_trash({volume.path() / "docs" / "v.txt"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    Path root = own_trash();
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

TEST_F(VolumeTrashTest, SharedStickyTrashIsPreferredOnAVolume) {
    home.add_volume(volume.path());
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
    EXPECT_EQ((*second)[0], own_trash() / "files" / "b");
    // Nor is an entry of it chosen for a restore any more.
    auto restored = fo::restore_from_trash({shared / uid / "files" / "a"});
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, 0u);
}

// Every trash folder of the user on the mounted volumes is listed, counted, restored from and
// emptied together with the home trash: the home trash first, then a volume's shared
// ".Trash/<uid>" (sticky, not a link), then its own ".Trash-<uid>".
TEST_F(VolumeTrashTest, EveryTrashFolderOfTheUserIsListedRestoredAndEmptied) {
    const std::string uid = std::to_string(::getuid());
    const Path own = own_trash();
    const Path shared = volume.path() / ".Trash" / uid;
    fs::create_directories(volume.path() / "docs");
    write_file(volume.path() / "docs" / "own.txt", "own");
    write_file(volume.path() / "docs" / "shared.txt", "shared");
    write_file(home.work() / "home.txt", "home");

    // Unknown to the mount table, the volume's trash is not seen (nor usable).
    auto unknown = fo::move_to_trash({volume.path() / "docs" / "own.txt"});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, fo::ErrorKind::NoTrash);

    home.add_volume(volume.path());
    ASSERT_TRUE(fo::move_to_trash({volume.path() / "docs" / "own.txt"}));
    fs::create_directory(volume.path() / ".Trash");
    ::chmod((volume.path() / ".Trash").c_str(), 01777);
    ASSERT_TRUE(fo::move_to_trash({volume.path() / "docs" / "shared.txt"}));
    ASSERT_TRUE(fo::move_to_trash({home.work() / "home.txt"}));
    ASSERT_TRUE(exists_no_follow(own / "files" / "own.txt"));
    ASSERT_TRUE(exists_no_follow(shared / "files" / "shared.txt"));

    EXPECT_EQ(fo::volume_trash_files_dirs(), (std::vector<Path>{shared / "files", own / "files"}));
    auto items = fo::list_trash_items();
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<Path>{home.files() / "home.txt", shared / "files" / "shared.txt",
                                         own / "files" / "own.txt"}));
    const auto entries = expect_trash_entries(3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].original_path, volume.path() / "docs" / "own.txt");
    EXPECT_EQ(entries[2].volume_top, volume.path());

    // An item is named by its trash folder and name: the same name in another trash folder
    // is another item.
    write_file(home.files() / "own.txt", "home's own");
    write_record(home.info(), "own.txt", (home.work() / "elsewhere.txt").string());
    auto restored = fo::restore_from_trash({own / "files" / "own.txt"});
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, 1u);
    EXPECT_EQ(read_file(volume.path() / "docs" / "own.txt"), "own");
    EXPECT_TRUE(exists_no_follow(home.files() / "own.txt"));
    EXPECT_FALSE(exists_no_follow(home.work() / "elsewhere.txt"));

    ASSERT_TRUE(fo::move_to_trash({volume.path() / "docs" / "own.txt"}));
    auto emptied = fo::empty_trash();
    ASSERT_TRUE(emptied) << emptied.error().text;
    EXPECT_EQ(*emptied, 4u);
    for (const Path& root : {home.files().parent_path(), shared, own}) {
        EXPECT_TRUE(names_in(root / "files").empty()) << root;
        EXPECT_TRUE(names_in(root / "info").empty()) << root;
    }
    EXPECT_EQ(*fo::count_trash_entries(), 0u);
    EXPECT_TRUE(exists_no_follow(volume.path() / "docs"));
}

// A volume's trash is written by whoever made the medium: a "files" folder that is a link
// would lead a purge elsewhere, so that trash folder is neither listed nor emptied.
TEST_F(VolumeTrashTest, AVolumeTrashWhosePartsAreLinksIsLeftAlone) {
    home.add_volume(volume.path());
    const Path own = own_trash();
    const Path precious = home.work() / "precious";
    fs::create_directories(precious);
    write_file(precious / "keep.txt", "keep");
    fs::create_directories(own / "info");
    ::chmod(own.c_str(), 0700);
    fs::create_directory_symlink(precious, own / "files");
    write_record(own / "info", "keep.txt", "keep.txt");

    EXPECT_TRUE(fo::volume_trash_files_dirs().empty());
    auto count = fo::count_trash_entries();
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 0u);
    auto emptied = fo::empty_trash();
    ASSERT_TRUE(emptied);
    EXPECT_EQ(*emptied, 0u);
    auto deleted = fo::delete_from_trash({own / "files" / "keep.txt"});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, 0u);
    EXPECT_EQ(read_file(precious / "keep.txt"), "keep");
}

// The same on a volume as a user who is not root (the volume is mounted by root first).
TEST_F(VolumeTrashTest, VolumeTrashAsUnprivilegedUser) {
    home.add_volume(volume.path());
    fs::create_directories(volume.path() / "mine");
    ::chown((volume.path() / "mine").c_str(), kNobody, kNogroup);
    std::string failure = run_unprivileged(home.work(), [&]() -> std::string {
        write_file(volume.path() / "mine" / "v.txt", "v");
        auto trashed = fo::move_to_trash({volume.path() / "mine" / "v.txt"});
        if (!trashed) {
            return "trash: " + trashed.error().text;
        }
        const Path own = own_trash(); // the unprivileged user's
        if ((*trashed)[0] != own / "files" / "v.txt") {
            return "trashed to " + (*trashed)[0].string();
        }
        auto items = fo::list_trash_items();
        if (!items || *items != std::vector<Path>{own / "files" / "v.txt"}) {
            return "not listed";
        }
        auto restored = fo::restore_from_trash(*trashed);
        if (!restored || *restored != 1 || read_file(volume.path() / "mine" / "v.txt") != "v") {
            return "restore failed";
        }
        if (!fo::move_to_trash({volume.path() / "mine" / "v.txt"})) {
            return "trash again failed";
        }
        auto emptied = fo::empty_trash();
        if (!emptied || *emptied != 1 || !names_in(own / "files").empty()) {
            return "empty failed";
        }
        return {};
    });
    EXPECT_EQ(failure, "");
}
