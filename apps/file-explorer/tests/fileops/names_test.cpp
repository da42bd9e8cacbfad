// Name checks, rename in place and new folders.
#include "fileops_test_util.hpp"

using namespace fileops_test;
namespace fo = file_explorer::fileops;

// Each case gives a raw name, the name that is accepted after trimming (or nullopt when it is
// rejected) and the message id expected on rejection. Other Unicode spaces (no-break, ideographic,
// em) are trimmed like ASCII ones. "." and ".." are reported under the slash id. A byte that is
// not valid UTF-8 passes through unchanged.
TEST(FileopsValidate, NameTable) {
    struct Case {
        std::string input;
        std::optional<std::string> accepted;
        std::string message_id;
    };
    const std::vector<Case> cases = {
        {"notes.txt", "notes.txt", ""},
        {"  notes.txt \t", "notes.txt", ""},
        {"\u00a0\u3000notes\u2003", "notes", ""},
        {"a b", "a b", ""},
        {".hidden", ".hidden", ""},
        {"...", "...", ""},
        {"", std::nullopt, "files-name-empty"},
        {"   \n", std::nullopt, "files-name-empty"},
        {"a/b", std::nullopt, "files-name-slash"},
        {"/", std::nullopt, "files-name-slash"},
        {".", std::nullopt, "files-name-slash"},
        {" .. ", std::nullopt, "files-name-slash"},
        {"bad\xff", "bad\xff", ""},
    };
    for (const auto& c : cases) {
        auto result = fo::validate_name(c.input);
        if (c.accepted) {
            ASSERT_TRUE(result) << c.input;
            EXPECT_EQ(*result, *c.accepted);
        } else {
            ASSERT_FALSE(result) << c.input;
            // The message id is checked only for rejected cases, so the empty ids on accepted rows
            // are never compared.
            EXPECT_EQ(result.error().message_id, c.message_id) << c.input;
            EXPECT_EQ(result.error().kind, fo::ErrorKind::InvalidName);
        }
    }
    EXPECT_EQ(fo::validate_name("").error().text, "Name cannot be empty");
    // ".." shares the slash message's text as well as its id, so the user sees "Name cannot
    // contain '/'" for it.
    EXPECT_EQ(fo::validate_name("..").error().text, "Name cannot contain '/'");
    // The explicit length keeps the NUL inside the string; without it the literal would stop at
    // "a" and be accepted.
    EXPECT_FALSE(fo::validate_name(std::string("a\0b", 3)));
}

TEST(FileopsRename, RenamesTrimmedAndKeepsSameName) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    // A name that equals the current one after trimming is a success that returns the unchanged
    // path, not an "already exists" error.
    auto same = fo::rename_item(dir / "a.txt", " a.txt ");
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, dir / "a.txt");
    auto renamed = fo::rename_item(dir / "a.txt", "  notes.txt  ");
    ASSERT_TRUE(renamed) << renamed.error().text;
    EXPECT_EQ(*renamed, dir / "notes.txt");
    EXPECT_EQ(read_file(dir / "notes.txt"), "a");
    EXPECT_FALSE(exists_no_follow(dir / "a.txt"));
}

// Every kind of existing target is refused with Exists: a plain file, a symlink to the item, a
// hard link to the item and a folder. The final listing shows nothing was added, lost or replaced.
TEST(FileopsRename, NeverReplacesAnotherItem) {
    TempDir dir;
    write_file(dir / "item", "item");
    write_file(dir / "other", "other");
    ASSERT_EQ(::symlink("item", (dir / "self-link").c_str()), 0);
    ASSERT_EQ(::link((dir / "item").c_str(), (dir / "hard").c_str()), 0);
    fs::create_directory(dir / "folder");
    // Onto a file, onto a link to the item itself, onto a hard link of the item, onto a folder.
    for (std::string target : {"other", "self-link", "hard", "folder"}) {
        auto result = fo::rename_item(dir / "item", target);
        ASSERT_FALSE(result) << target;
        EXPECT_EQ(result.error().kind, fo::ErrorKind::Exists);
        EXPECT_EQ(result.error().message_id, "files-name-exists");
        // The message wraps the trimmed target name in typographic quotes, not ASCII ones.
        EXPECT_EQ(result.error().text, "“" + target + "” already exists");
    }
    EXPECT_EQ(read_file(dir / "item"), "item");
    EXPECT_EQ(read_file(dir / "other"), "other");
    EXPECT_TRUE(fs::is_symlink(dir / "self-link"));
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"folder", "hard", "item", "other", "self-link"}));
}

TEST(FileopsRename, ReportsMissingItemsAndRootsCleanly) {
    TempDir dir;
    auto missing = fo::rename_item(dir / "missing", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, fo::ErrorKind::Io);
    // The text for a missing item is the system error string, under kind Io.
    EXPECT_EQ(missing.error().text, "No such file or directory");
    auto root = fo::rename_item("/", "x");
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message_id, "files-no-parent");
    auto bad = fo::rename_item(dir / "missing", "a/b");
    ASSERT_FALSE(bad);
    // The source is missing here too, yet the slash error is reported, so the name is checked
    // before the item is looked up.
    EXPECT_EQ(bad.error().message_id, "files-name-slash");
}

TEST(FileopsRename, RenameInAReadOnlyFolderFailsAsUnprivilegedUser) {
    TempDir dir;
    // The lambda runs without privileges and returns an empty string on success or a description
    // of what went wrong.
    std::string failure = run_unprivileged(dir.path(), [&]() -> std::string {
        fs::create_directory(dir / "locked");
        write_file(dir / "locked" / "a", "a");
        ::chmod((dir / "locked").c_str(), 0555);
        auto result = fo::rename_item(dir / "locked" / "a", "b");
        ::chmod((dir / "locked").c_str(), 0755);
        if (result) {
            return "rename in a read-only folder succeeded";
        }
        if (result.error().text != "Permission denied") {
            return "unexpected text: " + result.error().text;
        }
        return exists_no_follow(dir / "locked" / "a") ? "" : "item lost";
    });
    EXPECT_EQ(failure, "");
}

TEST(FileopsNewFolder, PicksFreeNames) {
    TempDir dir;
    auto first = fo::create_folder(dir.path(), " Projects ");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, dir / "Projects");
    auto second = fo::create_folder(dir.path(), "Projects");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, dir / "Projects 2");
    fs::create_directory(dir / "Projects.old");
    auto third = fo::create_folder(dir.path(), "Projects.old");
    ASSERT_TRUE(third);
    // The number goes before the extension: "Projects.old" is taken, so the next free name is
    // "Projects 2.old".
    EXPECT_EQ(*third, dir / "Projects 2.old");
    EXPECT_TRUE(fs::is_directory(*third));

    auto empty = fo::create_folder(dir.path(), "  ");
    ASSERT_FALSE(empty);
    // create_folder reports an empty name under its own message id, not the one validate_name
    // uses.
    EXPECT_EQ(empty.error().message_id, "files-folder-name-empty");
    EXPECT_EQ(empty.error().text, "Folder name cannot be empty");
    auto slash = fo::create_folder(dir.path(), "a/b");
    ASSERT_FALSE(slash);
    EXPECT_EQ(slash.error().message_id, "files-name-slash");
    auto missing = fo::create_folder(dir / "nope", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory");
}
