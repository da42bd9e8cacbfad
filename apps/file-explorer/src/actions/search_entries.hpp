#pragma once
// The window's side of search catalogs: entries built around an action address, and filing an
// entry under a key. An entry's action text carries an action address (the marker 0x01
// "action" 0x1F, then the address's text form); the key an entry is filed under is the
// resource part of that address, so the upsert compares the key with the resource, never with
// the whole address text (which also names the action and would match no key, leaving every
// catalog empty). Entries carry their icon in the toolkit's icon field.
#include <morv_actions/address.hpp>
#include <morv_ui/search.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::actions {

// The entry with that title and a copy of `subtitle`, whose action text encodes the address.
morv_ui::SearchResult encode_action_address(std::string subtitle, std::string title,
                                            const morv_actions::ActionAddress& address);
morv_ui::SearchResult search_entry_with_detail(morv_ui::SearchResult entry, std::string detail);
morv_ui::SearchResult search_entry_with_icon(morv_ui::SearchResult entry, std::string icon);

// The outcome of an upsert, one byte.
enum class UpsertOutcome : uint8_t {
    EmptyKey = 0,
    NoActionAddress = 1,
    KeyIsNotTheResource = 2,
    GenerationOverflow = 3,
    DocumentsExhausted = 4,
    Done = 0xFF, // inserted, replaced or unchanged
};

// Whether an entry may be filed under `key`: the outcome of the checks made before the
// catalog is touched, or none when it may.
std::optional<UpsertOutcome> check_search_key(std::string_view key,
                                              const morv_ui::SearchResult& entry);

// Files `entry` under `key`, indexed by `search_text`, replacing what the key held; an entry
// equal in every field and text to the one held changes nothing (not even the generation).
UpsertOutcome upsert_search_entry(const morv_ui::SearchCatalog& catalog, std::string key,
                                  std::string search_text, morv_ui::SearchResult entry);

} // namespace file_explorer::actions
