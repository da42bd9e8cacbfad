// Search entries and the upsert bookkeeping, the records catalog across scan generations, and
// the three providers: their limits and which hits they resolve.
#include "i18n/i18n.hpp"
#include "search/search_entries.hpp"
#include "search/search_providers.hpp"

#include <fmt/format.h>
#include <morv_base/utf8.hpp>
#include <morv_base/uuid.hpp>
#include <morv_ui/icons.hpp>

#include <gtest/gtest.h>

namespace fe = file_explorer;
using morv_actions::ActionAddress;
using morv_actions::Resource;

namespace {

// Same UUID pattern as the record-index tests, with n as the last 12 hex digits.
morv_base::Uuid uuid(int n) {
    return *morv_base::parse_uuid(fmt::format("00000000-0000-4000-8000-{:012x}", n));
}

// The default path is /w/team/report-N.txt. The title is the file name made into valid UTF-8, so
// an invalid byte ends up as replacement text. The record is always a file.
fe::search::PublishedRecord record(int n, std::string path = "") {
    if (path.empty()) {
        path = "/w/team/report-" + std::to_string(n) + ".txt";
    }
    return {morv_base::lossy_utf8(std::filesystem::path(path).filename().native()), path, uuid(n),
            false};
}

std::vector<std::string> titles(const std::vector<morv_ui::SearchHit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) {
        out.push_back(h.entry.title);
    }
    return out;
}

// Looks the key up under a read guard and returns null when it is absent.
const morv_ui::CatalogRecord* stored(const morv_ui::SearchCatalog& catalog,
                                     const std::string& key) {
    auto guard = catalog.read();
    auto it = guard.state().entries.find(key);
    return it == guard.state().entries.end() ? nullptr : &it->second;
}

// Three malformed calls are refused before the catalog is touched: an empty key, a key that is not
// the entry's action resource, and an entry with no action address.
TEST(SearchUpsert, OutcomesAndTheIndexBookkeeping) {
    morv_ui::SearchCatalog catalog("c");
    const ActionAddress address{"files.place:abc", "open"};
    auto entry = [&](std::string title) {
        return fe::search::encode_action_address("", title, address);
    };

    EXPECT_EQ(fe::search::upsert_search_entry(catalog, "", "x", entry("x")),
              fe::search::UpsertOutcome::EmptyKey);
    EXPECT_EQ(fe::search::upsert_search_entry(catalog, "files.place:other", "x", entry("x")),
              fe::search::UpsertOutcome::KeyNotTheAddress);
    morv_ui::SearchResult no_action;
    no_action.title = "x";
    EXPECT_EQ(fe::search::upsert_search_entry(catalog, "files.place:abc", "x", no_action),
              fe::search::UpsertOutcome::NoActionAddress);
    EXPECT_EQ(catalog.stats(), morv_ui::CatalogStats{}); // untouched

    EXPECT_EQ(fe::search::upsert_search_entry(catalog, "files.place:abc", "Music", entry("Music")),
              fe::search::UpsertOutcome::Done);
    const morv_ui::CatalogStats first = catalog.stats();
    EXPECT_EQ(first.generation, 1u);
    EXPECT_EQ(first.entries, 1u);
    EXPECT_EQ(first.characters, 5u);
    EXPECT_EQ(first.postings, 5u); // mu us si ic, music
    // Upserting identical content is reported as Done but leaves every statistic as it was.
    EXPECT_EQ(fe::search::upsert_search_entry(catalog, "files.place:abc", "Music", entry("Music")),
              fe::search::UpsertOutcome::Done);
    EXPECT_EQ(catalog.stats(), first); // identical: nothing changes

    // A retitle keeps the key's document number, and next_doc does not advance. Only the postings
    // are swapped, so "music" stops matching.
    const uint64_t doc = stored(catalog, "files.place:abc")->doc;
    EXPECT_EQ(
        fe::search::upsert_search_entry(catalog, "files.place:abc", "Videos", entry("Videos")),
        fe::search::UpsertOutcome::Done);
    const morv_ui::CatalogStats second = catalog.stats();
    EXPECT_EQ(second.generation, 2u);
    EXPECT_EQ(second.entries, 1u);
    EXPECT_EQ(second.next_doc, first.next_doc);
    EXPECT_EQ(second.postings, 6u); // vi id de eo os, videos: the old postings are gone
    EXPECT_EQ(stored(catalog, "files.place:abc")->doc, doc);
    EXPECT_TRUE(catalog.search_limited("music", 5).empty());
    EXPECT_EQ(titles(catalog.search_limited("vid", 5)), std::vector<std::string>{"Videos"});

    // A changed detail alone is a change too.
    EXPECT_EQ(fe::search::upsert_search_entry(
                  catalog, "files.place:abc", "Videos",
                  fe::search::search_entry_with_detail(entry("Videos"), "~/Videos")),
              fe::search::UpsertOutcome::Done);
    // Only the detail changed, yet the generation still moves from 2 to 3.
    EXPECT_EQ(catalog.stats().generation, 3u);
}

