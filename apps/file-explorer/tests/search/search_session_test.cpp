// The search session on its own, with a folder and a context of its own: the popup searching
// the shown listing, a picked entry selected and scrolled to once, a picked hit of a provider
// run through the context (or refused when it no longer resolves), the query run again when
// the listing changes under it, the mirrored remote accounts, and a revealed record.
#include "i18n/i18n.hpp"
#include "records_fixtures.hpp"
#include "search/search_session.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace file_explorer;
using file_explorer::folder::FileEntry;
using file_explorer::folder::FolderState;
using file_explorer::folder::Listing;
using file_explorer::search::SearchSession;
using file_explorer::search::SearchSessionContext;
using test_support::TempDir;

// Builds rows with only path and name set, each path being the folder joined with the name, in the
// given order; the revealed row indexes the tests expect follow this order, e.g. notes.md at index
// 2 of plan.txt, plans and notes.md.
Listing rows_of(const fs::path& folder, const std::vector<std::string>& names) {
    Listing rows;
    for (const auto& name : names) {
        FileEntry e;
        e.path = folder / name;
        e.name = name;
        rows.push_back(std::move(e));
    }
    return rows;
}

// Holds a folder, the recorders the session context writes into, and the session itself. The
// session is declared last, so it is destroyed before the members its callbacks reach through
// this.
struct Fixture {
    // The loader gives back a default-constructed expected, which holds an empty listing, so the
    // tests fill rows through replace_entries instead.
    FolderState folder{[](const fs::path&) {
        return std::expected<Listing, std::string>();
    }};
    std::vector<std::string> statuses;
    std::vector<fs::path> navigated;
    std::vector<morv_actions::EncodedAction> actions;
    std::optional<fs::path> record_path;
    // The value run_action reports back; the provider test sets it to false to see that a refused
    // run leaves the popup open.
    bool action_runs = true;
    // Counts calls to the changed callback; a pick must raise it at least once.
    int changes = 0;
    std::unique_ptr<SearchSession> session;

    Fixture() {
        folder.location = "/w/folder";
        // Of these three rows, the query "plan" matches two and "notes" matches one.
        folder.replace_entries(rows_of("/w/folder", {"plan.txt", "plans", "notes.md"}));
        // The session starts with an empty root list, which is why sync returns false in
        // TheQueryFollowsANewListingWhileOpen. record_path hands back whatever the record_path
        // member holds, so a test sets that member to steer reveal_record.
        session = std::make_unique<SearchSession>(
            std::vector<fs::path>{},
            SearchSessionContext{
                .folder = folder,
                .home = std::nullopt,
                .status = [this](std::string text) { statuses.push_back(std::move(text)); },
                .changed = [this] { ++changes; },
                .navigate = [this](const fs::path& path) { navigated.push_back(path); },
                .record_path = [this](const morv_base::Uuid&) { return record_path; },
                .run_action =
                    [this](const morv_actions::EncodedAction& action) {
                        // The action is recorded before the result is returned, so a refused run
                        // still shows up in actions.
                        actions.push_back(action);
                        return action_runs;
                    },
                .listed = [] { return true; },
                .revealed = [] {},
            });
    }
    SearchSession& s() { return *session; }
    // Reads the titles in the popup's row order, over every row that row_count counts.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        const auto& results = session->popup().results();
        for (size_t i = 0; i < results.row_count(); ++i) {
            out.push_back(results.row(i)->title);
        }
        return out;
    }
    // Gives the index of the first row with exactly this title, or nullopt, so the tests need not
    // depend on row order.
    std::optional<size_t> row_titled(std::string_view title) const {
        const auto& results = session->popup().results();
        for (size_t i = 0; i < results.row_count(); ++i) {
            if (results.row(i)->title == title) {
                return i;
            }
        }
        return std::nullopt;
    }
    // An account in the remote accounts catalog whose hit resolves to a details action.
    void add_account(const std::string& key, const std::string& title) {
        // Any address resolves to a resource with a single spec named open-remote-account, whose
        // encoder ignores its arguments and yields a view action carrying the address as its
        // payload; the pick test then finds that address in actions[0].payload.
        s().records().remote_accounts().resolve = [](std::string_view address) {
            morv_actions::ActionSpec spec;
            spec.name = "open-remote-account";
            spec.action_id = "files.remote-account";
            // The address is copied into a string the encoder captures by value, so the encoder
            // holds no view into the caller's address when it runs later.
            const std::string payload = std::string(address);
            spec.encoder = std::make_shared<const morv_actions::ActionEncoder>(
                [payload](const morv_actions::ActionArgs&)
                    -> std::expected<morv_actions::EncodedAction, std::string> {
                    return morv_actions::EncodedAction{
                        morv_actions::OperationType::ViewOrNavigation, "files.remote-account",
                        payload};
                });
            morv_actions::Resource resource;
            resource.address = std::string(address);
            resource.actions.push_back(std::move(spec));
            return std::optional(std::move(resource));
        };
        // Mirrors one account whose action address is the key plus the action name the resolver's
        // spec carries, so a pick can find that spec by name.
        s().mirror_remote_accounts(
            {{key, title, "WebDAV", title, 0, {key, "open-remote-account"}}});
    }
};

