// Where the trash folders are: the home trash under the data folder, a volume's own trash,
// a volume's shared sticky trash, and volume trash folders that are not ours left alone.
#include "fileops_test_util.hpp"
#include "trash_home.hpp"
#include "unanswering_volume.hpp"

#include "i18n/i18n.hpp"

#include <morv_base/scoped_env.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>

using namespace fileops_test;
namespace fo = file_explorer::fileops;

TEST(FileopsTrash, TrashFolderFollowsTheDataFolder) {
    TrashHome home;
    ASSERT_TRUE(fo::trash_files_dir());
    EXPECT_EQ(*fo::trash_files_dir(), home.files());
    EXPECT_TRUE(fo::is_trash_folder(home.files()));
    EXPECT_TRUE(fo::is_trash_folder(home.files().string() + "/"));
    EXPECT_TRUE(fo::is_trash_folder(home.files() / "."));
    EXPECT_FALSE(fo::is_trash_folder(home.files() / "x"));
    EXPECT_FALSE(fo::is_trash_folder(home.files().parent_path().parent_path() / "files"));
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

// A shared ".Trash" is the administrator's: one that another user owns (who could swap the
// user's folder inside it), one without the sticky bit, or a link, is not used nor listed,
// and the volume's own trash takes the items.
TEST_F(VolumeTrashTest, ASharedTrashIsUsedOnlyWhenRootOwnsItStickyAndReal) {
    home.add_volume(volume.path());
    const std::string uid = std::to_string(::getuid());
    const Path shared = volume.path() / ".Trash";
    const Path real = volume.path() / "real";
    auto make_shared = [&](const Path& folder, mode_t mode, uid_t owner) {
        fs::create_directory(folder);
        ::chmod(folder.c_str(), mode);
        ASSERT_EQ(::chown(folder.c_str(), owner, kNogroup), 0);
    };
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"another user's",
         [&] {
             make_shared(shared, 01777, kNobody);
         }},
        {"not sticky",
         [&] {
             make_shared(shared, 0777, 0);
         }},
        {"a link",
         [&] {
             make_shared(real, 01777, 0);
             fs::create_directory_symlink(real, shared);
         }},
    };
    for (const auto& [label, make] : cases) {
        fs::remove_all(shared);
        fs::remove_all(real);
        fs::remove_all(own_trash());
        make();
        // What the owner of that folder put there in the user's name.
        fs::create_directories(shared / uid / "files");
        fs::create_directories(shared / uid / "info");
        write_file(shared / uid / "files" / "planted", "p");
        write_record(shared / uid / "info", "planted", "planted");
        write_file(volume.path() / "a", "a");

        auto trashed = fo::move_to_trash({volume.path() / "a"});
        ASSERT_TRUE(trashed) << label << ": " << trashed.error().text;
        EXPECT_EQ((*trashed)[0], own_trash() / "files" / "a") << label;
        auto items = fo::list_trash_items();
        ASSERT_TRUE(items) << label;
        EXPECT_EQ(*items, std::vector<Path>{own_trash() / "files" / "a"}) << label;
        auto emptied = fo::empty_trash();
        ASSERT_TRUE(emptied) << label;
        EXPECT_EQ(*emptied, 1u) << label;
        auto deleted = fo::delete_from_trash({shared / uid / "files" / "planted"});
        ASSERT_TRUE(deleted) << label;
        EXPECT_EQ(*deleted, 0u) << label;
        EXPECT_TRUE(exists_no_follow(shared / uid / "files" / "planted")) << label;
    }
}

