// The trash's records: written before the move with the escaped original path and the
// date, and the records a restore refuses, with texts in the user's language.
#include "fileops_test_util.hpp"
#include "i18n/i18n.hpp"
#include "trash_home.hpp"

#include <regex>

using namespace fileops_test;
namespace fo = file_explorer::fileops;

// Two files both named "a.txt" from different folders are trashed in one call. The second becomes
// "a 2.txt" in the trash, and each record keeps its own original path, so a restore puts both
// back.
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

    // The record has to match exactly: the header, a Path line, and a DeletionDate of the form
    // YYYY-MM-DDThh:mm:ss with no zone, each line ending in a newline.
    std::string record = read_file(home.info() / "a 2.txt.trashinfo");
    std::regex shape("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
                     "\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(record, match, shape)) << record;
    // The recorded path is the canonical path with ' ' written as "%20" and '%' as "%25". The
    // folder name "two words%" exercises both, so ".../two words%/a.txt" becomes
    // ".../two%20words%25/a.txt".
    std::string canonical = fs::canonical(two).string();
    std::string encoded;
    for (char c : canonical + "/a.txt") {
        encoded += c == ' ' ? "%20" : c == '%' ? "%25" : std::string(1, c);
    }
    EXPECT_EQ(match[1].str(), encoded);

    auto items = fo::list_trash_items();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 2u);
    // select_trash_items keeps the order of the paths it is given, so entry 1 is the second file.
    auto entries = fo::select_trash_items(*trashed);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].original_path, fs::canonical(two) / "a.txt");

    // The restore returns the number of items put back, here 2, and empties both the files and the
    // info folders.
    auto restored = fo::restore_from_trash(*trashed);
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, 2u);
    EXPECT_EQ(read_file(one / "a.txt"), "first");
    EXPECT_EQ(read_file(two / "a.txt"), "second");
    EXPECT_TRUE(names_in(home.files()).empty());
    EXPECT_TRUE(names_in(home.info()).empty());
}

// A record's Path= escapes decode in either case; an escape that is not two hexadecimal
// digits, or one that makes a NUL, leaves the record without a path and the entry where it is.
TEST(FileopsTrash, RecordPathEscapesDecodeOrTheRecordIsRefused) {
    // "%2E" and "%2e" both decode to '.', "%41" to 'A' and "%4a" to 'J', giving "a.bA" and "c.bJ".
    // A bad or short escape, a bare '%' or "%00" refuses the record, and the item stays with its
    // content unchanged.
    TrashHome home;
    fs::create_directories(home.files());
    fs::create_directories(home.info());
    const std::string dir = home.work().string();
    struct Case {
        const char* name;
        std::string recorded;
        std::string restored; // the name it comes back as, or empty when refused
    } cases[] = {
        {"upper", dir + "/a%2Eb%41", "a.bA"}, {"lower", dir + "/c%2eb%4a", "c.bJ"},
        {"not-hex", dir + "/x%zz", ""},       {"half-hex", dir + "/x%4g", ""},
        {"cut-short", dir + "/x%4", ""},      {"bare", dir + "/x%", ""},
        {"nul", dir + "/x%00y", ""},
    };
    for (const auto& c : cases) {
        write_file(home.files() / c.name, c.name);
        write_record(home.info(), c.name, c.recorded);
        auto restored = fo::restore_from_trash({home.files() / c.name});
        if (c.restored.empty()) {
            ASSERT_FALSE(restored) << c.name;
            EXPECT_EQ(restored.error().message_id, "files-trash-record-no-path") << c.name;
            EXPECT_EQ(read_file(home.files() / c.name), c.name);
        } else {
            ASSERT_TRUE(restored) << c.name << ": " << restored.error().text;
            EXPECT_EQ(*restored, 1u) << c.name;
            EXPECT_EQ(read_file(home.work() / c.restored), c.name);
        }
    }
}

