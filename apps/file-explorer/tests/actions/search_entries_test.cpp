// Search entries: the action text round-trips the address, and a catalog key is checked
// against the address's resource part (a check against the whole text would refuse every
// entry). Also the entry action context.
#include "actions/addresses.hpp"
#include "actions/context.hpp"
#include "actions/search_entries.hpp"

#include <gtest/gtest.h>

namespace file_explorer::actions {
namespace {

TEST(SearchEntries, KeysAreCheckedAgainstTheResourcePart) {
    const auto binding = place_open_binding("/home/u/Docs");
    const SearchEntry entry = search_entry_with_icon(
        search_entry_with_detail(encode_action_address("docs", "Docs", binding), "/home/u/Docs"),
        "folder");
    EXPECT_EQ(search_entry_address(entry), binding);
    EXPECT_EQ(entry.detail, "/home/u/Docs");
    EXPECT_EQ(entry.icon, "folder");
    EXPECT_EQ(entry.title, "Docs");
    EXPECT_EQ(entry.second, "docs");

    struct Case {
        std::string key;
        SearchEntry entry;
        std::optional<uint8_t> outcome;
    };
    SearchEntry no_address = entry;
    no_address.action_text = "files.place:00#open"; // the marker is missing
    const Case cases[] = {
        {place_address("/home/u/Docs"), entry, std::nullopt},
        {"", entry, 0},
        {place_address("/home/u/Docs"), no_address, 1},
        {place_address("/home/u/Other"), entry, 2},
        {binding.encode(), entry, 2}, // the whole text is not the key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_search_key(c.key, c.entry), c.outcome) << c.key;
    }
}

TEST(EntryContext, NamesTheApplicationAndVersion) {
    const auto ctx = entry_action_context("open", "report.odt", "ref-1", "3");
    EXPECT_EQ(ctx.kind(), "files.entry");
    EXPECT_EQ(ctx.subject(), "open");
    EXPECT_EQ(ctx.application(),
              std::make_pair(std::string("io.morv.Files"), std::string("Files")));
    EXPECT_EQ(ctx.facet("version"), "3");
}

} // namespace
} // namespace file_explorer::actions