// The user's folder in a proper shared ".Trash" replaced by a link to the user's own files
// (the owner of a sticky folder can't, but a swap by whoever can is not followed either):
// nothing there is listed, counted or removed.
TEST_F(VolumeTrashTest, ALinkInPlaceOfTheUsersSharedTrashIsNotFollowed) {
    home.add_volume(volume.path());
    const std::string uid = std::to_string(::getuid());
    const Path shared = volume.path() / ".Trash";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const Path website = home.work() / "website";
    fs::create_directories(website / "files");
    fs::create_directories(website / "info");
    write_file(website / "files" / "index.html", "<p>");
    write_record(website / "info", "index.html", "index.html");
    fs::create_directory_symlink(website, shared / uid);

    EXPECT_TRUE(fo::volume_trash_files_dirs().empty());
    expect_trash_entries(0);
    auto emptied = fo::empty_trash();
    ASSERT_TRUE(emptied);
    EXPECT_EQ(*emptied, 0u);
    auto deleted = fo::delete_from_trash({shared / uid / "files" / "index.html"});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, 0u);
    auto restored = fo::restore_from_trash({shared / uid / "files" / "index.html"});
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, 0u);
    EXPECT_EQ(read_file(website / "files" / "index.html"), "<p>");
    EXPECT_TRUE(exists_no_follow(website / "info" / "index.html.trashinfo"));
    // A new item goes to the volume's own trash, not through the link.
    write_file(volume.path() / "b", "b");
    auto trashed = fo::move_to_trash({volume.path() / "b"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    EXPECT_EQ((*trashed)[0], own_trash() / "files" / "b");
    EXPECT_EQ(names_in(website / "files"), std::vector<std::string>{"index.html"});
}

// A trash's own folders and records are the trash itself: moving one of them to the trash
// would leave its items without records, so it is refused and every item stays restorable.
TEST_F(VolumeTrashTest, ATrashsOwnFoldersAndRecordsAreNotTrashed) {
    home.add_volume(volume.path());
    const std::string uid = std::to_string(::getuid());
    fs::create_directory(volume.path() / ".Trash");
    ::chmod((volume.path() / ".Trash").c_str(), 01777);
    write_file(volume.path() / "shared.txt", "s");
    ASSERT_TRUE(fo::move_to_trash({volume.path() / "shared.txt"}));
    const Path shared = volume.path() / ".Trash" / uid;
    ASSERT_TRUE(exists_no_follow(shared / "files" / "shared.txt"));
    // The volume's own trash exists as well, made by another program.
    const Path own = own_trash();
    fs::create_directories(own / "files");
    fs::create_directories(own / "info");
    ::chmod(own.c_str(), 0700);
    write_file(own / "files" / "own.txt", "o");
    write_record(own / "info", "own.txt", "own.txt");

    for (const Path& part :
         {shared, shared / "files", shared / "info", shared / "info" / "shared.txt.trashinfo", own,
          own / "files", own / "info", own / "info" / "own.txt.trashinfo"}) {
        auto refused = fo::move_to_trash({part});
        ASSERT_FALSE(refused) << part;
        EXPECT_EQ(refused.error().message_id, "files-trash-own-part") << part;
        EXPECT_TRUE(exists_no_follow(part)) << part;
    }
    // An item of the trash, or inside a trashed folder, is in the trash already: trashed
    // again it would land beside itself with a record pointing into the trash.
    fs::create_directories(own / "files" / "folder");
    write_file(own / "files" / "folder" / "inner.txt", "i");
    write_record(own / "info", "folder", "folder");
    for (const Path& item : {own / "files" / "own.txt", own / "files" / "folder" / "inner.txt",
                             shared / "files" / "shared.txt"}) {
        auto refused = fo::move_to_trash({item});
        ASSERT_FALSE(refused) << item;
        EXPECT_EQ(refused.error().message_id, "files-trash-already-trashed") << item;
        EXPECT_EQ(refused.error().text,
                  file_explorer::i18n::message_with_args("files-trash-already-trashed",
                                                         {{"name", item.filename().native()}}))
            << item;
        EXPECT_TRUE(exists_no_follow(item)) << item;
    }
    EXPECT_EQ(names_in(own / "files"), (std::vector<std::string>{"folder", "own.txt"}));
    EXPECT_EQ(names_in(own / "info"),
              (std::vector<std::string>{"folder.trashinfo", "own.txt.trashinfo"}));
    EXPECT_EQ(names_in(shared / "files"), std::vector<std::string>{"shared.txt"});
    EXPECT_EQ(names_in(shared / "info"), std::vector<std::string>{"shared.txt.trashinfo"});
    auto restored =
        fo::restore_from_trash({shared / "files" / "shared.txt", own / "files" / "own.txt"});
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, 2u);
    EXPECT_EQ(read_file(volume.path() / "shared.txt"), "s");
    EXPECT_EQ(read_file(volume.path() / "own.txt"), "o");
}

