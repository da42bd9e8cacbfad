// Search entries and the key rule of the catalogs.
#include "actions/search_entries.hpp"

namespace file_explorer::actions {

SearchEntry encode_action_address(std::string second, std::string title,
                                  const morv_actions::ActionAddress& address) {
    SearchEntry entry;
    entry.title = std::move(title);
    entry.second = std::move(second);
    entry.action_text = morv_actions::action_text(address);
    return entry;
}

SearchEntry search_entry_with_detail(SearchEntry entry, std::string detail) {
    entry.detail = std::move(detail);
    return entry;
}

SearchEntry search_entry_with_icon(SearchEntry entry, std::string icon) {
    entry.icon = std::move(icon);
    return entry;
}

std::optional<morv_actions::ActionAddress> search_entry_address(const SearchEntry& entry) {
    return morv_actions::action_address_from_text(entry.action_text);
}

std::optional<uint8_t> check_search_key(std::string_view key, const SearchEntry& entry) {
    if (key.empty()) {
        return 0;
    }
    auto address = search_entry_address(entry);
    if (!address) {
        return 1;
    }
    if (address->resource != key) {
        return 2;
    }
    return std::nullopt;
}

} // namespace file_explorer::actions
