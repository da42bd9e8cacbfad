#pragma once
// Search entries as plain data: what a search catalog stores for one hit (its title, the text
// it was filed under, the action text that says what choosing it does, and its icon), and the
// rule a catalog applies before it takes an entry under a key. The entry's action text carries
// an action address (the marker 0x01 "action" 0x1F, then the address's text form); the key an
// entry is filed under is the resource part of that address, so a catalog compares the key with
// the resource, never with the whole address text (which also names the action and would match
// no key at all).
#include <morv_actions/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::actions {

struct SearchEntry {
    std::string title;
    std::string second;
    std::string action_text;
    std::optional<std::string> detail;
    std::optional<std::string> icon;
    uint32_t rank = 0;
    std::optional<uint8_t> flags;
    bool operator==(const SearchEntry&) const = default;
};

// The entry with that title and text, whose action text encodes the address.
SearchEntry encode_action_address(std::string second, std::string title,
                                  const morv_actions::ActionAddress& address);
SearchEntry search_entry_with_detail(SearchEntry entry, std::string detail);
SearchEntry search_entry_with_icon(SearchEntry entry, std::string icon);
// The address an entry's action text carries, or none.
std::optional<morv_actions::ActionAddress> search_entry_address(const SearchEntry& entry);

// Whether a catalog may file `entry` under `key`: the outcome codes of an upsert's first
// checks (0 empty key, 1 no action address, 2 the key is not the address's resource), or none
// when the entry may be filed.
std::optional<uint8_t> check_search_key(std::string_view key, const SearchEntry& entry);

} // namespace file_explorer::actions
