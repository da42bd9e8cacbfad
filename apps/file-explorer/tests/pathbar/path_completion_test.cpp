// Path completion: tilde expansion, resolution against the folder where editing began, and
// the suggestions of a folder (hidden names only when typed, any letter case, folders first
// with a "/", links to folders counted as folders, at most 60).
#include "pathbar/path_completion.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using test_support::TempDir;

namespace {

std::vector<std::string> values(const std::vector<morv_ui::Suggestion>& suggestions) {
    std::vector<std::string> out;
    for (const auto& s : suggestions) {
        out.push_back(s.value);
    }
    return out;
}

} // namespace

TEST(PathCompletion, TildeAndResolution) {
    const std::optional<std::filesystem::path> home = std::filesystem::path("/home/u");
    struct Case {
        std::string text;
        std::optional<std::filesystem::path> home;
        std::string want;
    };
    const std::vector<Case> expand = {
        {"~", home, "/home/u"},       {"~/a/b", home, "/home/u/a/b"}, {"~a", home, "~a"},
        {"~/x", std::nullopt, "~/x"}, {"/etc", home, "/etc"},         {"rel", home, "rel"},
    };
    for (const auto& c : expand) {
        EXPECT_EQ(expand_tilde(c.text, c.home).native(), c.want) << c.text;
    }
    const std::vector<Case> resolve = {
        {"~/Docs", home, "/home/u/Docs"},
        {"/etc", home, "/etc"},
        {"sub", home, "/base/sub"},
        {"~", std::nullopt, "/base/~"},
    };
    for (const auto& c : resolve) {
        EXPECT_EQ(resolve_typed_path(c.text, c.home, "/base").native(), c.want) << c.text;
    }
}

TEST(PathCompletion, SuggestionsOfTheTypedFolder) {
    TempDir tmp;
    const std::filesystem::path home = tmp / "home";
    for (const char* dir : {"Documents", "Downloads", "Bfolder", ".hidden", "Documents/inner"}) {
        std::filesystem::create_directories(home / dir);
    }
    for (const char* file : {"docs.txt", "afile", ".hx"}) {
        test_support::write_file(home / file);
    }
    std::filesystem::create_directory_symlink(home / "Documents", home / "tolink");
    std::filesystem::create_symlink(home / "missing", home / "dangling");

    struct Case {
        std::string text;
        std::filesystem::path base;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"",
         home,
         {"~/Bfolder/", "~/Documents/", "~/Downloads/", "~/tolink/", "~/afile", "~/dangling",
          "~/docs.txt"}},
        {"~",
         "/",
         {"~/Bfolder/", "~/Documents/", "~/Downloads/", "~/tolink/", "~/afile", "~/dangling",
          "~/docs.txt"}},
        {"~/Do", "/", {"~/Documents/", "~/Downloads/", "~/docs.txt"}},
        {"~/dO", "/", {"~/Documents/", "~/Downloads/", "~/docs.txt"}},
        {"Do", home, {"~/Documents/", "~/Downloads/", "~/docs.txt"}},
        {"~/.h", "/", {"~/.hidden/", "~/.hx"}},
        {"~/Documents/", "/", {"~/Documents/inner/"}},
        {"~/tolink/", "/", {"~/tolink/inner/"}},
        {"~/nothing/", "/", {}},
        {"~/docs.txt/", "/", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(values(complete_path(c.text, home, c.base)), c.want) << "'" << c.text << "'";
    }
    const auto labelled = complete_path("~/Bf", home, "/");
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_EQ(labelled[0].label, "Bfolder");
    EXPECT_EQ(labelled[0].icon, morv_ui::icons::icon_for_path(home / "Bfolder", true));
}

TEST(PathCompletion, AFolderOfAHundredEntriesGivesSixty) {
    TempDir tmp;
    for (int i = 0; i < 100; ++i) {
        test_support::write_file(tmp / ("f" + std::to_string(100 + i)));
    }
    const auto all = path_matches(tmp.path().native() + "/", std::nullopt);
    EXPECT_EQ(all.size(), 100u);
    const auto suggestions = path_completions(tmp.path().native() + "/", std::nullopt);
    ASSERT_EQ(suggestions.size(), kMaxPathCompletions);
    EXPECT_EQ(suggestions.front().value, (tmp / "f100").native());
    EXPECT_EQ(suggestions.back().value, (tmp / "f159").native());
}