// A volume's trash is written by whoever made the medium: a record whose place lies in a
// trash folder of the volume (its own or its shared one, their items and records, a trash
// folder that a restore would make) or in another volume's trash is refused, and the item and
// its record stay. Restored there, the item would sit in a trash without a record and go with
// the next Empty Trash.
TEST_F(VolumeTrashTest, ARestoreNeverPutsAnItemIntoATrashFolder) {
    home.add_volume(volume.path());
    const std::string uid = std::to_string(::getuid());
    const Path own = own_trash();
    const Path shared = volume.path() / ".Trash" / uid;
    write_file(volume.path() / "a", "a");
    ASSERT_TRUE(fo::move_to_trash({volume.path() / "a"}));
    fs::create_directory(volume.path() / ".Trash");
    ::chmod((volume.path() / ".Trash").c_str(), 01777);
    write_file(volume.path() / "b", "b");
    ASSERT_TRUE(fo::move_to_trash({volume.path() / "b"}));
    ASSERT_TRUE(exists_no_follow(own / "files" / "a"));
    ASSERT_TRUE(exists_no_follow(shared / "files" / "b"));
    ASSERT_TRUE(fo::ensure_trash_dir());
    const Path home_trash = home.files().parent_path();
    const std::string other = std::to_string(::getuid() + 1);

    struct Case {
        const char* name;
        Path trash; // where the entry lies
        std::string recorded;
    } cases[] = {
        {"into-files", own, ".Trash-" + uid + "/files/reborn.txt"},
        {"into-a-new-folder-of-files", own, ".Trash-" + uid + "/files/new/reborn.txt"},
        {"into-info", own, ".Trash-" + uid + "/info/reborn.txt"},
        {"into-the-trash-folder", own, ".Trash-" + uid + "/reborn.txt"},
        {"absolute-into-files", own, (own / "files" / "reborn.txt").string()},
        {"into-the-other-trash", own, ".Trash/" + uid + "/files/reborn.txt"},
        {"into-the-shared-folder", shared, ".Trash/reborn.txt"},
        {"from-home-into-a-volume", home_trash, (own / "files" / "reborn.txt").string()},
        // Another user's trash folders are trash folders too: their Empty Trash would take it.
        {"into-another-users-trash", own, ".Trash-" + other + "/files/reborn.txt"},
        {"into-another-users-shared-trash", own, ".Trash/" + other + "/files/reborn.txt"},
        {"from-home-into-another-home", home_trash,
         (home.work() / "bob/.local/share/Trash/files/reborn.txt").string()},
    };
    for (const auto& c : cases) {
        write_file(c.trash / "files" / c.name, c.name);
        write_record(c.trash / "info", c.name, c.recorded);
    }
    auto expect_refused = [&](const Path& trash, const std::string& name) {
        // Whoever asks hears it before any work starts, as the restore itself would say.
        auto checked = fo::check_restore({trash / "files" / name});
        ASSERT_FALSE(checked) << name;
        EXPECT_EQ(checked.error().message_id, "files-trash-record-into-trash") << name;
        auto restored = fo::restore_from_trash({trash / "files" / name});
        ASSERT_FALSE(restored) << name;
        EXPECT_EQ(restored.error().message_id, "files-trash-record-into-trash") << name;
        EXPECT_EQ(read_file(trash / "files" / name), name);
        EXPECT_TRUE(exists_no_follow(trash / "info" / (name + ".trashinfo"))) << name;
    };
    for (const auto& c : cases) {
        expect_refused(c.trash, c.name);
    }
    EXPECT_EQ(names_in(own / "files"),
              (std::vector<std::string>{"a", "absolute-into-files", "into-a-new-folder-of-files",
                                        "into-another-users-shared-trash",
                                        "into-another-users-trash", "into-files", "into-info",
                                        "into-the-other-trash", "into-the-trash-folder"}));
    EXPECT_EQ(names_in(own), (std::vector<std::string>{"files", "info"}));
    EXPECT_EQ(names_in(volume.path() / ".Trash"), std::vector<std::string>{uid});
    EXPECT_FALSE(exists_no_follow(volume.path() / (".Trash-" + other)));
    EXPECT_FALSE(exists_no_follow(home.work() / "bob"));
    expect_trash_entries(std::size(cases) + 2);

    // Nor does a restore make the volume's own trash folder where it is missing: that trash
    // would hold the item without its record.
    fs::remove_all(own);
    write_file(shared / "files" / "makes-a-trash", "makes-a-trash");
    write_record(shared / "info", "makes-a-trash", ".Trash-" + uid + "/files/reborn.txt");
    expect_refused(shared, "makes-a-trash");
    EXPECT_FALSE(exists_no_follow(own));
}

