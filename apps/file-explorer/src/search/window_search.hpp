#pragma once
// What a search typed into the window finds. A new user types a name expecting the files in
// front of them first, so the current folder's entries whose names hold every word of the
// query come first; then the hits of each search provider the window offers the desktop
// (places, collaborative records, remote accounts), in provider order. Each group is capped,
// and says how many more hits it holds, so a short query never floods the list.
#include "folder/listing.hpp"

#include <morv_actions/actions.hpp>
#include <morv_ui/search.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::search {

// Rows shown per group; a group with more says how many more it holds.
inline constexpr size_t kWindowSearchGroupRows = 50;

struct WindowSearchRow {
    std::string title;
    std::string detail;
    uint8_t icon = 0;
    // A row of the current folder names its entry; a provider's hit names the provider (its
    // index in the list searched) and the address of the hit's action.
    std::optional<std::filesystem::path> entry;
    size_t provider = 0;
    std::optional<morv_actions::ActionAddress> address;
    bool operator==(const WindowSearchRow&) const = default;
};

struct WindowSearchGroup {
    std::string name;
    std::vector<WindowSearchRow> rows;
    uint64_t further = 0; // hits beyond the rows, as far as the provider counted
    bool operator==(const WindowSearchGroup&) const = default;
};

struct WindowSearchResults {
    std::string query;
    std::vector<WindowSearchGroup> groups; // only groups that found something

    size_t row_count() const;
    // The row at a position counted over every group in order; none past the end.
    const WindowSearchRow* row(size_t index) const;
};

// The normalized names of one listing, worked out once and reused while the listing stays the
// same: a folder of many entries is then searched in one pass of substring tests.
class FolderNameIndex {
public:
    // The names of these entries (computed again only when the listing is another one).
    const std::vector<std::string>&
    names_of(const std::shared_ptr<const folder::Listing>& entries);
    // Whether the names are those of this listing.
    bool holds(const std::shared_ptr<const folder::Listing>& entries) const {
        return entries_.lock() == entries;
    }

private:
    std::weak_ptr<const folder::Listing> entries_; // not kept alive for the names' sake
    std::vector<std::string> names_;
};

// Whether a normalized name holds every word of the query (each anywhere in the name).
bool name_holds_words(std::string_view normalized_name, const std::vector<std::string>& words);

// Searches the folder's entries (under `folder_group`) and then every provider. A query that
// normalizes to nothing finds nothing.
WindowSearchResults
run_window_search(std::string_view query,
                  const std::shared_ptr<const folder::Listing>& entries,
                  FolderNameIndex& names, std::string folder_group,
                  const std::vector<std::shared_ptr<morv_ui::SearchProvider>>& providers,
                  size_t per_group = kWindowSearchGroupRows);

} // namespace file_explorer::search
