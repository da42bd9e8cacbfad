// The window's search: the current folder's names matched word by word, then one page of each
// provider's ranked hits.
#include "search/window_search.hpp"

#include <morv_ui/icons.hpp>

#include <algorithm>

namespace file_explorer::search {
using folder::Listing;

// Counts rows the same way row() indexes them, across groups in order.
size_t WindowSearchResults::row_count() const {
    size_t n = 0;
    for (const auto& group : groups) {
        n += group.rows.size();
    }
    return n;
}

// With groups of 3 and 2 rows, index 4 skips the first group (4 - 3 = 1) and returns the second
// group's row 1; index 5 runs past both and gives null.
const WindowSearchRow* WindowSearchResults::row(size_t index) const {
    for (const auto& group : groups) {
        if (index < group.rows.size()) {
            return &group.rows[index];
        }
        index -= group.rows.size();
    }
    return nullptr;
}

const std::vector<std::string>&
FolderNameIndex::names_of(const std::shared_ptr<const Listing>& entries) {
    // The weak pointer no longer locking to this listing, because it changed or was freed, forces
    // the names to be computed again; a null listing leaves them empty.
    if (entries_.lock() != entries) {
        entries_ = entries;
        names_.clear();
        if (entries) {
            names_.reserve(entries->size());
            for (size_t row = 0; row < entries->size(); ++row) {
                names_.push_back(morv_ui::normalize_search_text(entries->name(row)));
            }
        }
    }
    return names_;
}

// An empty word list holds for any name, but run_window_search returns before searching with one.
bool name_holds_words(std::string_view normalized_name, const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
        return normalized_name.find(word) != std::string_view::npos;
    });
}

namespace {

WindowSearchGroup folder_group(const std::vector<std::string>& words,
                               const Listing& entries,
                               const std::vector<std::string>& names, std::string name,
                               size_t per_group) {
    WindowSearchGroup group{std::move(name), {}, 0};
    // Bounded by both sizes, so a names vector shorter than the listing cannot be read past its
    // end.
    for (size_t i = 0; i < entries.size() && i < names.size(); ++i) {
        if (!name_holds_words(names[i], words)) {
            continue;
        }
        // Matches past the cap are only counted: with a cap of 50 and 70 matches the group has 50
        // rows and further is 20.
        if (group.rows.size() >= per_group) {
            ++group.further;
            continue;
        }
        WindowSearchRow row;
        row.title = entries.name(i); // the group names the folder: no second line
        row.entry = entries.path(i);
        row.icon = morv_ui::icons::icon_for_path(*row.entry, entries.is_dir(i)).code;
        group.rows.push_back(std::move(row));
    }
    return group;
}

WindowSearchGroup provider_group(const morv_ui::SearchProvider& provider, size_t index,
                                 std::string_view query, size_t per_group) {
    // Asks for one first page of per_group hits and lets the provider count further ones; a hit
    // without an action address is dropped below, so rows may be fewer than the page's hits.
    const morv_ui::SearchPage page = provider.query_page(query, std::nullopt, per_group, 256);
    WindowSearchGroup group{provider.name(), {}, page.further};
    for (const auto& hit : page.hits) {
        auto address = hit.entry.action_address();
        if (!address) {
            continue; // nothing to do with it
        }
        WindowSearchRow row;
        row.title = hit.entry.title;
        row.detail = hit.entry.detail.value_or(std::string());
        row.icon = hit.entry.icon.value_or(morv_ui::icons::kFile);
        // The index is the position in the providers list, which pick_row looks up again to
        // resolve the hit.
        row.provider = index;
        row.address = std::move(address);
        group.rows.push_back(std::move(row));
    }
    return group;
}

} // namespace

WindowSearchResults run_window_search(
    std::string_view query, const std::shared_ptr<const Listing>& entries,
    FolderNameIndex& names, std::string folder_group_name,
    const std::vector<std::shared_ptr<morv_ui::SearchProvider>>& providers, size_t per_group) {
    WindowSearchResults results;
    results.query = std::string(query);
    // The folder is matched on the normalized words, while providers receive the raw query.
    const std::vector<std::string> words =
        morv_ui::index_tokens(morv_ui::normalize_search_text(query));
    if (words.empty()) {
        return results;
    }
    if (entries) {
        WindowSearchGroup group = folder_group(words, *entries, names.names_of(entries),
                                               std::move(folder_group_name), per_group);
        if (!group.rows.empty()) {
            results.groups.push_back(std::move(group));
        }
    }
    for (size_t i = 0; i < providers.size(); ++i) {
        // A null provider is skipped but keeps its index, so every row's provider index still
        // matches the list's positions.
        if (!providers[i]) {
            continue;
        }
        WindowSearchGroup group = provider_group(*providers[i], i, query, per_group);
        if (!group.rows.empty()) {
            results.groups.push_back(std::move(group));
        }
    }
    return results;
}

} // namespace file_explorer::search