// A record whose place lies in the trash itself (its items, its records, the trash folder,
// also through a link) is refused: restored there, the item would sit in the trash without a
// record, and the next Empty Trash would remove the only copy. Item and record stay.
TEST(FileopsTrash, ARestoreNeverPutsAnItemIntoTheTrash) {
    // Every record points somewhere inside the trash: its files folder or a new folder in it, its
    // info folder, the Trash folder itself, the trash reached through a symbolic link, or the
    // item's own place.
    TrashHome home;
    ASSERT_TRUE(fo::ensure_trash_dir());
    const Path trash = home.files().parent_path();
    fs::create_directory_symlink(trash, home.work() / "link");
    struct Case {
        const char* name;
        Path recorded;
    } cases[] = {
        {"into-files", home.files() / "reborn.txt"},
        {"into-a-new-folder-of-files", home.files() / "new" / "reborn.txt"},
        {"into-info", home.info() / "reborn.txt"},
        {"into-the-trash-folder", trash / "reborn.txt"},
        {"through-a-link", home.work() / "link" / "files" / "reborn.txt"},
        {"onto-itself", home.files() / "onto-itself"},
    };
    for (const auto& c : cases) {
        write_file(home.files() / c.name, c.name);
        write_record(home.info(), c.name, c.recorded.string());
    }
    // Each restore is refused with the into-trash id, and the item and its record both stay.
    for (const auto& c : cases) {
        auto restored = fo::restore_from_trash({home.files() / c.name});
        ASSERT_FALSE(restored) << c.name;
        EXPECT_EQ(restored.error().message_id, "files-trash-record-into-trash") << c.name;
        EXPECT_EQ(read_file(home.files() / c.name), c.name);
        EXPECT_TRUE(exists_no_follow(home.info() / (std::string(c.name) + ".trashinfo"))) << c.name;
    }
    EXPECT_EQ(names_in(home.files()),
              (std::vector<std::string>{"into-a-new-folder-of-files", "into-files", "into-info",
                                        "into-the-trash-folder", "onto-itself", "through-a-link"}));
    // No refused restore created anything beside "files" and "info".
    EXPECT_EQ(names_in(trash), (std::vector<std::string>{"files", "info"}));
    // Counting and listing both still find all six entries.
    expect_trash_entries(std::size(cases));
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
    // The destructor resets the formatter even when an ASSERT leaves the test early, so later
    // tests get the default texts.
    struct Formatter {
        ~Formatter() { fo::set_message_formatter(nullptr); }
    } reset;
    fo::set_message_formatter(in(*german));

    // Giving the length 3 keeps the embedded NUL, which a plain C string would cut off at "a".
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
    // A folder in place of the record file makes the record unreadable.
    fs::create_directory(home.info() / "unreadable.trashinfo");
    write_file(home.files() / "into-trash", "x");
    write_record(home.info(), "into-trash", (home.files() / "x").string());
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
        {"into-trash", "files-trash-record-into-trash",
         "Der Papierkorb-Eintrag zeigt in einen Papierkorb, wo das Objekt verloren ginge: " +
             (home.files() / "x").string()},
    };
    for (const auto& c : cases) {
        auto restored = fo::restore_from_trash({home.files() / c.name});
        ASSERT_FALSE(restored) << c.name;
        EXPECT_EQ(restored.error().message_id, c.id);
        EXPECT_EQ(restored.error().text, c.german);
    }
    // Trashing the Trash folder itself is refused with its own German text.
    auto into_itself = fo::move_to_trash({home.files().parent_path()});
    ASSERT_FALSE(into_itself);
    EXPECT_EQ(into_itself.error().text,
              "Der Papierkorb kann nicht in sich selbst verschoben werden");

    // Every text of the trash has its own German wording.
    const auto english = file_explorer::i18n::default_language();
    // Each trash message id has to format in both languages to something other than the bare id,
    // showing the catalog has it. The German and English texts also have to differ.
    for (const char* id :
         {"files-trash-unusable", "files-trash-unavailable", "files-trash-unavailable-for",
          "files-trash-list-failed", "files-trash-into-itself", "files-trash-already-trashed",
          "files-trash-own-part", "files-trash-record-no-path",
          "files-trash-record-path-not-allowed", "files-trash-record-path-relative",
          "files-trash-record-outside-volume", "files-trash-record-into-trash",
          "files-trash-record-unreadable"}) {
        const fo::MessageArgs args = {{"path", "/p"}, {"name", "n"}};
        const std::string de = in(*german)(id, args);
        const std::string en = in(english)(id, args);
        EXPECT_NE(de, id);
        EXPECT_NE(en, id);
        EXPECT_NE(de, en) << id;
    }
}
