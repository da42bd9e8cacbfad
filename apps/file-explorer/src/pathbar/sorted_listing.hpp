#pragma once
// Completion in the listing the window shows when it is sorted by name. Such a listing is in
// completion order already (folders first, then by lower-cased name, ascending or descending)
// but for two things: links to folders sit among the other items, where completion offers them
// as folders, and names alike but for letter case come in any order, where completion orders
// them by their bytes. So a key is matched by binary search in the listing itself: nothing of it
// is copied or sorted, and only its links are looked at, once per listing.
#include "folder/entries.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::pathbar {

class SortedListingNames {
public:
    struct Match {
        size_t row = 0;
        bool is_dir = false;
    };

    // Finds the links to folders of `listing`, the listing of `folder` sorted by name, unless
    // they were found for it already; false (nothing kept) when `cancel` answers true.
    bool take(const std::filesystem::path& folder,
              const std::shared_ptr<const folder::Listing>& listing,
              const std::function<bool()>& cancel);
    // Whether the links of this very listing are known.
    bool holds(const std::shared_ptr<const folder::Listing>& listing) const;
    // The rows of the listing taken whose names, lower-cased, begin with `lower_prefix`: folders
    // first, each part by lower-cased name and then by bytes; hidden names only when `hidden`;
    // at most `limit`. `descending`: how the listing is sorted.
    std::vector<Match> matches(const folder::Listing& listing, bool descending,
                               std::string_view lower_prefix, bool hidden, size_t limit) const;

private:
    struct Found {
        std::string key;
        std::string_view raw;
        size_t row = 0;
    };
    // The matches among rows [begin, end), which hold no folders or only folders: the first
    // `wanted` in completion order, from the links to folders too when `links` is set.
    std::vector<Found> matches_among(const folder::Listing& listing, size_t begin, size_t end,
                                     bool descending, std::string_view lower_prefix, bool hidden,
                                     size_t wanted, bool links) const;

    // The listing taken (weak: names kept after editing ends hold no listing the window let go
    // of), and its rows that are links to folders, ascending.
    std::weak_ptr<const folder::Listing> listing_;
    std::vector<size_t> linked_folders_;
};

} // namespace file_explorer::pathbar
