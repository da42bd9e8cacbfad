#pragma once
// Search entries with their action addresses, and inserting or replacing an entry in a
// catalog with the bookkeeping of the catalog's index (generation, document numbers, posting
// lists, counters). The catalog itself, its search and its pages are the toolkit's.
#include <morv_actions/actions.hpp>
#include <morv_ui/search.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace file_explorer::search {

enum class UpsertOutcome : uint8_t {
    EmptyKey = 0,
    NoActionAddress = 1,
    KeyNotTheAddress = 2,
    GenerationOverflow = 3,
    DocumentsExhausted = 4,
    Done = 0xFF, // inserted, replaced or unchanged
};

// An entry with the title and a copy of `second_text`, whose action text carries the address.
morv_ui::SearchResult encode_action_address(std::string_view second_text, std::string title,
                                            const morv_actions::ActionAddress& address);
morv_ui::SearchResult search_entry_with_detail(morv_ui::SearchResult entry,
                                               std::optional<std::string> detail);

// Inserts the entry under the key, or replaces the key's entry (which keeps its document
// number). The key must be the resource address that the entry's action names. An identical
// entry with the same normalized text changes nothing, not even the generation.
UpsertOutcome upsert_search_entry(const morv_ui::SearchCatalog& catalog, std::string key,
                                  std::string search_text, morv_ui::SearchResult entry);

} // namespace file_explorer::search
