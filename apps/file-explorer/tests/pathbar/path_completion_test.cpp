// Path completion: tilde expansion, resolution against the folder where editing began, and
// the suggestions of a folder (hidden names only when typed, any letter case, folders first
// with a "/", links to folders counted as folders, at most 60).
#include "pathbar/path_completion.hpp"
#include "test_support.hpp"

#include <morv_base/utf8.hpp>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <dirent.h>

using namespace file_explorer;
using file_explorer::pathbar::complete_path;
using file_explorer::pathbar::CompletionFolderCache;
using file_explorer::pathbar::expand_tilde;
using file_explorer::pathbar::kMaxPathCompletions;
using file_explorer::pathbar::path_completions;
using file_explorer::pathbar::path_matches;
using file_explorer::pathbar::PathMatch;
using file_explorer::pathbar::resolve_typed_path;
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

namespace {

// Completion as it was first written, kept as the measure of the one that picks while reading:
// every name read, lower-cased with ICU, filtered, stable-sorted, then cut.
std::vector<PathMatch> reference_matches(const std::filesystem::path& folder,
                                         std::string_view prefix, size_t limit) {
    auto lower = [](std::string_view text) {
        std::string out;
        icu::UnicodeString::fromUTF8(
            icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
            .toLower(icu::Locale::getRoot())
            .toUTF8String(out);
        return out;
    };
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return {};
    }
    const bool show_hidden = prefix.starts_with('.');
    const std::string lower_prefix = lower(prefix);
    std::vector<std::pair<PathMatch, std::string>> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == ".." || (raw.starts_with('.') && !show_hidden)) {
            continue;
        }
        const std::string name = morv_base::lossy_utf8(raw);
        const std::string lowered = lower(name);
        if (!lowered.starts_with(lower_prefix)) {
            continue;
        }
        std::error_code ec;
        const bool is_dir = std::filesystem::is_directory(folder / std::string(raw), ec);
        found.push_back({PathMatch{name, is_dir, folder / std::string(raw)}, lowered});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.is_dir != b.first.is_dir) {
            return a.first.is_dir;
        }
        return a.second < b.second;
    });
    std::vector<PathMatch> out;
    for (size_t i = 0; i < found.size() && i < limit; ++i) {
        out.push_back(found[i].first);
    }
    return out;
}

} // namespace

// Picking the best while reading gives what sorting everything gave, for names that case,
// Unicode and ties make tricky, and when far more than the limit match.
TEST(PathCompletion, PickingWhileReadingMatchesSortingEverything) {
    TempDir tmp;
    const std::filesystem::path dir = tmp / "many";
    const std::vector<std::string> files = {
        "Apple",    "apple",  "APPLE",       "apple.txt",   "Äpfel",  "äpfel",    "Ärger",
        "Zebra",    "zebra",  "ß-sharp",     "SS",          "ss",     "İstanbul", "istanbul",
        "ΣΟΦΙΑΣ",   "σοφιας", "ΟΔΟΣ x",      "\u212Aelvin", "kelvin", "KELVIN",   "Ωmega",
        "émile",    "Émile",  "e\u0301mile", "日本",        "ＡＢＣ", "abc",      "bad\xff name",
        "\xff\xfe", "k\xc3",  ".hidden",     ".Hidden",     "a",      "A",        "aÄ",
        "AÄb",      "aäc",    "Ab\u0130",    "ab",          "ſtar",   "Star",     "star"};
    const std::vector<std::string> dirs = {"Apples", "aPPle dir", "Émigré", "zeta", "ΣΣ", ".hd"};
    std::filesystem::create_directories(dir);
    for (const auto& f : files) {
        test_support::write_file(dir / f);
    }
    for (const auto& d : dirs) {
        std::filesystem::create_directories(dir / d);
    }
    std::filesystem::create_directory_symlink(dir / "zeta", dir / "Alink");
    std::filesystem::create_symlink(dir / "missing", dir / "alink-dangling");
    // Far more than 60 names under one prefix, in both cases, with folders among them.
    for (int i = 0; i < 150; ++i) {
        const std::string name = (i % 3 == 0 ? "N-" : "n-") + std::to_string(1000 - i * 7);
        if (i % 10 == 0) {
            std::filesystem::create_directories(dir / (name + "d"));
        } else {
            test_support::write_file(dir / name);
        }
    }
    for (int i = 0; i < 70; ++i) {
        test_support::write_file(dir / ("Ärmel-" + std::to_string(i)));
        test_support::write_file(
            dir / ("\u00e9t\u00e9-" + std::to_string(i % 35) + (i >= 35 ? "x" : "")));
    }

    const std::vector<std::string> prefixes = {
        "",   "a",     "A",     "ap",   "APP", "ä",  "Ä",   "är",   "i",    "İ",      "k",
        "K",  "σ",     "Σ",     "σο",   "ss",  "ß",  "s",   "ſ",    "e",    "é",      "É",
        "n",  "N-",    "n-9",   ".",    ".h",  "z",  "bad", "日",   "ａ",   "x-none", "é",
        "ét", "ÉTÉ-1", "k\xc3", "\xff", "ab",  "Ab", "aä",  "ΟΔΟΣ", "οδος", "οδοσ"};
    // The names read once and matched at each key give the same.
    CompletionFolderCache cache;
    for (const auto& prefix : prefixes) {
        SCOPED_TRACE("'" + prefix + "'");
        const std::string text = dir.native() + "/" + prefix;
        const auto cut = reference_matches(dir, prefix, kMaxPathCompletions);
        const auto whole = reference_matches(dir, prefix, SIZE_MAX);
        EXPECT_EQ(path_matches(text, std::nullopt, kMaxPathCompletions), cut);
        EXPECT_EQ(path_matches(text, std::nullopt), whole);
        EXPECT_EQ(cache.matches(text, std::nullopt, kMaxPathCompletions), cut);
        EXPECT_EQ(cache.matches(text, std::nullopt), whole);
    }
    // The table reaches the cut: more than 60 names match these.
    EXPECT_GT(reference_matches(dir, "n", SIZE_MAX).size(), kMaxPathCompletions);
    EXPECT_GT(reference_matches(dir, "", SIZE_MAX).size(), kMaxPathCompletions);
    EXPECT_GT(reference_matches(dir, "é", SIZE_MAX).size(), kMaxPathCompletions);
}
