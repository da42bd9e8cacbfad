// Completion on the path bar's own thread: the suggestions are those of completing where the
// key was typed, handed over at once when they come within the wait, else later with one wake;
// and the path bar shows such late suggestions for the text still in the field.
#include "folder/folder_state.hpp"
#include "pathbar/path_bar.hpp"
#include "pathbar/path_completer.hpp"
#include "pathbar/path_completion.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace file_explorer;
using file_explorer::commands::CommandQueue;
using file_explorer::pathbar::complete_path;
using file_explorer::pathbar::CompletionRequest;
using file_explorer::pathbar::PathBar;
using file_explorer::pathbar::PathCompleter;
using test_support::TempDir;

namespace {

struct Folder {
    TempDir tmp;
    Folder() {
        std::filesystem::create_directories(tmp / "Docs");
        for (const char* name : {"draft.txt", "Diary", "notes.md"}) {
            test_support::write_file(tmp / name);
        }
    }
};

// Waits for the completion thread's hand-over (no time is asserted: it only has to come).
bool arrives(const std::function<bool()>& arrived) {
    for (int i = 0; i < 20000; ++i) {
        if (arrived()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(PathCompleter, SuggestionsComeAtOnceWhenAwaitedAndLaterWithOneWake) {
    Folder f;
    std::atomic<int> wakes{0};
    PathCompleter completer([&] { ++wakes; }, true);
    ASSERT_TRUE(completer.background());
    const CompletionRequest d{"d", std::nullopt, f.tmp.path()};
    const auto want = complete_path("d", std::nullopt, f.tmp.path());
    ASSERT_EQ(want.size(), 3u); // Docs/, Diary, draft.txt

    // Awaited long enough, the key gets its suggestions itself and nothing wakes the loop.
    EXPECT_EQ(completer.suggestions(d, std::chrono::minutes(1)), want);
    EXPECT_FALSE(completer.take_arrival());
    EXPECT_EQ(wakes.load(), 0);

    // Not awaited: none yet, then one arrival and one wake, and the same suggestions.
    const CompletionRequest n{"N", std::nullopt, f.tmp.path()};
    EXPECT_EQ(completer.suggestions(n, std::chrono::milliseconds(0)), std::nullopt);
    ASSERT_TRUE(arrives([&] { return completer.take_arrival(); }));
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_FALSE(completer.take_arrival());
    EXPECT_EQ(completer.suggestions(n, std::chrono::milliseconds(0)),
              complete_path("N", std::nullopt, f.tmp.path()));
}

// Each key completes a path typed in the same folder from its names read once; a change in
// the folder is seen at the next key.
TEST(PathCompleter, AFolderIsReadOnceWhileTypedInAndAgainWhenItChanged) {
    Folder f;
    // The folder's last change lies behind it: its names can be kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PathCompleter completer(nullptr, true);
    auto values = [&](std::string text) {
        std::vector<std::string> out;
        const auto got =
            completer.suggestions({text, std::nullopt, f.tmp.path()}, std::chrono::minutes(1));
        for (const auto& s : got.value_or(std::vector<morv_ui::Suggestion>{})) {
            out.push_back(s.label);
        }
        return out;
    };
    EXPECT_EQ(values("d"), (std::vector<std::string>{"Docs", "Diary", "draft.txt"}));
    EXPECT_EQ(values("di"), std::vector<std::string>{"Diary"});
    EXPECT_EQ(values("n"), std::vector<std::string>{"notes.md"});
    EXPECT_EQ(completer.folder_reads(), 1u);
    test_support::write_file(f.tmp / "dove.txt");
    EXPECT_EQ(values("d"), (std::vector<std::string>{"Docs", "Diary", "dove.txt", "draft.txt"}));
    EXPECT_EQ(completer.folder_reads(), 2u);
    // Another folder typed is read in its turn.
    EXPECT_EQ(values("Docs/"), std::vector<std::string>{});
    EXPECT_EQ(completer.folder_reads(), 3u);
}

// The shown folder, listed with more names than are read within the wait, is not waited for
// until its names are read; then its keys are, as is any other folder.
TEST(PathCompleter, ALargeShownFolderIsNotWaitedForUntilItsNamesAreRead) {
    Folder f;
    PathCompleter completer(nullptr, true);
    const size_t many = 1'000'000'000; // more than a minute's reading
    const CompletionRequest first{"d", std::nullopt, f.tmp.path(), many};
    EXPECT_EQ(completer.suggestions(first, std::chrono::minutes(1)), std::nullopt);
    ASSERT_TRUE(arrives([&] { return completer.take_arrival(); }));
    EXPECT_EQ(completer.suggestions(first, std::chrono::minutes(1)),
              complete_path("d", std::nullopt, f.tmp.path()));
    const CompletionRequest next{"n", std::nullopt, f.tmp.path(), many};
    EXPECT_EQ(completer.suggestions(next, std::chrono::minutes(1)),
              complete_path("n", std::nullopt, f.tmp.path()));
    // A folder other than the shown one has no known size: it is waited for.
    const CompletionRequest inside{"Docs/", std::nullopt, f.tmp.path(), many};
    EXPECT_EQ(completer.suggestions(inside, std::chrono::minutes(1)),
              complete_path("Docs/", std::nullopt, f.tmp.path()));
}

// Completed from the window's listing, the shown folder is matched in a listing sorted by name
// at once, so a key waits for it; in a listing sorted otherwise its names are taken first, which
// a key does not wait for, nor after the window listed the folder anew. It is never read.
TEST(PathCompleter, AShownListingIsWaitedForUnlessItsNamesAreStillToBeTaken) {
    Folder f;
    PathCompleter completer(nullptr, true);
    const size_t many = 1'000'000'000; // more than a minute's taking
    auto listed = [&](folder::SortKey key) {
        const folder::ListingOrder order{key, false, false};
        auto listing = folder::list_for_view(nullptr, f.tmp.path(), order);
        EXPECT_TRUE(listing.has_value());
        return pathbar::ShownListing{
            f.tmp.path(),
            std::make_shared<const folder::Listing>(std::move(listing).value_or(folder::Listing())),
            order};
    };
    const CompletionRequest by_name{"d", std::nullopt, f.tmp.path(), many,
                                    listed(folder::SortKey::Name)};
    EXPECT_EQ(completer.suggestions(by_name, std::chrono::minutes(1)),
              complete_path("d", std::nullopt, f.tmp.path()));

    const auto by_size = listed(folder::SortKey::Size);
    const CompletionRequest first{"d", std::nullopt, f.tmp.path(), many, by_size};
    EXPECT_EQ(completer.suggestions(first, std::chrono::minutes(1)), std::nullopt);
    ASSERT_TRUE(arrives([&] { return completer.take_arrival(); }));
    EXPECT_EQ(completer.suggestions(first, std::chrono::minutes(1)),
              complete_path("d", std::nullopt, f.tmp.path()));
    const CompletionRequest next{"n", std::nullopt, f.tmp.path(), many, by_size};
    EXPECT_EQ(completer.suggestions(next, std::chrono::minutes(1)),
              complete_path("n", std::nullopt, f.tmp.path()));
    const CompletionRequest relisted{"n", std::nullopt, f.tmp.path(), many,
                                     listed(folder::SortKey::Size)};
    EXPECT_EQ(completer.suggestions(relisted, std::chrono::minutes(1)), std::nullopt);
    ASSERT_TRUE(arrives([&] { return completer.take_arrival(); }));
    EXPECT_EQ(completer.folder_reads(), 0u);
}

TEST(PathCompleter, WithoutAThreadEveryCompletionRunsWhereItIsAsked) {
    Folder f;
    PathCompleter completer(nullptr, false);
    EXPECT_FALSE(completer.background());
    const CompletionRequest all{"", std::nullopt, f.tmp.path()};
    EXPECT_EQ(completer.suggestions(all, std::chrono::milliseconds(0)),
              complete_path("", std::nullopt, f.tmp.path()));
    EXPECT_FALSE(completer.take_arrival());
}

TEST(PathCompleter, ThePathBarShowsSuggestionsThatCameAfterTheirKey) {
    Folder f;
    CommandQueue queue;
    PathBar bar{queue};
    std::atomic<int> wakes{0};
    bar.complete_in_background([&] { ++wakes; });
    bar.set_location(f.tmp.path(), std::nullopt, {});
    bar.begin_edit();
    bar.autocomplete().set_text((f.tmp / "no").native());
    // Whether the key waited long enough or the suggestions came later, the field ends with
    // those of its text.
    if (bar.autocomplete().suggestions().empty()) {
        ASSERT_TRUE(arrives([&] { return wakes.load() > 0; }));
        EXPECT_TRUE(bar.take_completions());
    }
    std::vector<std::string> values;
    for (const auto& s : bar.autocomplete().suggestions()) {
        values.push_back(s.value);
    }
    EXPECT_EQ(values, std::vector<std::string>{(f.tmp / "notes.md").native()});
    EXPECT_FALSE(bar.take_completions());
}