// Focus follows open and close, and open with no argument shows the last query again with its
// rows.
TEST(SearchSession, OpensOnTheListingAndKeepsTheLastQuery) {
    Fixture f;
    EXPECT_FALSE(f.s().is_open());
    f.s().open("plan");
    EXPECT_TRUE(f.s().is_open());
    EXPECT_TRUE(f.s().popup().input().has_focus());
    auto titles = f.titles();
    // Sorted because only the set of matches is checked here, not their order.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"plan.txt", "plans"}));
    f.s().close();
    EXPECT_FALSE(f.s().is_open());
    EXPECT_FALSE(f.s().popup().input().has_focus());
    f.s().open();
    EXPECT_EQ(f.s().popup().query(), "plan");
    EXPECT_EQ(f.titles().size(), 2u);
}

TEST(SearchSession, APickedEntryIsSelectedAndScrolledToOnce) {
    Fixture f;
    f.s().open("notes");
    const auto row = f.row_titled("notes.md");
    ASSERT_TRUE(row);
    // A successful pick closes the popup, selects the entry's path in the folder and reports a
    // change.
    EXPECT_TRUE(f.s().pick_row(*row));
    EXPECT_FALSE(f.s().is_open());
    EXPECT_EQ(f.folder.selected_paths(), (std::vector<fs::path>{"/w/folder/notes.md"}));
    EXPECT_GT(f.changes, 0);
    // The revealed row is handed out once: the second take finds nothing, so a view scrolls to it
    // only a single time.
    EXPECT_EQ(f.s().take_revealed_row(), std::optional<size_t>(2));
    EXPECT_EQ(f.s().take_revealed_row(), std::nullopt);
    // An index past every row is refused.
    EXPECT_FALSE(f.s().pick_row(99));
}

TEST(SearchSession, AnEntryGoneSinceTheQueryIsRefusedAndThePopupStays) {
    Fixture f;
    f.s().open("notes");
    const auto row = f.row_titled("notes.md");
    ASSERT_TRUE(row);
    // The listing changes under the popup without a sync: the row still names the old entry.
    f.folder.replace_entries(rows_of("/w/folder", {"plan.txt"}));
    // The row's entry is not in the new listing, so the pick is refused, the popup stays open and
    // the gone message goes out once through status.
    EXPECT_FALSE(f.s().pick_row(*row));
    EXPECT_TRUE(f.s().is_open());
    EXPECT_EQ(f.statuses, (std::vector<std::string>{i18n::message("files-search-gone")}));
    EXPECT_EQ(f.s().take_revealed_row(), std::nullopt);
}

TEST(SearchSession, TheQueryFollowsANewListingWhileOpen) {
    Fixture f;
    f.s().open("plan");
    // A sync with an unchanged listing keeps the same two rows.
    f.s().sync();
    EXPECT_EQ(f.titles().size(), 2u);
    // A third match arrives, but the popup is closed before any sync runs.
    f.folder.replace_entries(rows_of("/w/folder", {"plan.txt", "plans", "plan-b.txt"}));
    f.s().close();
    f.s().sync(); // closed: nothing runs
    // Still two rows: the closed session did not run the query again.
    EXPECT_EQ(f.titles().size(), 2u);
    f.s().open();
    f.folder.replace_entries(rows_of("/w/folder", {"plan.txt"}));
    EXPECT_FALSE(f.s().sync()); // no roots: no index read in part
    // Even though sync reported false, the open query ran again over the one-entry listing.
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"plan.txt"}));
}

