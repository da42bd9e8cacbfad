// The trash: records written before the move, same-named items, restoring exactly the chosen
// entries, never replacing, never leaving the volume of a per-volume trash, hidden entries.
#include "fileops_test_util.hpp"
#include "i18n/i18n.hpp"
#include "mount_table_fixture.hpp"

#include <morv_base/utf8.hpp>

#include <regex>
#include <set>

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
    // Makes a mounted volume one of the volumes the trash knows.
    void add_volume(const Path& point) { mounts_.add_volume(point); }

private:
    TempDir dir_;
    test_support::TestMountTable mounts_{dir_ / "mounts"};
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
    home.add_volume(volume.path());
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

// Every trash folder of the user on the mounted volumes is listed, counted, restored from and
// emptied together with the home trash: the home trash first, then a volume's shared
// ".Trash/<uid>" (sticky, not a link), then its own ".Trash-<uid>".
TEST(FileopsTrash, EveryTrashFolderOfTheUserIsListedRestoredAndEmptied) {
    TrashHome home;
    TmpfsMount volume;
    if (!volume.ok()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string uid = std::to_string(::getuid());
    const Path own = volume.path() / (".Trash-" + uid);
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
    auto count = fo::count_trash_entries();
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 3u);
    auto entries = fo::list_trash_entries();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[2].original_path, volume.path() / "docs" / "own.txt");
    EXPECT_EQ((*entries)[2].volume_top, volume.path());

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
TEST(FileopsTrash, AVolumeTrashWhosePartsAreLinksIsLeftAlone) {
    TrashHome home;
    TmpfsMount volume;
    if (!volume.ok()) {
        GTEST_SKIP() << volume.reason();
    }
    home.add_volume(volume.path());
    const Path own = volume.path() / (".Trash-" + std::to_string(::getuid()));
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
TEST(FileopsTrash, VolumeTrashAsUnprivilegedUser) {
    TrashHome home;
    TmpfsMount volume;
    if (!volume.ok()) {
        GTEST_SKIP() << volume.reason();
    }
    home.add_volume(volume.path());
    fs::create_directories(volume.path() / "mine");
    ::chown((volume.path() / "mine").c_str(), kNobody, kNogroup);
    std::string failure = run_unprivileged(home.work(), [&]() -> std::string {
        write_file(volume.path() / "mine" / "v.txt", "v");
        auto trashed = fo::move_to_trash({volume.path() / "mine" / "v.txt"});
        if (!trashed) {
            return "trash: " + trashed.error().text;
        }
        const Path own = volume.path() / (".Trash-" + std::to_string(::getuid()));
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

// The trash's own errors and the name check speak the user's language: in German, German.
TEST(FileopsTrash, ErrorTextsComeFromTheCatalogOfTheLanguage) {
    TrashHome home;
    const auto german = file_explorer::i18n::LanguageId::parse("de-DE");
    ASSERT_TRUE(german);
    auto in = [](const file_explorer::i18n::LanguageId& language) {
        return [language](std::string_view id, const fo::MessageArgs& args) {
            file_explorer::i18n::MessageArgs catalog_args;
            for (const auto& [k, v] : args) {
                catalog_args.emplace_back(k, v);
            }
            return file_explorer::i18n::format_message(language, id, &catalog_args);
        };
    };
    struct Formatter {
        ~Formatter() { fo::set_message_formatter(nullptr); }
    } reset;
    fo::set_message_formatter(in(*german));

    auto nul = fo::validate_name(std::string_view("a\0b", 3));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message_id, "files-name-invalid");
    EXPECT_EQ(nul.error().text, "Dieser Name ist nicht erlaubt");

    fs::create_directories(home.files());
    fs::create_directories(home.info());
    write_file(home.files() / "relative", "x");
    write_record(home.info(), "relative", "rel/x");
    write_file(home.files() / "dots", "x");
    write_record(home.info(), "dots", "/a/../b");
    write_file(home.files() / "unreadable", "x");
    fs::create_directory(home.info() / "unreadable.trashinfo");
    struct Case {
        const char* name;
        const char* id;
        std::string german;
    } cases[] = {
        {"relative", "files-trash-record-path-relative",
         "Der ursprüngliche Ort im Papierkorb-Eintrag ist kein absoluter Pfad: rel/x"},
        {"dots", "files-trash-record-path-not-allowed",
         "Der ursprüngliche Ort im Papierkorb-Eintrag ist nicht erlaubt: /a/../b"},
        {"unreadable", "files-trash-record-unreadable",
         "Der Papierkorb-Eintrag von „unreadable“ kann nicht gelesen werden"},
    };
    for (const auto& c : cases) {
        auto restored = fo::restore_from_trash({home.files() / c.name});
        ASSERT_FALSE(restored) << c.name;
        EXPECT_EQ(restored.error().message_id, c.id);
        EXPECT_EQ(restored.error().text, c.german);
    }
    auto into_itself = fo::move_to_trash({home.files().parent_path()});
    ASSERT_FALSE(into_itself);
    EXPECT_EQ(into_itself.error().text,
              "Der Papierkorb kann nicht in sich selbst verschoben werden");

    // Every text of the trash has its own German wording.
    const auto english = file_explorer::i18n::default_language();
    for (const char* id :
         {"files-trash-unusable", "files-trash-unavailable", "files-trash-unavailable-for",
          "files-trash-list-failed", "files-trash-into-itself", "files-trash-record-no-path",
          "files-trash-record-path-not-allowed", "files-trash-record-path-relative",
          "files-trash-record-outside-volume", "files-trash-record-unreadable"}) {
        const fo::MessageArgs args = {{"path", "/p"}, {"name", "n"}};
        const std::string de = in(*german)(id, args);
        const std::string en = in(english)(id, args);
        EXPECT_NE(de, id);
        EXPECT_NE(en, id);
        EXPECT_NE(de, en) << id;
    }
}
