// Building search entries and the upsert into a catalog's index.
#include "search/search_entries.hpp"

#include <algorithm>
#include <limits>

namespace file_explorer::search {

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

// Whether the text form writes these bytes as they are: printable ASCII but '%' and '#'.
bool is_plain(std::string_view part) {
    return std::ranges::all_of(
        part, [](char c) { return c >= 0x21 && c <= 0x7E && c != '%' && c != '#'; });
}

} // namespace

morv_ui::SearchResult encode_action_address(std::string_view second_text, std::string title,
                                            const morv_actions::ActionAddress& address) {
    morv_ui::SearchResult entry;
    entry.title = std::move(title);
    entry.category = std::string(second_text);
    entry.action = morv_ui::SearchResult::action_text(address);
    return entry;
}

morv_ui::SearchResult search_entry_with_detail(morv_ui::SearchResult entry,
                                               std::optional<std::string> detail) {
    entry.detail = std::move(detail);
    return entry;
}

UpsertOutcome upsert_search_entry(const morv_ui::SearchCatalog& catalog, std::string key,
                                  std::string search_text, morv_ui::SearchResult entry) {
    if (key.empty()) {
        return UpsertOutcome::EmptyKey;
    }
    // Keys are resource addresses; the action id beside it is not part of the key. An action
    // text that spells the key and the action plainly (nothing escaped) names the key without
    // being decoded, which spares a batch of many records two copies each.
    constexpr std::string_view kPrefix = morv_actions::kActionTextPrefix;
    const std::string_view action = entry.action;
    const std::string_view rest =
        action.starts_with(kPrefix) && action.substr(kPrefix.size()).starts_with(key)
            ? action.substr(kPrefix.size() + key.size())
            : std::string_view();
    const bool plain = is_plain(key) && rest.starts_with('#') && is_plain(rest.substr(1));
    if (!plain) {
        const auto address = entry.action_address();
        if (!address) {
            return UpsertOutcome::NoActionAddress;
        }
        if (address->resource != key) {
            return UpsertOutcome::KeyNotTheAddress;
        }
    }
    morv_ui::CatalogRecord record;
    record.normalized = morv_ui::normalize_search_text(search_text);
    record.entry = std::move(entry);
    const uint64_t characters = morv_ui::indexed_characters(record.normalized);

    auto guard = catalog.write();
    morv_ui::SearchCatalogState& state = guard.state();
    auto existing = state.entries.find(key);
    if (existing != state.entries.end() && existing->second.normalized == record.normalized &&
        existing->second.entry == record.entry) {
        return UpsertOutcome::Done;
    }
    if (state.generation == std::numeric_limits<uint64_t>::max()) {
        return UpsertOutcome::GenerationOverflow;
    }
    if (existing != state.entries.end()) {
        morv_ui::remove_postings(state, existing->second);
        record.doc = existing->second.doc;
    } else {
        if (state.next_doc == std::numeric_limits<uint64_t>::max()) {
            return UpsertOutcome::DocumentsExhausted;
        }
        record.doc = state.next_doc++;
    }
    state.postings = saturating_add(state.postings, morv_ui::add_postings(state, record));
    state.characters = saturating_add(state.characters, characters);
    if (existing != state.entries.end()) {
        existing->second = std::move(record); // the slot stays where the document points
    } else {
        auto [slot, inserted] = state.entries.emplace(std::move(key), std::move(record));
        state.keys_by_doc[slot->second.doc] = &*slot;
    }
    ++state.generation;
    return UpsertOutcome::Done;
}

} // namespace file_explorer::search