TEST(SearchSession, AProvidersHitRunsThroughTheWindowUnlessItIsGone) {
    // Runs once with the window running the action and once refusing it; the action is recorded
    // either way, and the popup closes only when the run succeeds.
    for (const bool runs : {true, false}) {
        Fixture f;
        f.action_runs = runs;
        f.add_account("files.remote-account:a1", "Office share");
        f.s().open("office");
        const auto row = f.row_titled("Office share");
        ASSERT_TRUE(row);
        EXPECT_EQ(f.s().pick_row(*row), runs);
        ASSERT_EQ(f.actions.size(), 1u);
        EXPECT_EQ(f.actions[0].action_id, "files.remote-account");
        EXPECT_EQ(f.actions[0].payload, "files.remote-account:a1");
        EXPECT_EQ(f.s().is_open(), !runs);
    }
    // An account removed since the query: its hit no longer resolves.
    Fixture f;
    f.add_account("files.remote-account:a1", "Office share");
    f.s().open("office");
    const auto row = f.row_titled("Office share");
    ASSERT_TRUE(row);
    // Clearing resolve leaves the row in place while its address resolves to nothing, so no action
    // runs and the gone message is shown.
    f.s().records().remote_accounts().resolve = {};
    EXPECT_FALSE(f.s().pick_row(*row));
    EXPECT_TRUE(f.actions.empty());
    EXPECT_EQ(f.statuses, (std::vector<std::string>{i18n::message("files-search-gone")}));
}

TEST(SearchSession, MirroredAccountsReplaceTheCatalogsEntries) {
    Fixture f;
    const auto found = [&](std::string_view query) {
        std::vector<std::string> out;
        // The provider at index 2 is the one the mirrored accounts land in, as the results below
        // show.
        for (const auto& hit : f.s().records().providers()[2]->search(query)) {
            out.push_back(hit.entry.title);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const morv_actions::ActionAddress a{"files.remote-account:a", "open-remote-account"};
    const morv_actions::ActionAddress b{"files.remote-account:b", "open-remote-account"};
    f.s().mirror_remote_accounts({{a.resource, "Alpha share", "WebDAV", "alpha share", 0, a},
                                  {b.resource, "Beta share", "WebDAV", "beta share", 0, b}});
    EXPECT_EQ(found("share"), (std::vector<std::string>{"Alpha share", "Beta share"}));
    // A second mirror replaces the whole set rather than adding to it: Alpha is gone, and only
    // Beta's new search text matches.
    f.s().mirror_remote_accounts({{b.resource, "Beta drive", "WebDAV", "beta drive", 0, b}});
    EXPECT_EQ(found("share"), std::vector<std::string>{});
    EXPECT_EQ(found("beta"), (std::vector<std::string>{"Beta drive"}));
}

TEST(SearchSession, ARecordIsRevealedOnlyWhileItsFileCarriesIt) {
    TempDir tmp;
    Fixture f;
    const fs::path file = tmp / "drafts" / "idea.txt";
    fs::create_directories(file.parent_path());
    test_support::write_file(file, "x");
    const auto id = *morv_base::parse_uuid("00000000-0000-4000-8000-000000000007");
    using Outcome = std::expected<void, std::string>;

    // While record_path returns nullopt, the record counts as not indexed yet.
    EXPECT_EQ(f.s().reveal_record(id),
              Outcome(std::unexpected("collaborative record is not indexed yet")));
    f.record_path = file;
    // The path now exists, but the file does not carry the record's id, so the record is no longer
    // available and nothing navigates.
    EXPECT_EQ(f.s().reveal_record(id),
              Outcome(std::unexpected("collaborative record is no longer available")));
    EXPECT_TRUE(f.navigated.empty());

    // Writes the id's 16 raw bytes as the file's extended attribute; reveal_record accepts the
    // file only while that attribute holds this id.
    ASSERT_TRUE(records_fixtures::set_attr(
        file, "user.morv.record-id", std::string(reinterpret_cast<const char*>(id.data()), 16)));
    // The context's navigation stands in for the window's: the folder shows the record's.
    f.folder.location = file.parent_path();
    f.folder.replace_entries(rows_of(file.parent_path(), {"a.txt", "idea.txt"}));
    EXPECT_EQ(f.s().reveal_record(id), Outcome());
    EXPECT_TRUE(f.navigated.empty()); // already there
    EXPECT_EQ(f.folder.selected_paths(), (std::vector<fs::path>{file}));
    // idea.txt is the second row of the listing, so row 1 is handed out for scrolling.
    EXPECT_EQ(f.s().take_revealed_row(), std::optional<size_t>(1));

    // With the folder showing another location, revealing asks the context to navigate to the
    // file's parent.
    f.folder.location = tmp.path();
    EXPECT_EQ(f.s().reveal_record(id), Outcome());
    EXPECT_EQ(f.navigated, (std::vector<fs::path>{file.parent_path()}));
}

} // namespace