// The provider reads the handle's table. It is declared after the handle so that the handle is
// built first.
class RecordsCatalog : public ::testing::Test {
protected:
    fe::search::RecordCatalogHandle handle{"records"};
    fe::search::RecordSearchProvider provider{handle};
};

// The key is "files.record:" followed by the lowercase UUID text. The detail is the localized
// provenance message built from the path and the record. Resolving gives one reveal action whose
// encoder payload is the UUID as a JSON string.
TEST_F(RecordsCatalog, EntriesCarryTheRevealActionProvenanceAndIcon) {
    fe::search::reset_record_search(handle, 0, {record(7)});
    const auto hits = provider.search("report");
    ASSERT_EQ(hits.size(), 1u);
    const morv_ui::SearchResult& e = hits[0].entry;
    EXPECT_EQ(hits[0].key, "files.record:00000000-0000-4000-8000-000000000007");
    EXPECT_EQ(e.title, "report-7.txt");
    EXPECT_EQ(e.action_address(), fe::search::record_reveal_binding(uuid(7)));
    EXPECT_EQ(e.detail, fe::i18n::message_with_args("files-search-record-provenance",
                                                    {{"path", "/w/team/report-7.txt"},
                                                     {"record", morv_base::uuid_text(uuid(7))}}));
    EXPECT_EQ(e.icon, morv_ui::icons::icon_for_path("/w/team/report-7.txt", false).code);
    // The path is searchable too, not only the label.
    EXPECT_EQ(provider.search("team").size(), 1u);

    const auto resource = provider.resolve(fe::search::record_reveal_binding(uuid(7)));
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->kind, "files.record");
    EXPECT_EQ(resource->title, "report-7.txt");
    ASSERT_EQ(resource->actions.size(), 1u);
    const auto& reveal = resource->actions[0];
    EXPECT_EQ(reveal.name, "reveal");
    EXPECT_EQ(reveal.title, "Reveal in Files");
    EXPECT_EQ(reveal.operation_type, morv_actions::OperationType::ViewOrNavigation);
    EXPECT_EQ(reveal.action_id, "files.reveal-record");
    auto encoded = (*reveal.encoder)(morv_actions::ActionArgs{});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->payload, "\"00000000-0000-4000-8000-000000000007\"");
}

// Each record gets a distinct title, item0 to item7, so each search finds exactly its own entry.
// Its icon must equal the toolkit's lookup for that path and is_dir, covering letter case, hidden
// and extensionless names, and directories that have extensions.
TEST_F(RecordsCatalog, IconsFollowTheToolkitsIconForThePath) {
    const struct {
        std::string path;
        bool is_dir;
    } cases[] = {{"/w/a.PNG", false},   {"/w/b.png", false}, {"/w/c.pdf", false},
                 {"/w/.hidden", false}, {"/w/noext", false}, {"/w/Music", true},
                 {"/w/x.zip", true},    {"/", true}};
    std::vector<fe::search::PublishedRecord> batch;
    int n = 0;
    for (const auto& c : cases) {
        batch.push_back({"item" + std::to_string(n), c.path, uuid(n), c.is_dir});
        ++n;
    }
    fe::search::reset_record_search(handle, 0, batch);
    n = 0;
    for (const auto& c : cases) {
        const auto hits = provider.search("item" + std::to_string(n++));
        ASSERT_FALSE(hits.empty()) << c.path;
        EXPECT_EQ(hits[0].entry.icon, morv_ui::icons::icon_for_path(c.path, c.is_dir).code)
            << c.path;
    }
}

// A reset for generation g replaces the table, and batches for g append to it. Batches for an
// older generation, and a second reset for the same g, are dropped. The sizes trace this: 3, then
// 1, still 1, then 2.
TEST_F(RecordsCatalog, StartingOverDropsOldRecordsAndIgnoresStaleBatches) {
    fe::search::reset_record_search(handle, 0, {record(1), record(2)});
    fe::search::publish_record_batch(handle, 0, {record(3)});
    EXPECT_EQ(provider.size(), 3u);

    fe::search::reset_record_search(handle, 1, {record(2)});
    EXPECT_EQ(provider.size(), 1u);
    EXPECT_FALSE(provider.resolve(fe::search::record_reveal_binding(uuid(1))));
    // report-2's title contains no 1, so an empty result confirms that record 1 is gone.
    EXPECT_TRUE(provider.search("report 1").empty());
    EXPECT_TRUE(provider.resolve(fe::search::record_reveal_binding(uuid(2))));

    // A batch of the older generation arriving late changes nothing; so does a second reset
    // for the generation already built.
    fe::search::publish_record_batch(handle, 0, {record(9)});
    fe::search::reset_record_search(handle, 1, {record(8)});
    EXPECT_EQ(provider.size(), 1u);
    EXPECT_FALSE(provider.resolve(fe::search::record_reveal_binding(uuid(9))));
    fe::search::publish_record_batch(handle, 1, {record(4)});
    EXPECT_EQ(provider.size(), 2u);

    // Nothing is published before the first reset builds the table.
    fe::search::RecordCatalogHandle fresh("fresh");
    fe::search::publish_record_batch(fresh, 0, {record(1)});
    EXPECT_EQ(fe::search::RecordSearchProvider(fresh).size(), 0u);
}

