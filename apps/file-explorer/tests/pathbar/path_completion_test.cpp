// Path completion: tilde expansion, resolution against the folder where editing began, and
// the suggestions of a folder (hidden names only when typed, any letter case, folders first
// with a "/", links to folders counted as folders, at most 60).
#include "folder/folder_state.hpp"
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

namespace file_explorer::pathbar {
void PrintTo(const PathMatch& match, std::ostream* out) {
    *out << "{" << match.name << (match.is_dir ? "/" : "") << " at " << match.path << "}";
}
} // namespace file_explorer::pathbar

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
// every name read, lower-cased with ICU, filtered, sorted (names alike but for letter case by
// their bytes), then cut.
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
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.is_dir != b.first.is_dir) {
            return a.first.is_dir;
        }
        if (a.second != b.second) {
            return a.second < b.second;
        }
        return a.first.path.filename().native() < b.first.path.filename().native();
    });
    std::vector<PathMatch> out;
    for (size_t i = 0; i < found.size() && i < limit; ++i) {
        out.push_back(found[i].first);
    }
    return out;
}

} // namespace

namespace {

// A folder whose names case, Unicode, ties, links and hidden items make tricky, with far more
// than the limit under some prefixes, and the prefixes typed in it.
struct TrickyFolder {
    TempDir tmp;
    std::filesystem::path dir = tmp / "many";

    TrickyFolder() {
        const std::vector<std::string> files = {
            "Apple",    "apple",       "APPLE",   "apple.txt",
            "Äpfel",    "äpfel",       "Ärger",   "Zebra",
            "zebra",    "ß-sharp",     "SS",      "ss",
            "İstanbul", "istanbul",    "ΣΟΦΙΑΣ",  "σοφιας",
            "ΟΔΟΣ x",   "\u212Aelvin", "kelvin",  "KELVIN",
            "Ωmega",    "émile",       "Émile",   "e\u0301mile",
            "日本",     "ＡＢＣ",      "abc",     "bad\xff name",
            "\xff\xfe", "k\xc3",       ".hidden", ".Hidden",
            "a",        "A",           "aÄ",      "AÄb",
            "aäc",      "Ab\u0130",    "ab",      "ſtar",
            "Star",     "star"};
        const std::vector<std::string> dirs = {"Apples", "aPPle dir", "Émigré",
                                               "zeta",   "ΣΣ",        ".hd"};
        std::filesystem::create_directories(dir);
        for (size_t i = 0; i < files.size(); ++i) {
            // Sizes of their own, so that a listing by size is in an order of its own.
            test_support::write_file(dir / files[i], std::string(i * 7 % 23, 'x'));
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
        // Names alike but for case where the limit cuts: 57 before them, then 8 of them.
        for (int i = 0; i < 57; ++i) {
            test_support::write_file(dir / ("ti-" + std::to_string(10 + i)));
        }
        for (const char* alike : {"TIE", "TIe", "TiE", "Tie", "tIE", "tIe", "tiE", "tie"}) {
            test_support::write_file(dir / alike);
        }
        for (int i = 0; i < 70; ++i) {
            test_support::write_file(dir / ("Ärmel-" + std::to_string(i)));
            test_support::write_file(
                dir / ("\u00e9t\u00e9-" + std::to_string(i % 35) + (i >= 35 ? "x" : "")));
        }
    }

    const std::vector<std::string> prefixes = {
        "",     "a",  "A",  "ap", "APP",  "ä",    "Ä",    "är",     "i",  "İ",  "k",     "K",
        "σ",    "Σ",  "σο", "ss", "ß",    "s",    "ſ",    "e",      "é",  "É",  "n",     "N-",
        "n-9",  ".",  ".h", "z",  "bad",  "日",   "ａ",   "x-none", "é",  "ét", "ÉTÉ-1", "k\xc3",
        "\xff", "ab", "Ab", "aä", "ΟΔΟΣ", "οδος", "οδοσ", "al",     "ti", "tie"};
};

// The folder listed as the window lists it.
pathbar::ShownListing shown_listing(const std::filesystem::path& dir,
                                    const folder::ListingOrder& order) {
    auto listed = folder::list_for_view(nullptr, dir, order);
    EXPECT_TRUE(listed.has_value());
    return {dir,
            std::make_shared<const folder::Listing>(std::move(listed).value_or(folder::Listing())),
            order};
}

std::vector<std::string> match_names(const std::vector<PathMatch>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) {
        out.push_back(m.name);
    }
    return out;
}

} // namespace

