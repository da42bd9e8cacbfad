// Search entries and filing them in a catalog: the key rule, the replacement of an entry's
// postings, and the catalog's counters.
#include "actions/search_entries.hpp"

#include <morv_base/utf8.hpp>

#include <limits>

namespace file_explorer::actions {

namespace {

// kMax serves both as the ceiling for the saturating counters and as the exhausted mark for the
// generation and document numbers.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// The overflow test `b > kMax - a` never computes a sum that could wrap: for a = kMax - 2 and b =
// 5 it yields kMax instead of wrapping to 2.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    return b > kMax - a ? kMax : a + b;
}

// Adds `key` to the posting set of each term; returns how many were new.
uint64_t add_postings(morv_ui::Postings& postings, const std::vector<std::string>& terms,
                      const std::string& key) {
    uint64_t added = 0;
    for (const auto& term : terms) {
        // insert().second is false when the key was already in that term's set, so a term repeated
        // in `terms` is counted once.
        if (postings[term].insert(key).second) {
            ++added;
        }
    }
    return added;
}

} // namespace

morv_ui::SearchResult encode_action_address(std::string subtitle, std::string title,
                                            const morv_actions::ActionAddress& address) {
    morv_ui::SearchResult entry;
    entry.title = std::move(title);
    entry.subtitle = std::move(subtitle);
    entry.action_text = morv_actions::action_text(address);
    return entry;
}

morv_ui::SearchResult search_entry_with_detail(morv_ui::SearchResult entry, std::string detail) {
    entry.detail = std::move(detail);
    return entry;
}

morv_ui::SearchResult search_entry_with_icon(morv_ui::SearchResult entry, std::string icon) {
    entry.icon = std::move(icon);
    return entry;
}

// The checks run in this order: empty key, then missing action address, then a resource that
// differs from the key. The first failure is the one reported.
std::optional<UpsertOutcome> check_search_key(std::string_view key,
                                              const morv_ui::SearchResult& entry) {
    if (key.empty()) {
        return UpsertOutcome::EmptyKey;
    }
    auto address = entry.action_address();
    if (!address) {
        return UpsertOutcome::NoActionAddress;
    }
    // Only the resource part of the address is compared, because the full address text also names
    // the action.
    if (address->resource != key) {
        return UpsertOutcome::KeyIsNotTheResource;
    }
    return std::nullopt;
}

UpsertOutcome upsert_search_entry(const morv_ui::SearchCatalog& catalog, std::string key,
                                  std::string search_text, morv_ui::SearchResult entry) {
    // A refused entry returns before catalog.write, so the catalog is not touched at all.
    if (auto refused = check_search_key(key, entry)) {
        return *refused;
    }
    // Normalizing and splitting into grams and tokens happen before catalog.write, so the write
    // callback only does the filing.
    std::string normalized = morv_ui::normalize_search_text(search_text);
    std::vector<std::string> grams = morv_ui::index_grams(normalized);
    std::vector<std::string> tokens = morv_ui::index_tokens(normalized);
    // Characters are counted as UTF-8 code points of the normalized text, not as bytes.
    const uint64_t characters = morv_base::utf8_length(normalized);

    return catalog.write([&](morv_ui::CatalogState& state) {
        auto held = state.entries.find(key);
        // An unchanged entry returns Done before the generation check, so even a catalog at kMax
        // generation accepts it.
        if (held != state.entries.end() && held->second.normalized == normalized &&
            held->second.entry == entry) {
            return UpsertOutcome::Done;
        }
        // All failure checks come before any posting is changed, so a refusal leaves the catalog
        // exactly as it was.
        if (state.generation == kMax) {
            return UpsertOutcome::GenerationOverflow;
        }
        const uint64_t generation = state.generation + 1;

        uint64_t document = 0;
        if (held != state.entries.end()) {
            // The old postings are removed before the new ones are added. `postings_held` is
            // clamped with min so it cannot wrap below zero if it undercounts.
            const uint64_t removed =
                morv_ui::remove_postings(state.gram_postings, held->second.grams, key) +
                morv_ui::remove_postings(state.token_postings, held->second.tokens, key);
            state.postings_held -= std::min(state.postings_held, removed);
            // A replaced entry keeps its document number, and keys_by_document already maps that
            // number to this key.
            document = held->second.document;
        } else {
            if (state.next_document == kMax) {
                return UpsertOutcome::DocumentsExhausted;
            }
            // A new key takes the next number: with next_document at 7 the entry gets 7 and the
            // next one will get 8.
            document = state.next_document++;
            state.keys_by_document[document] = key;
        }

        const uint64_t added = add_postings(state.gram_postings, grams, key) +
                               add_postings(state.token_postings, tokens, key);
        state.postings_held = saturating_add(state.postings_held, added);
        // The character count is added on every replacement as well, so it totals the characters
        // filed over time rather than what the catalog holds now.
        state.characters_indexed = saturating_add(state.characters_indexed, characters);
        state.entries.insert_or_assign(
            key, morv_ui::CatalogRecord{std::move(normalized), std::move(grams), std::move(tokens),
                                        std::move(entry), document});
        // The generation moves only after a change has been fully applied.
        state.generation = generation;
        return UpsertOutcome::Done;
    });
}

} // namespace file_explorer::actions
