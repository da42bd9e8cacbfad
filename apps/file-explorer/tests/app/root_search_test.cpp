// The root's search: the records catalog filled at start, one scan step per sync and per
// folder load while the scan is unfinished, the note when an index could not be read in full,
// a changed index starting the catalog over, and the three providers handed to the toolkit.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "records_fixtures.hpp"
#include "search/search_session.hpp"
#include "test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace file_explorer;
using file_explorer::search::RootSearch;
using records_fixtures::ojson;
using test_support::ScopedEnv;
using test_support::TempDir;

// Writes record indexes as extended attributes on two temp folders, names both folders in
// MORV_WORKSPACE_ROOTS and then builds a FileExplorerWidget. Each scan step reads one index page.
// Root one holds records 1 and 2 on its first page and 3 on its second, and root two holds 4. The
// catalog therefore grows by one page at construction and one more per sync or folder load.
const std::string kRevA(64, 'a');
const std::string kRevB(64, 'b');

// The number fills the last twelve hex digits, so id(10) ends in "00000000000a". Cursors differ
// from ids in their first character, so the two never collide.
std::string id(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012x}", n);
}
std::string cursor(int n) {
    return fmt::format("c0000000-0000-4000-8000-{:012x}", n);
}

// Writes a version-3 index whose pages hold these record numbers (one page per list).
void write_index(const fs::path& root, const std::string& revision,
                 const std::vector<std::vector<int>>& pages) {
    fs::create_directories(root);
    const ojson manifest = {{"schema_version", 3},
                            {"revision", revision},
                            {"initial_cursor", cursor(0)},
                            {"page_entries", 32}};
    // The manifest lives under the bare attribute name. Each page is stored under that name plus
    // the revision and that page's own cursor.
    ASSERT_TRUE(records_fixtures::set_attr(root, "user.morv.record-index.v3", manifest.dump()));
    for (size_t p = 0; p < pages.size(); ++p) {
        ojson records = ojson::array();
        for (int n : pages[p]) {
            records.push_back(
                {{"record_id", id(n)}, {"path", "/note-" + std::to_string(n)}, {"is_dir", false}});
        }
        ojson page = {{"schema_version", 3}, {"revision", revision}};
        // Pages form a chain: with {{1, 2}, {3}}, page 0 at cursor(0) points to cursor(1), and
        // page 1 at cursor(1) gets null, which ends the root.
        page["next_cursor"] =
            p + 1 < pages.size() ? ojson(cursor(static_cast<int>(p) + 1)) : ojson(nullptr);
        page["records"] = records;
        ASSERT_TRUE(records_fixtures::set_attr(
            root, "user.morv.record-index.v3." + revision + "." + cursor(static_cast<int>(p)),
            page.dump()));
    }
}

struct Fixture {
    TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    std::unique_ptr<ScopedEnv> roots;
    std::unique_ptr<FileExplorerWidget> widget;
    // Members are built in declaration order, so tmp exists before the environment paths that use
    // it. They are destroyed in reverse, so the widget goes before the variables and the temp
    // folder. state shares the clock that the tests advance.
    morv_ui::State state{clock};

    // Record-index roots one and two; `broken` leaves root two's only page missing.
    explicit Fixture(bool broken = false) {
        write_index(tmp / "one", kRevA, {{1, 2}, {3}});
        write_index(tmp / "two", kRevA, {{4}});
        // The manifest still names cursor(0), so the scan reaches a page that cannot be read.
        if (broken) {
            ::removexattr((tmp / "two").c_str(),
                          ("user.morv.record-index.v3." + kRevA + "." + cursor(0)).c_str());
        }
        // This must be set after the indexes exist and before the widget is built, because
        // building the widget runs the first scan step.
        roots = std::make_unique<ScopedEnv>(
            "MORV_WORKSPACE_ROOTS",
            ((tmp / "one").string() + ":" + (tmp / "two").string()).c_str());
        fs::create_directories(tmp / "start");
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), clock);
    }
    FileExplorerWidget& w() { return *widget; }
    std::vector<std::string> found(std::string_view query) const {
        std::vector<std::string> titles;
        // Provider 1 is the records provider. Titles are sorted so that the result does not depend
        // on the scan's order.
        for (const auto& hit : widget->search_providers()[1]->search(query)) {
            titles.push_back(hit.entry.title);
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }
};

TEST(RootSearch, ProvidersComeInTheirOrderWithTheirNames) {
    Fixture f;
    const auto providers = f.w().search_providers();
    ASSERT_EQ(providers.size(), 3u);
    EXPECT_EQ(providers[0]->name(), i18n::message("files-a11y-places"));
    EXPECT_EQ(providers[1]->name(), i18n::message("files-search-collaborative-records"));
    EXPECT_EQ(providers[2]->name(), i18n::message("files-search-remote-accounts"));
}

TEST(RootSearch, OneStepAtStartThenOnePerSyncUntilTheScanIsThrough) {
    Fixture f;
    // This is only root one's first page, from the step taken at construction.
    EXPECT_EQ(f.found("note"), (std::vector<std::string>{"note-1", "note-2"}));
    EXPECT_TRUE(f.w().needs_idle_sync());
    f.w().sync(f.state);
    EXPECT_EQ(f.found("note"), (std::vector<std::string>{"note-1", "note-2", "note-3"}));
    f.w().navigate_to(f.tmp / "start"); // a folder load runs a step too
    EXPECT_EQ(f.found("note").size(), 4u);
    EXPECT_FALSE(f.w().needs_idle_sync());
    EXPECT_FALSE(f.w().status_message());
}

TEST(RootSearch, AnIndexReadOnlyInPartAsksForARefresh) {
    Fixture f(true);
    f.w().sync(f.state); // root one's last page
    EXPECT_FALSE(f.w().status_message());
    f.w().sync(f.state); // root two: its page is missing
    EXPECT_EQ(f.w().status_message(),
              std::optional<std::string>("Collaborative search needs a refresh to continue."));
    // Records 1 to 3 from root one stay searchable after root two fails.
    EXPECT_EQ(f.found("note").size(), 3u);
}

TEST(RootSearch, AChangedIndexStartsTheCatalogOver) {
    Fixture f;
    f.w().sync(f.state);
    f.w().sync(f.state);
    ASSERT_EQ(f.found("note").size(), 4u);
    // This overwrites root one's manifest with revision B and a single page. The revision A pages
    // are left on disk but are no longer named.
    write_index(f.tmp / "one", kRevB, {{7}});
    f.clock->advance(std::chrono::seconds(1)); // the refresh checks the roots' generations
    f.w().sync(f.state);
    // The catalog was cleared and one step read only root one's new page, so records 1 to 4 are
    // gone until they are scanned again.
    EXPECT_EQ(f.found("note"), (std::vector<std::string>{"note-7"}));
    const auto records = f.w().search_providers()[1];
    EXPECT_FALSE(records->resolve({"files.record:" + id(1), "reveal"}));
    EXPECT_TRUE(records->resolve({"files.record:" + id(7), "reveal"}));
    // The next step reaches root two again and brings back note-4.
    f.w().sync(f.state);
    EXPECT_EQ(f.found("note"), (std::vector<std::string>{"note-4", "note-7"}));
}

} // namespace