// The invalid byte in the file name is stored as replacement text, and a search must use that same
// text to find it.
TEST_F(RecordsCatalog, ARecordWithAnInvalidNameIsFoundByItsReplacedText) {
    fe::search::reset_record_search(handle, 0, {record(5, "/w/caf\xE9-notes.txt")});
    const auto hits = provider.search("caf\xEF\xBF\xBD-notes");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].entry.title, "caf\xEF\xBF\xBD-notes.txt");
}

// Both search calls stop at 256 hits, and a smaller limit wins. query_page returns 256 hits,
// counts the other 44 as further, and hands back a cursor that reaches them. When only 10 are
// asked for, further reads 256 rather than 290, so that count is capped too.
TEST(SearchProviders, CapResultsAndPagesAt256) {
    fe::search::RecordCatalogHandle handle("records");
    std::vector<fe::search::PublishedRecord> batch;
    for (int i = 0; i < 300; ++i) {
        batch.push_back(record(i));
    }
    fe::search::reset_record_search(handle, 0, batch);
    fe::search::RecordSearchProvider provider(handle);
    EXPECT_EQ(provider.search("report").size(), 256u);
    EXPECT_EQ(provider.search_limited("report", 1000).size(), 256u);
    EXPECT_EQ(provider.search_limited("report", 10).size(), 10u);
    const auto page = provider.query_page("report", std::nullopt, 1000, 1000);
    EXPECT_EQ(page.hits.size(), 256u);
    EXPECT_EQ(page.further, 300u - 256u);
    ASSERT_TRUE(page.next);
    EXPECT_TRUE(provider.cursor_is_current(*page.next));
    EXPECT_EQ(provider.query_page("report", page.next, 1000, 1000).hits.size(), 300u - 256u);
    EXPECT_EQ(provider.query_page("report", std::nullopt, 10, 1000).further, 256u);
    EXPECT_EQ(provider.name(), "records");
    EXPECT_FALSE(provider.extra_value());
}

// Each provider resolves only the action it was built for: places with open, records with reveal,
// accounts with open-remote-account. The uppercase address differs from record_address(uuid(10))
// only in the case of its last digit, and is refused even though record 10 is in the catalog.
TEST(SearchProviders, EachResolvesOnlyItsOwnAction) {
    int asked = 0;
    auto any = [&](std::string_view address) -> std::optional<Resource> {
        ++asked;
        return Resource{std::string(address), "kind", "title", {}, {}};
    };
    fe::search::CatalogHandle places("places", any), accounts("accounts", any);
    fe::search::RecordCatalogHandle records("records");
    fe::search::reset_record_search(records, 0, {record(1), record(10)});
    const std::string record_at = fe::search::record_address(uuid(1));

    const struct {
        std::shared_ptr<morv_ui::SearchProvider> provider;
        ActionAddress hit;
        bool resolves;
    } cases[] = {
        {std::make_shared<fe::search::ResolvingSearchProvider>(places, "open"),
         {"files.place:1", "open"},
         true},
        {std::make_shared<fe::search::ResolvingSearchProvider>(places, "open"),
         {"files.place:1", "reveal"},
         false},
        {std::make_shared<fe::search::RecordSearchProvider>(records), {record_at, "reveal"}, true},
        {std::make_shared<fe::search::RecordSearchProvider>(records), {record_at, "open"}, false},
        {std::make_shared<fe::search::RecordSearchProvider>(records),
         {"files.record:x", "reveal"},
         false},
        {std::make_shared<fe::search::RecordSearchProvider>(records),
         {"files.record:00000000-0000-4000-8000-00000000000A", "reveal"},
         false},
        {std::make_shared<fe::search::ResolvingSearchProvider>(accounts, "open-remote-account"),
         {"files.remote-account:6162", "open-remote-account"},
         true},
        {std::make_shared<fe::search::ResolvingSearchProvider>(accounts, "open-remote-account"),
         {"files.remote-account:6162", "open"},
         false},
    };
    for (const auto& c : cases) {
        auto resource = c.provider->resolve(c.hit);
        EXPECT_EQ(resource.has_value(), c.resolves) << c.hit.resource << " " << c.hit.action;
        if (resource) {
            // A resolved resource carries the address of the hit it answered.
            EXPECT_EQ(resource->address, c.hit.resource);
        }
    }
    EXPECT_EQ(asked, 2); // resolvers are asked only for their own action
}

} // namespace