// The place a restore goes to is checked as the folder it opens, not by its name: the home
// trash's "files" folder bound onto an innocent-looking folder is still the trash.
TEST_F(VolumeTrashTest, ARestoreChecksTheFolderItOpensNotItsName) {
    ASSERT_TRUE(fo::ensure_trash_dir());
    const Path innocent = home.work() / "innocent";
    fs::create_directory(innocent);
    if (::mount(home.files().c_str(), innocent.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind a folder here: " << std::strerror(errno);
    }
    struct Unbind {
        Path at;
        ~Unbind() { ::umount2(at.c_str(), MNT_DETACH); }
    } unbind{innocent};
    write_file(home.files() / "item", "item");
    write_record(home.info(), "item", (innocent / "reborn.txt").string());
    auto restored = fo::restore_from_trash({home.files() / "item"});
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().message_id, "files-trash-record-into-trash");
    EXPECT_EQ(names_in(home.files()), std::vector<std::string>{"item"});
    EXPECT_TRUE(exists_no_follow(home.info() / "item.trashinfo"));
}

// The trash of the home folder and of the volumes that answer is counted, listed, emptied
// and given new items while another volume never answers (asked again, it is left out
// at once).
TEST_F(VolumeTrashTest, AVolumeThatDoesNotAnswerIsLeftOut) {
    const Path dead = home.work() / "dead";
    fs::create_directories(dead / (".Trash-" + std::to_string(::getuid())) / "files");
    test_support::UnansweringVolume unanswering(dead);
    home.add_volume(dead);
    home.add_volume(volume.path());
    write_file(home.work() / "home.txt", "h");
    write_file(volume.path() / "volume.txt", "v");
    auto trashed = fo::move_to_trash({home.work() / "home.txt", volume.path() / "volume.txt"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    EXPECT_EQ(fo::volume_trash_files_dirs(), std::vector<Path>{own_trash() / "files"});
    auto items = fo::list_trash_items();
    ASSERT_TRUE(items);
    EXPECT_EQ(*items,
              (std::vector<Path>{home.files() / "home.txt", own_trash() / "files" / "volume.txt"}));
    expect_trash_entries(2);
    auto emptied = fo::empty_trash();
    ASSERT_TRUE(emptied) << emptied.error().text;
    EXPECT_EQ(*emptied, 2u);
}

// Run as a user who is not root, a record of that user's trash may name root's trash folders
// (".Trash-0", ".Trash/0" on the volume, root's ".local/share/Trash"): each restore is refused
// up front and by the restore, and the item and its record stay where they are.
TEST_F(VolumeTrashTest, ARestoreAsAnotherUserStaysOutOfRootsTrash) {
    home.add_volume(volume.path());
    fs::create_directories(volume.path() / "mine");
    ::chown((volume.path() / "mine").c_str(), kNobody, kNogroup);
    const Path roots_home = home.work() / "root";
    std::string failure = run_unprivileged(home.work(), [&]() -> std::string {
        const struct {
            const char* name;
            bool on_volume; // else in the home trash
            std::string recorded;
        } cases[] = {
            {"into-roots-trash", true, ".Trash-0/files/back.txt"},
            {"into-roots-shared-trash", true, ".Trash/0/files/back.txt"},
            {"into-roots-home-trash", false,
             (roots_home / ".local/share/Trash/files/back.txt").string()},
        };
        for (const auto& c : cases) {
            const Path item = (c.on_volume ? volume.path() / "mine" : home.work()) / c.name;
            write_file(item, c.name);
            auto trashed = fo::move_to_trash({item});
            if (!trashed) {
                return std::string(c.name) + ": trash: " + trashed.error().text;
            }
            const Path in_trash = (*trashed)[0];
            const Path info = in_trash.parent_path().parent_path() / "info";
            write_record(info, c.name, c.recorded);
            auto checked = fo::check_restore({in_trash});
            auto restored = fo::restore_from_trash({in_trash});
            if (checked || checked.error().message_id != "files-trash-record-into-trash") {
                return std::string(c.name) + ": not refused up front";
            }
            if (restored || restored.error().message_id != "files-trash-record-into-trash") {
                return std::string(c.name) + ": restored";
            }
            if (read_file(in_trash) != c.name ||
                !exists_no_follow(info / (std::string(c.name) + ".trashinfo"))) {
                return std::string(c.name) + ": the item or its record moved";
            }
        }
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(exists_no_follow(volume.path() / ".Trash-0"));
    EXPECT_FALSE(exists_no_follow(volume.path() / ".Trash"));
    EXPECT_FALSE(exists_no_follow(roots_home));
}

// A bind mount shows a trash folder under another path, on what looks like the top of a volume
// of its own. Reached there, the home trash and a volume's trash are the trash all the same:
// their items are in the trash already (never trashed again into a trash made inside the
// trash), they are chosen, restored and deleted for good through it, and the bound trash is
// listed once.
TEST_F(VolumeTrashTest, ATrashShownByABindMountIsTheTrash) {
    TmpfsMount home_volume;
    if (!home_volume.ok()) {
        GTEST_SKIP() << home_volume.reason();
    }
    // The home trash on a volume of its own, so that it too can be bound elsewhere.
    morv_base::ScopedEnv data("XDG_DATA_HOME", (home_volume.path() / "data").c_str());
    home.add_volume(volume.path());
    home.add_volume(home_volume.path());
    const std::string own_name = ".Trash-" + std::to_string(::getuid());
    const Path home_trash = home_volume.path() / "data" / "Trash";
    for (const Path& folder : {volume.path() / "docs", home_volume.path() / "docs"}) {
        fs::create_directories(folder);
        write_file(folder / "a.txt", folder.parent_path().filename().native());
    }
    auto trashed = fo::move_to_trash(
        {volume.path() / "docs" / "a.txt", home_volume.path() / "docs" / "a.txt"});
    ASSERT_TRUE(trashed) << trashed.error().text;
    ASSERT_EQ(*trashed,
              (std::vector<Path>{own_trash() / "files" / "a.txt", home_trash / "files" / "a.txt"}));

    struct Bound {
        Path real;
        Path seen;
        bool mounted = false;
        ~Bound() {
            if (mounted) {
                ::umount2(seen.c_str(), MNT_DETACH);
            }
        }
    };
    Bound bound[] = {{own_trash(), home.work() / "seen-volume"},
                     {home_trash, home.work() / "seen-home"}};
    for (Bound& b : bound) {
        fs::create_directory(b.seen);
        if (::mount(b.real.c_str(), b.seen.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            GTEST_SKIP() << "cannot bind a folder here: " << std::strerror(errno);
        }
        b.mounted = true;
    }
    home.add_bind(bound[0].seen, volume.path(), "/" + own_name);
    home.add_bind(bound[1].seen, home_volume.path(), "/data/Trash");

    for (const Bound& b : bound) {
        SCOPED_TRACE(b.seen);
        const Path files = b.seen / "files";
        const fo::TrashSpots spots;
        EXPECT_EQ(spots.of_folder(files), fo::TrashSpot::Files);
        EXPECT_EQ(spots.of_folder(b.seen), fo::TrashSpot::Bookkeeping);
        EXPECT_EQ(spots.of_item(files / "a.txt"), fo::TrashSpot::Item);
        EXPECT_TRUE(fo::is_users_trash_files(files));

        auto again = fo::move_to_trash({files / "a.txt"});
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().message_id, "files-trash-already-trashed");
        auto part = fo::move_to_trash({files});
        ASSERT_FALSE(part);
        EXPECT_EQ(part.error().message_id, "files-trash-own-part");
        EXPECT_EQ(names_in(b.real), (std::vector<std::string>{"files", "info"}));
        EXPECT_EQ(names_in(b.real / "files"), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(names_in(b.real / "info"), std::vector<std::string>{"a.txt.trashinfo"});

        auto chosen = fo::select_trash_items({files / "a.txt"});
        ASSERT_TRUE(chosen);
        ASSERT_EQ(chosen->size(), 1u);
        EXPECT_EQ(chosen->front().item_path, b.real / "files" / "a.txt");
    }
    // The bound volume trash is no volume of its own: each trash folder is listed once, and
    // what looks like a trash at its top (a trash folder inside the trash) is not one.
    fs::create_directories(own_trash() / own_name / "files");
    fs::create_directories(own_trash() / own_name / "info");
    EXPECT_EQ(fo::volume_trash_files_dirs(), std::vector<Path>{own_trash() / "files"});
    expect_trash_entries(2);

    // Restored and deleted through the bind mounts, as the Trash would.
    auto restored = fo::restore_from_trash(
        {bound[0].seen / "files" / "a.txt", bound[1].seen / "files" / "a.txt"});
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, 2u);
    EXPECT_EQ(read_file(volume.path() / "docs" / "a.txt"), volume.path().filename().native());
    EXPECT_EQ(read_file(home_volume.path() / "docs" / "a.txt"),
              home_volume.path().filename().native());
    ASSERT_TRUE(fo::move_to_trash({volume.path() / "docs" / "a.txt"}));
    auto deleted = fo::delete_from_trash({bound[0].seen / "files" / "a.txt"});
    ASSERT_TRUE(deleted) << deleted.error().text;
    EXPECT_EQ(*deleted, 1u);
    expect_trash_entries(0);
}

// Each folder shown reads the mount table anew; where it can't be read (no /proc), the log says
// so once per process, not at every load. Run in a process of its own, since what this process
// already logged can't be unsaid.
TEST(FileopsTrash, AnUnreadableMountTableIsLoggedOncePerProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const Path missing = dir / "no-proc" / "mountinfo";
    EXPECT_EXIT(
        {
            std::ostringstream captured;
            spdlog::drop("file_explorer::fileops");
            spdlog::register_logger(std::make_shared<spdlog::logger>(
                "file_explorer::fileops",
                std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
            fo::set_mount_table(missing);
            for (int load = 0; load < 3; ++load) {
                const fo::TrashSpots spots;
                (void)spots.of_folder(dir.path());
            }
            const std::string log = captured.str();
            size_t told = 0;
            for (size_t at = log.find("cannot read the mount table"); at != std::string::npos;
                 at = log.find("cannot read the mount table", at + 1)) {
                ++told;
            }
            std::cerr << log;
            std::_Exit(static_cast<int>(told));
        },
        ::testing::ExitedWithCode(1), "cannot read the mount table");
}