// Picking the best while reading gives what sorting everything gave, for names that case,
// Unicode and ties make tricky, and when far more than the limit match.
TEST(PathCompletion, PickingWhileReadingMatchesSortingEverything) {
    TrickyFolder f;
    // The names read once and matched at each key give the same.
    CompletionFolderCache cache;
    for (const auto& prefix : f.prefixes) {
        SCOPED_TRACE("'" + prefix + "'");
        const std::string text = f.dir.native() + "/" + prefix;
        const auto cut = reference_matches(f.dir, prefix, kMaxPathCompletions);
        const auto whole = reference_matches(f.dir, prefix, SIZE_MAX);
        EXPECT_EQ(path_matches(text, std::nullopt, kMaxPathCompletions), cut);
        EXPECT_EQ(path_matches(text, std::nullopt), whole);
        EXPECT_EQ(cache.matches(text, std::nullopt, kMaxPathCompletions), cut);
        EXPECT_EQ(cache.matches(text, std::nullopt), whole);
    }
    // The table reaches the cut: more than 60 names match these.
    EXPECT_GT(reference_matches(f.dir, "n", SIZE_MAX).size(), kMaxPathCompletions);
    EXPECT_GT(reference_matches(f.dir, "", SIZE_MAX).size(), kMaxPathCompletions);
    EXPECT_GT(reference_matches(f.dir, "é", SIZE_MAX).size(), kMaxPathCompletions);
}

// The folder the window shows is completed from its listing, in whatever order and with or
// without hidden items it is shown, with the offers reading the folder gives; the folder is
// read only for a hidden name the listing lacks.
TEST(PathCompletion, TheShownListingOffersWhatReadingTheFolderOffers) {
    TrickyFolder f;
    for (const auto key : {folder::SortKey::Name, folder::SortKey::Size, folder::SortKey::Modified,
                           folder::SortKey::Type}) {
        for (const bool descending : {false, true}) {
            for (const bool hidden : {false, true}) {
                SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(key) << " descending "
                                                << descending << " hidden " << hidden);
                const auto shown = shown_listing(f.dir, {key, descending, hidden});
                CompletionFolderCache cache;
                for (const auto& prefix : f.prefixes) {
                    SCOPED_TRACE("'" + prefix + "'");
                    const std::string text = f.dir.native() + "/" + prefix;
                    EXPECT_EQ(cache.matches(text, std::nullopt, kMaxPathCompletions, {}, &shown),
                              path_matches(text, std::nullopt, kMaxPathCompletions));
                    EXPECT_EQ(cache.matches(text, std::nullopt, SIZE_MAX, {}, &shown),
                              path_matches(text, std::nullopt));
                }
                // Only "." and ".h" read the folder, where the listing lacks hidden names.
                EXPECT_EQ(cache.reads() == 0, hidden);
            }
        }
    }
}

// Completion from the shown listing offers what the listing holds: a name the folder gained or
// lost shows or goes when the window's listing does, and a listing with the same folder's
// names completes the same way again without taking them anew.
TEST(PathCompletion, TheShownListingIsFollowedAsItChanges) {
    TempDir tmp;
    for (const char* name : {"alpha.txt", "alps.txt", "beta.txt"}) {
        test_support::write_file(tmp / name);
    }
    const std::string typed = tmp.path().native() + "/al";
    CompletionFolderCache cache;
    const auto before = shown_listing(tmp.path(), {});
    EXPECT_EQ(match_names(cache.matches(typed, std::nullopt, SIZE_MAX, {}, &before)),
              (std::vector<std::string>{"alpha.txt", "alps.txt"}));
    EXPECT_TRUE(cache.holds(before));

    std::filesystem::remove(tmp / "alps.txt");
    test_support::write_file(tmp / "alpaca.txt");
    // The listing shown still names what the folder held when it was listed.
    EXPECT_EQ(match_names(cache.matches(typed, std::nullopt, SIZE_MAX, {}, &before)),
              (std::vector<std::string>{"alpha.txt", "alps.txt"}));
    // The folder listed again, the next key offers what it holds now.
    const auto after = shown_listing(tmp.path(), {});
    EXPECT_FALSE(cache.holds(after));
    EXPECT_EQ(match_names(cache.matches(typed, std::nullopt, SIZE_MAX, {}, &after)),
              (std::vector<std::string>{"alpaca.txt", "alpha.txt"}));
    EXPECT_EQ(cache.reads(), 0u);
}

// A folder typed other than the shown one is read as it would be without a listing, and the
// shown one is taken from its listing again afterwards.
TEST(PathCompletion, AnotherFolderThanTheShownOneIsRead) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "inner");
    test_support::write_file(tmp / "alpha.txt");
    test_support::write_file(tmp / "inner" / "alpine.txt");
    const auto shown = shown_listing(tmp.path(), {});
    CompletionFolderCache cache;
    const std::string inner = (tmp / "inner").native() + "/al";
    EXPECT_EQ(cache.matches(inner, std::nullopt, SIZE_MAX, {}, &shown),
              path_matches(inner, std::nullopt));
    EXPECT_EQ(match_names(cache.matches(inner, std::nullopt, SIZE_MAX, {}, &shown)),
              std::vector<std::string>{"alpine.txt"});
    const uint64_t reads = cache.reads();
    EXPECT_GT(reads, 0u);
    // The shown folder by another spelling of its path is still the shown folder.
    const std::string outer = tmp.path().native() + "//./al";
    EXPECT_EQ(match_names(cache.matches(outer, std::nullopt, SIZE_MAX, {}, &shown)),
              std::vector<std::string>{"alpha.txt"});
    EXPECT_TRUE(cache.holds(shown));
    EXPECT_EQ(cache.reads(), reads);
}
