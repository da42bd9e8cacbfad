// The templates folder, the templates it offers and their menu labels.
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace fo = file_explorer::fileops;
namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

// The cases pin down templates_dir_from. An unset, empty or whitespace-only variable falls back to
// "Templates" under the home. A set value is trimmed of surrounding whitespace and taken
// literally, so "$HOME" is not expanded and a relative path stays relative. A value that is not
// valid UTF-8, such as the lone 0xFF byte, also falls back to the home. With neither a variable
// nor a home there is no folder at all.
TEST(Templates, FolderComesFromTheVariableElseTheHome) {
    const std::optional<fs::path> home = fs::path("/home/u");
    struct Case {
        const char* variable;
        std::optional<fs::path> home;
        std::optional<fs::path> expected;
    } cases[] = {
        {nullptr, home, fs::path("/home/u/Templates")},
        {"", home, fs::path("/home/u/Templates")},
        {" \t ", home, fs::path("/home/u/Templates")},
        {"  /srv/My Templates\n", home, fs::path("/srv/My Templates")},
        {"$HOME/T", home, fs::path("$HOME/T")}, // no expansion
        {"relative", home, fs::path("relative")},
        {"/bad\xFF", home, fs::path("/home/u/Templates")},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE needs a real string, so an unset variable shows as "<unset>" in failure
        // output.
        SCOPED_TRACE(c.variable ? c.variable : "<unset>");
        EXPECT_EQ(fo::templates_dir_from(c.variable, c.home), c.expected);
    }
}

// Only visible regular files directly inside the folder count. The hidden file, the subfolder
// "sub" and both symbolic links are left out, even the one pointing at a real template inside the
// same folder.
TEST(Templates, OnlyVisibleRegularFilesInByteOrder) {
    TempDir dir;
    const fs::path t = dir / "Templates";
    write_file(t / "report.odt", "r");
    write_file(t / "Report.txt", "R");
    write_file(t / ".hidden-template", "h");
    write_file(t / "sub" / "inner.txt", "i");
    write_file(dir / "outside.txt", "o");
    fs::create_symlink(dir / "outside.txt", t / "link.txt");
    fs::create_symlink(t / "report.odt", t / "alias.odt");
    // In byte order uppercase 'R' (0x52) sorts before lowercase 'r' (0x72), so "Report.txt" comes
    // first. A folder that does not exist gives an empty list.
    EXPECT_EQ(fo::list_templates(t), (std::vector<fs::path>{t / "Report.txt", t / "report.odt"}));
    EXPECT_TRUE(fo::list_templates(dir / "missing").empty());
}

TEST(Templates, LabelsUseTheStem) {
    // The expected label comes from the catalog message "files-new-from-template" with the stem as
    // its "name" argument, so the test follows whatever wording the catalog holds.
    auto label = [](std::string_view stem) {
        return file_explorer::i18n::message_with_args("files-new-from-template",
                                                      {{"name", std::string(stem)}});
    };
    EXPECT_EQ(fo::template_label("/t/Letter.odt"), label("Letter"));
    // Only the last extension is dropped, so "archive.tar.gz" gives "archive.tar". A name with no
    // dot keeps its whole text, and a leading dot as in ".profile" does not start an extension.
    EXPECT_EQ(fo::template_label("/t/archive.tar.gz"), label("archive.tar"));
    EXPECT_EQ(fo::template_label("/t/Notes"), label("Notes"));
    EXPECT_EQ(fo::template_label("/t/.profile"), label(".profile"));
    // The byte 0xE9 followed by '.' is not valid UTF-8, so the label shows it as the replacement
    // character U+FFFD, whose three UTF-8 bytes are expected here.
    EXPECT_EQ(fo::template_label("/t/caf\xE9.txt"), label("caf\xEF\xBF\xBD"));
    // A path without a file name gets a label of its own, not "New " alone.
    const std::string unnamed = file_explorer::i18n::message("files-new-from-unnamed-template");
    EXPECT_FALSE(unnamed.empty());
    EXPECT_EQ(file_explorer::i18n::format_message(file_explorer::i18n::default_language(),
                                                  "files-new-from-unnamed-template", nullptr),
              "New File");
    // None of "/", "" and "//" has a file name, so each one gets the unnamed-template label.
    for (const char* path : {"/", "", "//"}) {
        EXPECT_EQ(fo::template_label(path), unnamed) << path;
    }
}
